// The window tests' one program: `GuiTests <Class> [QtTest options]` runs one test class as its
// own program would have (CTest runs each class so, in a process of its own); `GuiTests` alone
// names the classes.

#include "support/QtTestClasses.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    const auto& classes = orvento::test::QtTestClasses();
    const auto found = argc > 1 ? classes.find(argv[1]) : classes.end();
    if (found == classes.end()) {
        std::fprintf(stderr, "usage: %s <test class> [QtTest options]\nclasses:\n", argv[0]);
        for (const auto& [name, main] : classes)
            std::fprintf(stderr, "  %s\n", name.c_str());
        return argc > 1 ? 2 : 0;
    }
    // The class's main sees the program's name and the options after the class.
    argv[1] = argv[0];
    return found->second(argc - 1, argv + 1);
}
