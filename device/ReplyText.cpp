#include "device/ReplyText.h"

#include <QStringDecoder>
#include <QStringList>

#include <optional>
#include <utility>

namespace orvento {

namespace {

// The two Turkish single-byte charsets a shop's device may still answer in. Decoded here rather
// than by Qt, whose named charsets need ICU, which not every build of the program has.
std::optional<QString> DecodeTurkishSingleByte(const QByteArray& body, const QString& charset)
{
    const QString name = charset.toUpper().remove(u'_').remove(u'-');
    const bool iso = name == u"ISO88599" || name == u"LATIN5" || name == u"L5" || name == u"ISOIR148";
    const bool windows = name == u"WINDOWS1254" || name == u"CP1254";
    if (!iso && !windows)
        return std::nullopt;
    // 0x80 to 0x9F of windows-1254; 0 marks a byte it leaves undefined.
    static constexpr char16_t Windows1254High[32] = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
        0x2030, 0x0160, 0x2039, 0x0152, 0, 0, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
        0x2122, 0x0161, 0x203A, 0x0153, 0, 0, 0x0178 };
    // Where both differ from Latin-1: Ğ İ Ş ğ ı ş.
    static constexpr std::pair<unsigned char, char16_t> TurkishLetters[] = { { 0xD0, 0x011E }, { 0xDD, 0x0130 },
        { 0xDE, 0x015E }, { 0xF0, 0x011F }, { 0xFD, 0x0131 }, { 0xFE, 0x015F } };
    QString text;
    text.reserve(body.size());
    for (const char c : body) {
        const auto byte = static_cast<unsigned char>(c);
        char16_t unit = byte;
        if (windows && byte >= 0x80 && byte < 0xA0)
            unit = Windows1254High[byte - 0x80] ? Windows1254High[byte - 0x80] : char16_t(0xFFFD);
        for (const auto& [from, to] : TurkishLetters)
            if (byte == from)
                unit = to;
        text += QChar(unit);
    }
    return text;
}

// Decoding keeps a leading byte order mark as the character U+FEFF: the reply reader skips one,
// and a second one must still be there for it to refuse.
constexpr auto KeepByteOrderMark = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

} // namespace

QString ContentTypeCharset(std::string_view contentType)
{
    const QString value = QString::fromLatin1(contentType.data(), static_cast<qsizetype>(contentType.size()));
    const QStringList parts = value.split(u';');
    // The first part is the media type itself; parameters follow.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf(u'=');
        if (equals < 0 || parameter.left(equals).trimmed().compare(u"charset", Qt::CaseInsensitive) != 0)
            continue;
        QString charset = parameter.mid(equals + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith(u'"') && charset.endsWith(u'"'))
            charset = charset.mid(1, charset.size() - 2);
        return charset;
    }
    return {};
}

QString DecodeReplyText(const QByteArray& body, std::string_view contentType)
{
    const QString charset = ContentTypeCharset(contentType);
    if (!charset.isEmpty()) {
        if (auto turkish = DecodeTurkishSingleByte(body, charset))
            return *turkish;
        QStringDecoder decoder(charset.toLatin1().constData(), KeepByteOrderMark);
        if (decoder.isValid())
            return decoder.decode(body);
    }
    QStringDecoder utf8(QStringConverter::Utf8, KeepByteOrderMark);
    return utf8.decode(body);
}

} // namespace orvento
