// Start-up: exec to the window's first paint, and memory after 5 s of idling, for the operator
// window against a Qt Widgets hello-world built the same way. The driver starts this very program
// as a child in either role, alternately, and times it from outside.

#include "BenchStats.h"

#include "gui/TAnaForm.h"
#include "inbox/Bridge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace orvento;

namespace {

// Resident memory of this process in MB, from the kernel's own accounting.
double ResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Says "painted" on the first paint; then either ends the program or idles 5 s and reports memory.
class FirstPaint final : public QObject {
public:
    FirstPaint(QWidget* window, bool idle)
        : m_idle(idle)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            std::printf("painted\n");
            std::fflush(stdout);
            if (!m_idle)
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            else
                QTimer::singleShot(5000, qApp, [] {
                    std::printf("rss %.1f\n", ResidentMb());
                    std::fflush(stdout);
                    QCoreApplication::quit();
                });
        }
        return false;
    }

private:
    bool m_idle;
    bool m_painted = false;
};

int RunChild(int argc, char** argv, bool window, bool idle)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir folder;
    std::unique_ptr<Bridge> bridge;
    std::unique_ptr<QWidget> shown;
    if (window) {
        bridge = std::make_unique<Bridge>(folder.path());
        shown = std::make_unique<TAnaForm>(*bridge);
    } else {
        auto* label = new QLabel(QStringLiteral("Merhaba"));
        shown.reset(label);
    }
    FirstPaint watch(shown.get(), idle);
    shown->show();
    return app.exec();
}

// Starts a child in the given role; returns ms from start to "painted", and the reported memory.
std::pair<double, double> StartChild(const QString& self, const QString& role, bool idle)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(self, { role, idle ? QStringLiteral("--idle") : QStringLiteral("--paint") });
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
    if (argc >= 3 && (argv[1] == std::string("--window") || argv[1] == std::string("--hello")))
        return RunChild(argc, argv, argv[1] == std::string("--window"), argv[2] == std::string("--idle"));

    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const QString self = QCoreApplication::applicationFilePath();

    bench::PairedSeries start { "exec to first paint", {}, {} };
    for (int i = 0; i < rounds; ++i) {
        const bool windowFirst = i % 2 == 0;
        const auto a = StartChild(self, windowFirst ? QStringLiteral("--window") : QStringLiteral("--hello"), false);
        const auto b = StartChild(self, windowFirst ? QStringLiteral("--hello") : QStringLiteral("--window"), false);
        start.Add(windowFirst ? a.first : b.first, windowFirst ? b.first : a.first);
    }
    bench::PairedSeries memory { "resident MB after 5 s idle", {}, {} };
    for (int i = 0; i < 3; ++i)
        memory.Add(StartChild(self, QStringLiteral("--window"), true).second,
            StartChild(self, QStringLiteral("--hello"), true).second);

    std::printf("start: the operator window against a Qt Widgets hello-world (%d rounds; memory 3 rounds)\n\n", rounds);
    bench::PairedSeries::PrintHeader("window (p10-p90)", "hello-world (p10-p90)");
    start.Print(1.4);
    memory.Print(1.3);
    return 0;
}
