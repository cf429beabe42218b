#include "device/JsonStringBody.h"

#include <algorithm>

namespace orvento {

namespace {

bool NeedsEscaping(QStringView text)
{
    // A lone surrogate cannot be sent as UTF-8, so it takes the escaping way too.
    return std::any_of(text.begin(), text.end(),
        [](QChar c) { return c.unicode() < 0x20 || c == u'"' || c == u'\\' || c.isSurrogate(); });
}

// Escaped character by character, never decoded again: a decode would drop a leading U+FEFF as a
// byte order mark, and that character belongs to the back office's text.
void AppendEscaped(QString& out, QStringView text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'"':
            out += QLatin1String("\\\"");
            continue;
        case u'\\':
            out += QLatin1String("\\\\");
            continue;
        case u'\b':
            out += QLatin1String("\\b");
            continue;
        case u'\f':
            out += QLatin1String("\\f");
            continue;
        case u'\n':
            out += QLatin1String("\\n");
            continue;
        case u'\r':
            out += QLatin1String("\\r");
            continue;
        case u'\t':
            out += QLatin1String("\\t");
            continue;
        default:
            break;
        }
        if (c.unicode() < 0x20) {
            out += QLatin1String("\\u00");
            out += QLatin1Char(Hex[c.unicode() >> 4]);
            out += QLatin1Char(Hex[c.unicode() & 0xF]);
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate()) {
            out += u'?'; // what UTF-8 makes of a lone half of a pair
        } else {
            out += c;
        }
    }
}

} // namespace

QString JsonStringBody(const QString& text)
{
    // Most texts need nothing escaped: they are kept as they are.
    if (!NeedsEscaping(text))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    AppendEscaped(out, text);
    return out;
}

void AppendJsonStringBody(QString& out, QStringView text)
{
    if (NeedsEscaping(text))
        AppendEscaped(out, text);
    else
        out += text;
}

} // namespace orvento
