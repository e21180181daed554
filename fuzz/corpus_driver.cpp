// Feeds every file of the folders (or the files) named on the command line to the fuzz entry, in
// name order, so the seed corpus runs as an ordinary test under the test build's sanitizers. As
// libFuzzer does, an input that runs too long or asks for more than 256 MB at once stops the run,
// and any stop names the input. The time is the processor time the input takes, so a machine busy
// with other tests does not stop an input that is not slow itself; the limit is libFuzzer's 1 s
// scaled for this unoptimised, sanitized build (DEZ_CORPUS_SECONDS, 10 by default).
// After the corpus, DEZ_CORPUS_MUTATIONS inputs made from it by a few random edits each (a byte
// changed, inserted or removed, a piece repeated or taken from another input or from the entry's
// dictionary DEZ_CORPUS_DICT), for at most DEZ_CORPUS_MUTATION_SECONDS of processor time. Without
// coverage to steer them they find less than libFuzzer, but they run in any build, under any
// compiler. The edits follow from DEZ_CORPUS_SEED alone, so a stop on one is seen again on a rerun;
// its bytes are written to DEZ_CORPUS_FINDING (corpus-finding in the working folder by default).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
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

using Bytes = std::vector<char>;

std::int64_t g_limitNs = std::int64_t(10) * 1000000000;
const char *g_limitText = "ran longer than its time limit";
constexpr size_t kAllocationLimit = size_t(256) << 20;

std::atomic<const char *> g_input{nullptr};
std::atomic<std::int64_t> g_startedNs{0};
clockid_t g_runnerClock = CLOCK_THREAD_CPUTIME_ID;
// The bytes of the mutation being run, written out when it stops the run.
std::atomic<const Bytes *> g_mutation{nullptr};
const char *g_findingPath = "corpus-finding";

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

// Says which input stopped the run and keeps a mutation's bytes, once.
void tell()
{
    static std::atomic<bool> told{false};
    if (told.exchange(true))
        return;
    const char *input = g_input.load();
    say("corpus: the input was ");
    say(input ? input : "(no input)");
    say("\n");
    if (const Bytes *bytes = g_mutation.load()) {
        const int fd = open(g_findingPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            (void)!write(fd, bytes->data(), bytes->size());
            close(fd);
            say("corpus: its bytes are in ");
            say(g_findingPath);
            say("\n");
        }
    }
}

void stop(const char *what)
{
    const char *input = g_input.load();
    say("corpus: ");
    say(input ? input : "(no input)");
    say(": ");
    say(what);
    say("\n");
    tell();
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
    if (g_input.load())
        tell();
}

// An entry's broken promise aborts, which the sanitizers leave alone: the run stops as on any
// other fault.
void onAbort(int)
{
    onDeath();
    _exit(1);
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

std::int64_t envNumber(const char *name, std::int64_t otherwise)
{
    const char *text = std::getenv(name);
    return text && *text ? std::atoll(text) : otherwise;
}

Bytes readFile(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A libFuzzer dictionary: one "token" a line (a name= before it allowed), with \\, \" and \xNN.
std::vector<Bytes> readDictionary(const char *path)
{
    std::vector<Bytes> tokens;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t open = line.find('"');
        const size_t close = line.rfind('"');
        if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open)
            continue;
        Bytes token;
        for (size_t i = open + 1; i < close; ++i) {
            if (line[i] == '\\' && i + 1 < close) {
                if (line[i + 1] == 'x' && i + 3 < close) {
                    token.push_back(char(std::stoi(line.substr(i + 2, 2), nullptr, 16)));
                    i += 3;
                } else {
                    token.push_back(line[++i]);
                }
            } else {
                token.push_back(line[i]);
            }
        }
        if (!token.empty())
            tokens.push_back(token);
    }
    return tokens;
}

// Random edits from a fixed seed. The generator's raw numbers alone decide (not the standard
// library's distributions), so every compiler and library makes the same inputs.
class Mutator {
public:
    Mutator(std::uint64_t seed, const std::vector<Bytes> &corpus, std::vector<Bytes> dictionary)
        : m_random(seed)
        , m_corpus(corpus)
        , m_dictionary(std::move(dictionary))
    {
        // What a text reader trips over: its punctuation, escapes and numbers at their edges.
        for (const char *token : {"{", "}", "[", "]", "\"", ",", ":", "\\", "\\n", "\\u00e9", "\\ud800", "0", "-", ".",
                                  "1.0", "1e400", "-0", "9007199254740993", "null", "true", "\n", "\x7f", "\xc3\xa9"})
            m_dictionary.emplace_back(token, token + std::strlen(token));
    }

    // The next input: a corpus file edited, or the last input edited once more.
    const Bytes &next()
    {
        if (m_last.empty() || below(2) == 0) {
            // The smaller of two: small inputs run quicker, and most faults need few bytes.
            const Bytes &one = m_corpus[below(m_corpus.size())];
            const Bytes &other = m_corpus[below(m_corpus.size())];
            m_last = one.size() <= other.size() ? one : other;
        }
        for (size_t edits = 1 + below(4); edits > 0; --edits)
            edit(m_last);
        if (m_last.size() > kMostSize)
            m_last.resize(kMostSize);
        return m_last;
    }

private:
    static constexpr size_t kMostSize = 256 * 1024;

    size_t below(size_t n) { return n ? size_t(m_random() % n) : 0; }

    // A short piece of `from`, biased to a few bytes as most edits are.
    std::pair<size_t, size_t> piece(const Bytes &from)
    {
        const size_t at = below(from.size());
        const size_t most = std::min<size_t>(from.size() - at, below(4) == 0 ? 64 : 8);
        return {at, 1 + below(most)};
    }

    void insert(Bytes &bytes, const Bytes &from, size_t at, size_t size)
    {
        const Bytes copy(from.begin() + std::ptrdiff_t(at), from.begin() + std::ptrdiff_t(at + size));
        bytes.insert(bytes.begin() + std::ptrdiff_t(below(bytes.size() + 1)), copy.begin(), copy.end());
    }

    void edit(Bytes &bytes)
    {
        switch (bytes.empty() ? 2 : below(7)) {
        case 0:
            bytes[below(bytes.size())] = char(m_random());
            break;
        case 1:
            bytes[below(bytes.size())] ^= char(1u << below(8));
            break;
        case 2: {
            const Bytes &token = m_dictionary[below(m_dictionary.size())];
            insert(bytes, token, 0, token.size());
            break;
        }
        case 3: {
            const auto [at, size] = piece(bytes);
            bytes.erase(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + size));
            break;
        }
        case 4: {
            // A piece written again elsewhere: a repeated key, a list grown by one.
            const auto [at, size] = piece(bytes);
            insert(bytes, bytes, at, size);
            break;
        }
        case 5: {
            const Bytes &other = m_corpus[below(m_corpus.size())];
            if (!other.empty()) {
                const auto [at, size] = piece(other);
                insert(bytes, other, at, size);
            }
            break;
        }
        default: {
            // A token in place of a piece.
            const auto [at, size] = piece(bytes);
            bytes.erase(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + size));
            const Bytes &token = m_dictionary[below(m_dictionary.size())];
            bytes.insert(bytes.begin() + std::ptrdiff_t(at), token.begin(), token.end());
            break;
        }
        }
    }

    std::mt19937_64 m_random;
    const std::vector<Bytes> &m_corpus;
    std::vector<Bytes> m_dictionary;
    Bytes m_last;
};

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
    std::signal(SIGABRT, onAbort);
    static std::string limitText;
    if (const char *seconds = std::getenv("DEZ_CORPUS_SECONDS"); seconds && std::atoi(seconds) > 0) {
        g_limitNs = std::int64_t(std::atoi(seconds)) * 1000000000;
        limitText = std::string("ran longer than ") + seconds + " s";
    } else {
        limitText = "ran longer than 10 s";
    }
    g_limitText = limitText.c_str();
    static std::string findingPath = std::getenv("DEZ_CORPUS_FINDING") ? std::getenv("DEZ_CORPUS_FINDING") : "corpus-finding";
    g_findingPath = findingPath.c_str();
    pthread_getcpuclockid(pthread_self(), &g_runnerClock);
    std::thread(watch).detach();
    const auto run = [](const Bytes &bytes, const char *name, bool timed) {
        g_input = name;
        g_startedNs = timed ? nowNs() : 0;
        // An empty vector's data() may be null; libFuzzer never passes null.
        static const uint8_t none = 0;
        LLVMFuzzerTestOneInput(bytes.empty() ? &none : reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        g_startedNs = 0;
        g_input = nullptr;
    };
    std::vector<Bytes> corpus;
    std::vector<std::string> names;
    for (const auto &file : files) {
        corpus.push_back(readFile(file));
        names.push_back(file.string());
    }
    // The first input runs once untimed as well: the process's one-time start (fonts, the event
    // loop, the readers' tables) is not the input's time.
    run(corpus.front(), names.front().c_str(), false);
    for (size_t i = 0; i < corpus.size(); ++i)
        run(corpus[i], names[i].c_str(), true);
    std::printf("corpus: %zu inputs ran\n", files.size());

    const std::int64_t mutations = envNumber("DEZ_CORPUS_MUTATIONS", 0);
    if (mutations <= 0)
        return 0;
    const std::uint64_t seed = std::uint64_t(envNumber("DEZ_CORPUS_SEED", 1));
    const std::int64_t budgetNs = envNumber("DEZ_CORPUS_MUTATION_SECONDS", 5) * 1000000000;
    const char *dictionary = std::getenv("DEZ_CORPUS_DICT");
    Mutator mutator(seed, corpus, dictionary && *dictionary ? readDictionary(dictionary) : std::vector<Bytes>());
    const std::string prefix = "mutation ";
    const std::string suffix = " from seed " + std::to_string(seed);
    const std::int64_t started = nowNs();
    std::int64_t done = 0;
    std::string name;
    while (done < mutations && nowNs() - started < budgetNs) {
        const Bytes &bytes = mutator.next();
        name = prefix + std::to_string(++done) + suffix;
        g_mutation = &bytes;
        run(bytes, name.c_str(), true);
        g_mutation = nullptr;
    }
    std::printf("corpus: %lld mutations ran from seed %llu\n", (long long)done, (unsigned long long)seed);
    return 0;
}
