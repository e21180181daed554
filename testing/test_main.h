#pragma once
// The test classes of one library share one program; each class registers itself under the name of
// its source file and ctest runs it by that name. The application a class gets is the one QtTest's
// own main macros would give it.
#include <QtTest>

// QtTest's own five seconds are short for a sanitized build on a loaded machine; the wait still ends
// as soon as the condition holds.
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 30000)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 30000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 30000)

namespace dez::testing {
using TestClassRun = int (*)(int argc, char **argv);
// Defined by the program's main; returns true so the registration can initialise a constant.
bool registerTestClass(const char *sourceFile, TestClassRun run);
} // namespace dez::testing

#define DEZ_TEST_CLASS_RUNNER(TestObject, ...)                                                              \
    namespace {                                                                                              \
    int dezRunTestClass_##TestObject(int argc, char *argv[])                                                              \
    {                                                                                                        \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                   \
        __VA_ARGS__                                                                                          \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }                                                                                                        \
    [[maybe_unused]] const bool dezTestClassRegistered_##TestObject =                                            \
        dez::testing::registerTestClass(__FILE__, dezRunTestClass_##TestObject); \
    }

#define DEZ_TEST_MAIN(TestObject) DEZ_TEST_CLASS_RUNNER(TestObject, QTEST_MAIN_SETUP())
#define DEZ_TEST_GUILESS_MAIN(TestObject) DEZ_TEST_CLASS_RUNNER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
#define DEZ_TEST_APPLESS_MAIN(TestObject) DEZ_TEST_CLASS_RUNNER(TestObject)
