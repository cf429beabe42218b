/*
 * Each text rule is written once as a template over the view type. Unit reads a QChar or a byte as
 * an unsigned 16-bit code, so one body serves both QStringView and QByteArrayView, and each public
 * overload only picks the instantiation. Line splitting collects ForEachLine's lines. Name
 * comparison and hashing fold only ASCII a to z. Trimming drops the characters a predicate names
 * from both ends.
 */
#include "platform/TextRules.h"

namespace orvento {
namespace {

char16_t Unit(QChar c)
{
    return c.unicode();
}

char16_t Unit(char c)
{
    // Through unsigned char, so the UTF-8 byte 0xC3 becomes 0x00C3 and not a sign-extended 0xFFC3.
    return static_cast<unsigned char>(c);
}

template <typename View> std::vector<TextLine<View>> Split(View text)
{
    std::vector<TextLine<View>> lines;
    ForEachLine(text, [&](const TextLine<View>& line) { lines.push_back(line); });
    return lines;
}

char16_t AsciiUpper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

template <typename View> bool SameName(View a, View b)
{
    // Folding never changes length, so names of different sizes cannot match.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiUpper(Unit(a[i])) != AsciiUpper(Unit(b[i])))
            return false;
    }
    return true;
}

template <typename View, typename Trimmed> View Trim(View text, Trimmed trimmed)
{
    qsizetype b = 0, e = text.size();
    // Both loops stop where the other began, so a text made only of trimmed characters gives an
    // empty view.
    while (b < e && trimmed(Unit(text[b])))
        ++b;
    while (e > b && trimmed(Unit(text[e - 1])))
        --e;
    return text.sliced(b, e - b);
}

bool IsBlankOrTab(char16_t c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

std::vector<TextLine<QStringView>> SplitLines(QStringView text)
{
    return Split(text);
}

std::vector<TextLine<QByteArrayView>> SplitLines(QByteArrayView text)
{
    return Split(text);
}

bool SameAsciiName(QStringView a, QStringView b)
{
    return SameName(a, b);
}

bool SameAsciiName(QByteArrayView a, QByteArrayView b)
{
    return SameName(a, b);
}

size_t AsciiNameHash(QStringView name, size_t seed) noexcept
{
    // FNV-1a over the folded characters.
    size_t hash = seed ^ size_t(0xCBF29CE484222325u);
    for (const QChar c : name) {
        char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            u = static_cast<char16_t>(u - (u'a' - u'A'));
        // Folding before each mixing step makes "abc" and "ABC" hash alike, as SameAsciiName
        // requires.
        hash = (hash ^ u) * size_t(0x100000001B3u);
    }
    return hash;
}

QStringView TrimBlanksAndTabs(QStringView text)
{
    return Trim(text, IsBlankOrTab);
}

QByteArrayView TrimBlanksAndTabs(QByteArrayView text)
{
    return Trim(text, IsBlankOrTab);
}

QStringView TrimControlsAndBlanks(QStringView text)
{
    return Trim(text, [](char16_t c) { return c <= u' '; });
}

QStringView TrimBlanks(QStringView text)
{
    return Trim(text, [](char16_t c) { return c == u' '; });
}

bool SkipUtf8Bom(QByteArrayView& bytes)
{
    if (!bytes.startsWith(Utf8Bom))
        return false;
    bytes = bytes.sliced(Utf8Bom.size());
    return true;
}

bool BreaksLine(QStringView text)
{
    // Three searches Qt runs many characters at a time: a request body of kilobytes is checked
    // with every log entry.
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(u'\0'));
}

qsizetype Utf8CharacterLength(QByteArrayView bytes, qsizetype at)
{
    // `at` must lie inside bytes, because p[0] is read unchecked; `left` counts the bytes from
    // there to the end.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    const qsizetype left = bytes.size() - at;
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        // E0 needs a second byte of A0 or more, which rules out overlong forms. ED allows at most
        // 9F, which rules out surrogates.
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        // F0 needs 90 or more against overlong forms, and F4 allows at most 8F to stay within
        // U+10FFFF.
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        // Bytes 80 to C1 (continuation bytes and overlong two-byte leads) and F5 to FF never start
        // a character.
        return 0;
    }
    // A sequence cut off by the end counts as invalid: E2 82 as the last two bytes gives 0.
    if (left < length || p[1] < low || p[1] > high)
        return 0;
    for (qsizetype k = 2; k < length; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    return length;
}

bool IsValidUtf8(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size();) {
        // ASCII bytes are stepped over here without the call, since they are the common case.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const qsizetype length = Utf8CharacterLength(bytes, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

} // namespace orvento
