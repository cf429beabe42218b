#include "app/ApplicationTitle.h"
#include "gui/MainProgram.h"
#include "gui/MessageBoxes.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(orvento::ApplicationTitle));
    // The window hides to the tray and keeps working; only its close box ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    orvento::ModalMessageBoxes boxes;
    const auto program = orvento::MainProgram::Start(QApplication::applicationDirPath(), boxes);
    if (!program)
        return 1;
    program->Window().show();
    return app.exec();
}
