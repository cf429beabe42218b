#pragma once

#include <QByteArrayView>
#include <QStringView>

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

// Names match with ASCII letters folded and every other character as it is: "i" matches "I",
// never "İ", whatever the user's language. The byte form compares UTF-8 names.
bool SameAsciiName(QStringView a, QStringView b);
bool SameAsciiName(QByteArrayView a, QByteArrayView b);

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

// CR, LF or NUL: a text holding one cannot be stored on one line of an INI or job file.
bool BreaksLine(QStringView text);

} // namespace orvento
