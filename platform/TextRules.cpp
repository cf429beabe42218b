#include "platform/TextRules.h"

namespace orvento {
namespace {

char16_t Unit(QChar c)
{
    return c.unicode();
}

char16_t Unit(char c)
{
    return static_cast<unsigned char>(c);
}

template <typename View> std::vector<TextLine<View>> Split(View text)
{
    std::vector<TextLine<View>> lines;
    const auto* p = text.data();
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && p[end] != u'\r' && p[end] != u'\n')
            ++end;
        qsizetype ending = 0;
        if (end < n)
            ending = (p[end] == u'\r' && end + 1 < n && p[end + 1] == u'\n') ? 2 : 1;
        lines.push_back({ text.sliced(start, end - start), text.sliced(end, ending) });
        start = end + ending;
    }
    return lines;
}

char16_t AsciiUpper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

template <typename View> bool SameName(View a, View b)
{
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

} // namespace orvento
