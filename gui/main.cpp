#include "app/ApplicationTitle.h"
#include "gui/TAnaForm.h"
#include "inbox/Bridge.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(orvento::ApplicationTitle));
    // The window hides to the tray and keeps working; only its close box ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    orvento::Bridge bridge(QApplication::applicationDirPath());
    orvento::TAnaForm form(bridge);
    // Old log files go at midnight even when the night brings no entry.
    QTimer newDay;
    QObject::connect(&newDay, &QTimer::timeout, [&bridge] { bridge.LogFile.NewDayCheck(); });
    newDay.start(60 * 1000);
    form.show();
    return app.exec();
}
