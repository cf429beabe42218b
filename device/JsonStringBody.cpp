#include "device/JsonStringBody.h"

#include <algorithm>

namespace orvento {

QString JsonStringBody(const QString& text)
{
    // Most texts need nothing escaped: they are kept as they are. A lone surrogate cannot be sent
    // as UTF-8, so it takes the escaping way too.
    const bool plain = std::none_of(text.begin(), text.end(),
        [](QChar c) { return c.unicode() < 0x20 || c == u'"' || c == u'\\' || c.isSurrogate(); });
    if (plain)
        return text;
    // Escaped character by character, never decoded again: a decode would drop a leading U+FEFF
    // as a byte order mark, and that character belongs to the back office's text.
    static constexpr char Hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size() + 8);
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
    return out;
}

} // namespace orvento
