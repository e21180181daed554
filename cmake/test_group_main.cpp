// The main of a test program that holds several test classes: `program NAME [QtTest arguments]` runs
// the class registered from NAME.cpp; without a name it lists the classes.
#include "testing/test_main.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {
std::map<std::string, dez::testing::TestClassRun> &registry()
{
    static std::map<std::string, dez::testing::TestClassRun> classes;
    return classes;
}

std::string testName(const char *sourceFile)
{
    std::string name(sourceFile);
    if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    return name;
}
} // namespace

bool dez::testing::registerTestClass(const char *sourceFile, TestClassRun run)
{
    const auto [it, added] = registry().emplace(testName(sourceFile), run);
    if (!added) {
        std::fprintf(stderr, "two test classes are registered as %s\n", it->first.c_str());
        std::abort();
    }
    return true;
}

int main(int argc, char **argv)
{
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s TEST [QtTest arguments]\ntests:\n", argv[0]);
        for (const auto &entry : registry())
            std::fprintf(stderr, "  %s\n", entry.first.c_str());
        return 2;
    }
    const auto found = registry().find(argv[1]);
    if (found == registry().end()) {
        std::fprintf(stderr, "no test named %s in %s\n", argv[1], argv[0]);
        return 2;
    }
    // QtTest sees the program name followed by its own arguments.
    argv[1] = argv[0];
    return found->second(argc - 1, argv + 1);
}
