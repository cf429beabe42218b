#include "operations/UnitCode.h"

#include "platform/SharedIniFile.h"
#include "platform/TextRules.h"

#include <QDir>

namespace orvento {

namespace {

const QString Piece = QStringLiteral("C62");

// Only a to z, whatever the user's language: "kilo" becomes "KILO", never "KİLO" with the
// Turkish dotted capital, and letters beyond ASCII stay as they are.
QString AsciiUpperTrimmed(QString text)
{
    for (QChar& c : text)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return TrimControlsAndBlanks(text).toString();
}

} // namespace

QString LookupUnitCode(const QString& baseFolder, const QString& unitName)
{
    const QString key = AsciiUpperTrimmed(unitName);
    if (key.isEmpty())
        return Piece;
    const SharedIniFile units(QDir(baseFolder).filePath(QString::fromLatin1(UnitCodeFileName)));
    const QString code = units.ReadString(QStringLiteral("Birim"), key, QString());
    return code.isEmpty() ? Piece : code;
}

} // namespace orvento
