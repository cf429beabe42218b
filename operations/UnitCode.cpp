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

// Capitals by Turkish rules, whatever the user's language: i -> İ, ı -> I, every other letter as
// Unicode capitalises it ("şişe" -> "ŞİŞE").
QString TurkishUpperTrimmed(QString text)
{
    for (QChar& c : text) {
        if (c == u'i')
            c = QChar(0x0130);
        else if (c == QChar(0x0131))
            c = u'I';
        else
            c = c.toUpper();
    }
    return TrimControlsAndBlanks(text).toString();
}

} // namespace

UnitLookup FindUnitCode(const QString& baseFolder, const QString& unitName)
{
    UnitLookup found { Piece, UnitLookup::Match::None, AsciiUpperTrimmed(unitName), {} };
    if (found.UsualKey.isEmpty())
        return found;
    const SharedIniFile units(QDir(baseFolder).filePath(QString::fromLatin1(UnitCodeFileName)));
    const QString section = QStringLiteral("Birim");
    if (QString code = units.ReadString(section, found.UsualKey, QString()); !code.isEmpty()) {
        found.Code = std::move(code);
        found.Matched = UnitLookup::Match::Usual;
        return found;
    }
    if (QString turkish = TurkishUpperTrimmed(unitName); turkish != found.UsualKey) {
        found.TurkishKey = std::move(turkish);
        if (QString code = units.ReadString(section, found.TurkishKey, QString()); !code.isEmpty()) {
            found.Code = std::move(code);
            found.Matched = UnitLookup::Match::Turkish;
        }
    }
    return found;
}

} // namespace orvento
