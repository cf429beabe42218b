// Writes the executable's icon file from the drawn mark, at build time: the Windows resources take
// it, so that the icon Windows shows for the program is the one its window and tray draw.
//
//   orvento-icon <file.ico>

#include "gui/GuiArt.h"
#include "gui/IconFile.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("orvento-icon <file.ico>\n", stderr);
        return 64;
    }
    // Drawing needs a platform; nothing is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication app(argc, argv);
    QFile file(QString::fromLocal8Bit(argv[1]));
    const QByteArray bytes = orvento::IconFileBytes(orvento::TrayIconImage(), orvento::ExecutableIconSizes);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        std::fprintf(stderr, "orvento-icon: %s\n", qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
