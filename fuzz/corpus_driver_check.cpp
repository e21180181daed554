// An entry that misbehaves on purpose, for the corpus driver's own checks: "slow" keeps the
// processor busy for 3 s, "large" asks for 300 MB at once, anything else returns at once.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto is = [&](const char *word) { return size == std::strlen(word) && std::memcmp(data, word, size) == 0; };
    if (is("slow")) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        volatile unsigned spin = 0;
        while (std::chrono::steady_clock::now() < end)
            spin = spin + 1;
    }
    if (is("large")) {
        void *block = std::malloc(size_t(300) << 20);
        std::free(block);
    }
    return 0;
}
