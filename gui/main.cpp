#include "app/ApplicationTitle.h"
#include "gui/MainProgram.h"
#include "gui/MessageBoxes.h"
#include "gui/QtTranslation.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(orvento::ApplicationTitle));
    // The window hides to the tray and keeps working; its close box, "ÇIKIŞ" and "Kapat" end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // The boxes' standard buttons in Turkish ("Tamam") for a Turkish user.
    QTranslator qtTexts;
    orvento::InstallQtTranslation(qtTexts, QLocale::system(), orvento::QtTranslationFolders());
    orvento::ModalMessageBoxes boxes;
    const auto program = orvento::MainProgram::Start(QApplication::applicationDirPath(), boxes);
    if (!program)
        return 1;
    program->Window().show();
    return app.exec();
}
