#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <cstddef>
#include <vector>

namespace orvento {

// The plain-text rules that the activity log, the INI routines and the job files share: where a
// line ends, which names are the same, what is trimmed, and the byte order mark.

inline constexpr QByteArrayView Utf8Bom("\xEF\xBB\xBF");

// One line of a text and the line end that closed it ("\r\n", "\r", "\n", or empty for a last
// line without one).
template <typename View> struct TextLine {
    View Text;
    View Ending;
};

// Splits at CR LF, CR or LF. A text that ends with a line end gives no empty last line; LF CR
// is two line ends. Nothing else ends a line.
std::vector<TextLine<QStringView>> SplitLines(QStringView text);
std::vector<TextLine<QByteArrayView>> SplitLines(QByteArrayView text);
// The same lines handed to `take` one by one, without a list of them (a job file may have
// hundreds of thousands).
template <typename View, typename Take> void ForEachLine(View text, Take&& take)
{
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
        take(TextLine<View> { text.sliced(start, end - start), text.sliced(end, ending) });
        start = end + ending;
    }
}

// Names match with ASCII letters folded and every other character as it is: "i" matches "I",
// never "İ", whatever the user's language. The byte form compares UTF-8 names.
bool SameAsciiName(QStringView a, QStringView b);
bool SameAsciiName(QByteArrayView a, QByteArrayView b);
// A hash under which names that SameAsciiName matches hash alike.
size_t AsciiNameHash(QStringView name, size_t seed) noexcept;

// Without leading and trailing blanks and tabs (the INI routines' rule).
QStringView TrimBlanksAndTabs(QStringView text);
QByteArrayView TrimBlanksAndTabs(QByteArrayView text);
// Without leading and trailing characters up to U+0020, control characters included (the job
// files' rule).
QStringView TrimControlsAndBlanks(QStringView text);
// Without leading and trailing blanks (U+0020) only.
QStringView TrimBlanks(QStringView text);

// Drops one UTF-8 byte order mark from the start of `bytes`; true when there was one.
bool SkipUtf8Bom(QByteArrayView& bytes);

// Strict UTF-8 as the back office's own reader checks it: no overlong forms, no surrogates,
// nothing above U+10FFFF, no cut-off sequences. The length of the one character at `at`, or 0
// when the bytes there are no such character.
qsizetype Utf8CharacterLength(QByteArrayView bytes, qsizetype at);
bool IsValidUtf8(QByteArrayView bytes);

// CR, LF or NUL: a text holding one cannot be stored on one line of an INI or job file.
bool BreaksLine(QStringView text);

} // namespace orvento
