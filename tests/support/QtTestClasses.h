#pragma once

// Included before every window test's own first line (see tests/CMakeLists.txt): QTEST_MAIN, and
// QtTest's other main macros, then register their class with the window tests' one program
// instead of each defining main(), so a test file reads as the program of its own it would be.

#include <QtTest/qtest.h>

#include <map>
#include <string>

namespace orvento::test {

using QtTestClassMain = int (*)(int argc, char* argv[]);

// The window test classes by name, each with the main() QTEST_MAIN would have given it.
inline std::map<std::string, QtTestClassMain>& QtTestClasses()
{
    static std::map<std::string, QtTestClassMain> classes;
    return classes;
}

inline bool RegisterQtTestClass(const char* name, QtTestClassMain main)
{
    return QtTestClasses().emplace(name, main).second;
}

} // namespace orvento::test

#ifndef QTEST_MAIN_WRAPPER
#error "QtTest no longer builds QTEST_MAIN on QTEST_MAIN_WRAPPER: register the window test classes another way"
#endif
#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                               \
    static int TestObject##Main(int argc, char* argv[])                                                   \
    {                                                                                                     \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                                                           \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                \
        __VA_ARGS__                                                                                       \
        TestObject tc;                                                                                    \
        QTEST_SET_MAIN_SOURCE_PATH                                                                        \
        return QTest::qExec(&tc, argc, argv);                                                             \
    }                                                                                                     \
    [[maybe_unused]] static const bool TestObject##Registered                                             \
        = orvento::test::RegisterQtTestClass(#TestObject, &TestObject##Main);
