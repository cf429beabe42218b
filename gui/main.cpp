#include "app/ApplicationTitle.h"
#include "gui/CommandLine.h"
#include "gui/MainProgram.h"
#include "gui/MessageBoxes.h"
#include "gui/QtTranslation.h"
#include "platform/Console.h"
#include "service/ServiceAlone.h"

#include <QApplication>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>
#include <string_view>

namespace {

// Any argument selects a command-line mode: no window, no lock, no device, no file written.
int RunCommandLineMode(int argc, char** argv)
{
    const QCoreApplication app(argc, argv);
    orvento::AttachParentConsole();
    QTextStream out(stdout);
    const int code = orvento::RunCommandLine(QCoreApplication::arguments(), QCoreApplication::applicationDirPath(), out)
                         .value_or(orvento::CommandLineUsage);
    out.flush();
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    // The receipt service alone: no window, no display needed.
    if (argc == 2 && std::string_view(argv[1]) == "--service") {
        const QCoreApplication app(argc, argv);
        orvento::AttachParentConsole();
        QTextStream err(stderr);
        return orvento::RunServiceAlone(QCoreApplication::applicationDirPath(), err);
    }
    if (argc > 1)
        return RunCommandLineMode(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(orvento::ApplicationTitle));
    // The window hides to the tray and keeps working, its close box too; "ÇIKIŞ" and "Kapat" end
    // the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own texts in Turkish ("Tamam") whatever the system's language: the window speaks Turkish.
    QTranslator qtTexts;
    orvento::InstallQtTranslation(qtTexts, orvento::QtTranslationFolders());
    orvento::ModalMessageBoxes boxes;
    const auto program = orvento::MainProgram::Start(QApplication::applicationDirPath(), boxes);
    if (!program)
        return 1;
    program->Window().show();
    return app.exec();
}
