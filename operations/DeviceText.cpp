/*
 * Turns device texts into one-line values for job and INI files. FileSafeDeviceText blanks CR, LF
 * and NUL, and Cut keeps at most MaxLength characters, counting a surrogate pair as one. Fit cuts
 * the same way and stores the name of each cut text once in m_cut, so that LogCuts can report them
 * all in one line and then clear the list.
 */
#include "operations/DeviceText.h"

#include "app/ActivityLog.h"

namespace orvento {

QString FileSafeDeviceText(QString text)
{
    for (QChar& c : text)
        if (c == u'\r' || c == u'\n' || c == u'\0')
            c = u' ';
    return text;
}

QString DeviceTextsForFiles::Fit(const QString& text, const QString& where)
{
    bool cut = false;
    QString fitted = Cut(text, &cut);
    if (cut && !m_cut.contains(where))
        m_cut.append(where);
    return fitted;
}

QString DeviceTextsForFiles::Cut(const QString& text, bool* cut)
{
    // Counted in characters, a pair of surrogates as one, and never cut between the two.
    qsizetype characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The limit is checked before the character at i is counted, so a text of exactly
        // MaxLength characters ends the loop whole and is not marked as cut. text.left(i) never
        // splits a pair, because i always stands at the start of a character.
        if (characters == MaxLength) {
            if (cut)
                *cut = true;
            return FileSafeDeviceText(text.left(i));
        }
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++characters;
    }
    return FileSafeDeviceText(text);
}

void DeviceTextsForFiles::LogCuts(OperatorPort& port, const QString& file)
{
    if (m_cut.isEmpty())
        return;
    WriteLog(port,
        QStringLiteral("Cihazdan gelen metin %1 karakterden uzun; kısaltılarak yazıldı: %2: %3")
            .arg(QString::number(MaxLength), file, m_cut.join(QStringLiteral(", "))));
    m_cut.clear();
}

} // namespace orvento
