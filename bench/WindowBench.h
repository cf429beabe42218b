#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>

// What the benchmarks of the window share.
namespace orvento::bench {

// Without a display the window is drawn on Qt's offscreen platform, which paints the same way
// into memory; the tables print which platform they ran on.
inline void OffscreenWithoutDisplay()
{
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Resident memory of this process in MB, from the kernel's own accounting.
inline double ResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The child's side of the start benchmark: says "painted" on the window's first paint; then
// either ends the program or idles 5 s and reports its memory as "rss <MB>".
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

} // namespace orvento::bench
