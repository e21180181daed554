// An entry that misbehaves on purpose, for the corpus driver's own checks: "slow" keeps the
// processor busy for 3 s of its own time (not the clock's: a loaded machine must not make it
// quick), "large" asks for 300 MB at once, "quick" returns at once, and anything else (a mutation
// of them) breaks a promise.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <time.h>

namespace {

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto is = [&](const char *word) { return size == std::strlen(word) && std::memcmp(data, word, size) == 0; };
    if (is("slow")) {
        const double end = threadSeconds() + 3;
        volatile unsigned spin = 0;
        while (threadSeconds() < end)
            spin = spin + 1;
    }
    if (is("large")) {
        void *block = std::malloc(size_t(300) << 20);
        std::free(block);
    }
    if (!is("quick") && !is("slow") && !is("large"))
        std::abort();
    return 0;
}
