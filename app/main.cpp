#include "app/ApplicationTitle.h"
#include "app/TAnaForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(orvento::ApplicationTitle));
    // The window hides to the tray and keeps working; only its close box ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    orvento::TAnaForm form(QApplication::applicationDirPath());
    form.show();
    return app.exec();
}
