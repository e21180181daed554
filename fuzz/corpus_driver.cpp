// Feeds every file of the folders (or the files) named on the command line to the fuzz entry, in
// name order, so the seed corpus runs as an ordinary test under the test build's sanitizers. As
// libFuzzer does, an input that runs too long or asks for more than 256 MB at once stops the run,
// and any stop names the input. The time is the processor time the input takes, so a machine busy
// with other tests does not stop an input that is not slow itself; the limit is libFuzzer's 1 s
// scaled for this unoptimised, sanitized build (DEZ_CORPUS_SECONDS, 10 by default).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);
// The sanitizers' hooks; absent from a build without them.
extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void *, size_t), void (*free_hook)(const volatile void *));
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)());

namespace {

std::int64_t g_limitNs = std::int64_t(10) * 1000000000;
const char *g_limitText = "ran longer than its time limit";
constexpr size_t kAllocationLimit = size_t(256) << 20;

std::atomic<const char *> g_input{nullptr};
std::atomic<std::int64_t> g_startedNs{0};
clockid_t g_runnerClock = CLOCK_THREAD_CPUTIME_ID;

// The processor time of the thread that runs the inputs.
std::int64_t nowNs()
{
    timespec now{};
    clock_gettime(g_runnerClock, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Only async-signal-safe calls from here on: these run inside the allocator or a dying process.
void say(const char *text)
{
    (void)!write(2, text, std::char_traits<char>::length(text));
}

void stop(const char *what)
{
    const char *input = g_input.load();
    say("corpus: ");
    say(input ? input : "(no input)");
    say(": ");
    say(what);
    say("\n");
    _exit(1);
}

void onMalloc(const volatile void *, size_t size)
{
    if (size > kAllocationLimit && g_input.load())
        stop("asked for more than 256 MB at once");
}

void onFree(const volatile void *) {}

void onDeath()
{
    if (const char *input = g_input.load()) {
        say("corpus: the input was ");
        say(input);
        say("\n");
    }
}

void watch()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::int64_t started = g_startedNs.load();
        if (started && nowNs() - started > g_limitNs)
            stop(g_limitText);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else if (std::filesystem::is_regular_file(path)) {
            files.push_back(path);
        } else {
            std::fprintf(stderr, "corpus: no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "corpus: no input files\n");
        return 2;
    }
    std::sort(files.begin(), files.end());
    if (__sanitizer_install_malloc_and_free_hooks)
        __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(onDeath);
    static std::string limitText;
    if (const char *seconds = std::getenv("DEZ_CORPUS_SECONDS"); seconds && std::atoi(seconds) > 0) {
        g_limitNs = std::int64_t(std::atoi(seconds)) * 1000000000;
        limitText = std::string("ran longer than ") + seconds + " s";
    } else {
        limitText = "ran longer than 10 s";
    }
    g_limitText = limitText.c_str();
    pthread_getcpuclockid(pthread_self(), &g_runnerClock);
    std::thread(watch).detach();
    const auto run = [](const std::filesystem::path &file, bool timed) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = file.string();
        g_input = name.c_str();
        g_startedNs = timed ? nowNs() : 0;
        // An empty vector's data() may be null; libFuzzer never passes null.
        static const uint8_t none = 0;
        LLVMFuzzerTestOneInput(bytes.empty() ? &none : reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        g_startedNs = 0;
        g_input = nullptr;
    };
    // The first input runs once untimed as well: the process's one-time start (fonts, the event
    // loop, the readers' tables) is not the input's time.
    run(files.front(), false);
    for (const auto &file : files)
        run(file, true);
    std::printf("corpus: %zu inputs ran\n", files.size());
    return 0;
}
