// An entry that misbehaves on purpose, for the corpus driver's own checks: "slow" runs for 3 s,
// "large" asks for 300 MB at once, anything else returns at once.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto is = [&](const char *word) { return size == std::strlen(word) && std::memcmp(data, word, size) == 0; };
    if (is("slow"))
        std::this_thread::sleep_for(std::chrono::seconds(3));
    if (is("large")) {
        void *block = std::malloc(size_t(300) << 20);
        std::free(block);
    }
    return 0;
}
