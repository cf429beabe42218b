// Start-up: exec to the window's first paint, and memory after 5 s of idling, for the operator
// window against a Qt Widgets hello-world built the same way (HelloWorld, linked with Qt Widgets
// alone, while this program carries everything the bridge links). The driver starts this very
// program as the window, and the hello-world, alternately, and times each from outside.

#include "BenchStats.h"
#include "WindowBench.h"

#include "gui/TAnaForm.h"
#include "inbox/Bridge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace orvento;

namespace {

// The program's start as main.cpp makes it, in a folder of its own.
int RunWindow(int argc, char** argv, bool idle)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir folder;
    Bridge bridge(folder.path());
    TAnaForm form(bridge);
    bench::FirstPaint watch(&form, idle);
    form.show();
    return app.exec();
}

// Starts a child; returns ms from start to "painted", and the reported memory.
std::pair<double, double> StartChild(const QString& program, const QStringList& arguments, bool idle)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(program, arguments + QStringList { idle ? QStringLiteral("--idle") : QStringLiteral("--paint") });
    double painted = 0, rss = 0;
    while (child.waitForReadyRead(30000) || child.canReadLine()) {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line == "painted")
                painted = double(clock.nsecsElapsed()) / 1e6;
            else if (line.startsWith("rss "))
                rss = line.mid(4).toDouble();
        }
        if (child.state() == QProcess::NotRunning)
            break;
    }
    child.waitForFinished(30000);
    return { painted, rss };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && argv[1] == std::string("--window"))
        return RunWindow(argc, argv, argv[2] == std::string("--idle"));

    bench::OffscreenWithoutDisplay();
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const QString self = QCoreApplication::applicationFilePath();
    const QString hello = QCoreApplication::applicationDirPath() + QStringLiteral("/HelloWorld");
    auto window = [&](bool idle) { return StartChild(self, { QStringLiteral("--window") }, idle); };
    auto floor = [&](bool idle) { return StartChild(hello, {}, idle); };

    bench::PairedSeries start { "exec to first paint", {}, {} };
    for (int i = 0; i < rounds; ++i) {
        const bool windowFirst = i % 2 == 0;
        const auto a = windowFirst ? window(false) : floor(false);
        const auto b = windowFirst ? floor(false) : window(false);
        start.Add(windowFirst ? a.first : b.first, windowFirst ? b.first : a.first);
    }
    bench::PairedSeries memory { "resident MB after 5 s idle", {}, {} };
    for (int i = 0; i < 3; ++i)
        memory.Add(window(true).second, floor(true).second);

    std::printf("start: the operator window against a Qt Widgets hello-world (%d rounds; memory 3 rounds)\n\n", rounds);
    bench::PairedSeries::PrintHeader("window (p10-p90)", "hello-world (p10-p90)");
    start.Print(1.4);
    memory.Print(1.3);
    return 0;
}
