/*
 * Keeps one certificate fingerprint per device in a single section of the settings store. A serial
 * number becomes an INI-safe key through percent escaping, and every fingerprint is stored and
 * read in one normalised form. Because Find and Record both go through KeyFor and Normalise, a
 * pasted fingerprint and a recorded one compare as equal text. The mismatch message quotes the
 * recorded and presented fingerprints, the key and the settings file to edit.
 */
#include "device/CertificatePins.h"

#include "app/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

namespace orvento {

namespace {

bool NeedsEscape(QChar c)
{
    // Escapes control characters, DEL, any whitespace and the INI syntax characters. '%' is
    // escaped too, so an escaped key can never equal a serial that literally holds "%XX".
    return c.unicode() < 0x20 || c.unicode() == 0x7f || c.isSpace() || c == u'%' || c == u'=' || c == u'[' || c == u']'
        || c == u';' || c == u'#' || c == u'"' || c == u'\'';
}

} // namespace

QString CertificatePins::KeyFor(const QString& serialNumber)
{
    // No non-empty serial can give "%", because every literal '%' becomes %25.
    if (serialNumber.isEmpty())
        return QStringLiteral("%");
    QString key;
    key.reserve(serialNumber.size());
    for (QChar c : serialNumber) {
        if (!NeedsEscape(c)) {
            key += c;
            continue;
        }
        // Each escaped character is written as its UTF-8 bytes in uppercase hex: a space becomes
        // %20, '%' becomes %25, and the no-break space U+00A0 becomes %C2%A0.
        for (char byte : QString(c).toUtf8())
            key += QStringLiteral("%%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return key;
}

QString CertificatePins::Normalise(const QString& fingerprint)
{
    QString hex;
    for (QChar c : fingerprint) {
        // Only colons and whitespace are dropped. Every other character is kept and lowercased,
        // hex or not, so "AB:CD EF" becomes "abcdef".
        if (c == u':' || c.isSpace())
            continue;
        hex += c.toLower();
    }
    return hex;
}

QString CertificatePins::Find(const QString& serialNumber) const
{
    return Find(serialNumber, m_settings.Read());
}

QString CertificatePins::Find(const QString& serialNumber, const IniFile::Contents& settings) const
{
    // The default is empty, so a device with no recorded pin gives empty text.
    return Normalise(m_settings.LoadSetting(settings, KeyFor(serialNumber), QString(), QString::fromLatin1(Section)));
}

void CertificatePins::Record(const QString& serialNumber, const QString& sha256) const
{
    m_settings.SaveSetting(KeyFor(serialNumber), Normalise(sha256), QString::fromLatin1(Section));
}

QString CertificatePins::MismatchMessage(
    const QString& serialNumber, const QString& address, const QString& presented) const
{
    const QString file = QDir::toNativeSeparators(QFileInfo(m_settings.Path()).absoluteFilePath());
    return QStringLiteral("The payment recorder %1 at %2 presented a different certificate from the one recorded "
                          "for it, so nothing was sent to it (recorded SHA-256 %3, presented %4). Another device "
                          "may be answering in its place. If the payment recorder was really replaced, accept the "
                          "new one by removing the line \"%5=...\" from section [%6] of %7; the next request then "
                          "records its certificate.")
        .arg(serialNumber, address, Find(serialNumber), Normalise(presented), KeyFor(serialNumber),
            QString::fromLatin1(Section), file);
}

} // namespace orvento
