// The floor of the start benchmark: a Qt Widgets hello-world, built like the program but linked
// with Qt Widgets alone. "--idle" stays 5 s after the first paint and reports its memory.

#include "WindowBench.h"

#include <QApplication>
#include <QLabel>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Merhaba"));
    orvento::bench::FirstPaint watch(&label, argc > 1 && std::strcmp(argv[1], "--idle") == 0);
    label.show();
    return app.exec();
}
