#pragma once

#include <QByteArray>
#include <QString>

namespace orvento::test {

// How an INI file shared with the back office (birim.ini, odeme.ini) holds `utf8`, byte for
// byte, as the files' routines on each system keep it. Elsewhere than Windows: UTF-8, our own
// layer. On Windows, the system's private-profile routines: a file they made is in the system's
// ANSI code page (what Windows itself converts to, a letter the code page lacks as its nearest
// or "?"), a file the back office made Unicode is UTF-16 little-endian after its byte order mark.
enum class SharedIniEncoding { AsMade, Unicode };

inline QByteArray SharedIniBytes(const QByteArray& utf8, SharedIniEncoding encoding = SharedIniEncoding::AsMade)
{
#ifdef _WIN32
    const QString text = QString::fromUtf8(utf8);
    if (encoding == SharedIniEncoding::AsMade)
        return text.toLocal8Bit();
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
#else
    (void)encoding;
    return utf8;
#endif
}

} // namespace orvento::test
