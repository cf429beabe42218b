#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>
#include <vector>

namespace orvento {
namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

struct Line {
    QByteArray text; // without its line end
    QByteArray terminator; // "\r\n", "\n", "\r" or empty for a last line without one
};

struct Document {
    bool bom = false;
    std::vector<Line> lines;
};

Document Split(QByteArray bytes)
{
    Document doc;
    if (bytes.startsWith(Utf8Bom)) {
        doc.bom = true;
        bytes.remove(0, Utf8Bom.size());
    }
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    while (start < n) {
        qsizetype i = start;
        while (i < n && bytes[i] != '\r' && bytes[i] != '\n')
            ++i;
        Line line { bytes.mid(start, i - start), {} };
        if (i < n) {
            const qsizetype len = (bytes[i] == '\r' && i + 1 < n && bytes[i + 1] == '\n') ? 2 : 1;
            line.terminator = bytes.mid(i, len);
            i += len;
        }
        doc.lines.push_back(std::move(line));
        start = i;
    }
    return doc;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray TrimBlanks(const QByteArray& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

// ASCII-only case folding: the routines compare names the way the system does, not by the
// Turkish alphabet (so "i" matches "I", never "İ").
bool SameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<QByteArray> SectionName(const QByteArray& line)
{
    const QByteArray t = TrimBlanks(line);
    if (!t.startsWith('['))
        return std::nullopt;
    const qsizetype close = t.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return TrimBlanks(t.mid(1, close - 1));
}

struct KeyLine {
    QByteArray key;
    QByteArray value;
};

std::optional<KeyLine> SplitKey(const QByteArray& line)
{
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    return KeyLine { TrimBlanks(line.left(eq)), TrimBlanks(line.mid(eq + 1)) };
}

// Index range [first, end) of the body lines of the first section called `section`, or nullopt.
struct SectionRange {
    size_t header;
    size_t end;
};

std::optional<SectionRange> FindSection(const Document& doc, const QByteArray& section)
{
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const auto name = SectionName(doc.lines[i].text);
        if (!name || !SameName(*name, section))
            continue;
        size_t end = i + 1;
        while (end < doc.lines.size() && !SectionName(doc.lines[end].text))
            ++end;
        return SectionRange { i, end };
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const Document& doc, const SectionRange& range, const QByteArray& key)
{
    for (size_t i = range.header + 1; i < range.end; ++i) {
        const auto kv = SplitKey(doc.lines[i].text);
        if (kv && SameName(kv->key, key))
            return i;
    }
    return std::nullopt;
}

QByteArray Unquote(const QByteArray& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

QString IniFile::ReadString(const QString& section, const QString& key, const QString& fallback) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    const Document doc = Split(file.readAll());
    const auto range = FindSection(doc, section.toUtf8());
    if (!range)
        return fallback;
    const auto index = FindKey(doc, *range, key.toUtf8());
    if (!index)
        return fallback;
    const QString value = QString::fromUtf8(Unquote(SplitKey(doc.lines[*index].text)->value));
    return value.left(MaxValueLength);
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value) const
{
    const QFileInfo info(m_path);
    // A file the user may not write stays refused; replacing it through a new file would
    // silently override the protection.
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        return false;

    Document doc;
    if (info.exists()) {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        doc = Split(file.readAll());
    }

    // New lines follow the file's own line ends; a new file gets CR LF like the back office's.
    QByteArray eol("\r\n");
    for (const Line& line : doc.lines) {
        if (!line.terminator.isEmpty()) {
            eol = line.terminator;
            break;
        }
    }

    const QByteArray sectionBytes = section.toUtf8();
    const QByteArray keyBytes = key.toUtf8();
    const QByteArray newLine = keyBytes + '=' + value.toUtf8();

    if (const auto range = FindSection(doc, sectionBytes)) {
        if (const auto index = FindKey(doc, *range, keyBytes)) {
            doc.lines[*index].text = newLine;
        } else {
            // Append after the section's last non-empty line, keeping blank separators below it.
            size_t at = range->end;
            while (at > range->header + 1 && TrimBlanks(doc.lines[at - 1].text).isEmpty())
                --at;
            if (doc.lines[at - 1].terminator.isEmpty())
                doc.lines[at - 1].terminator = eol;
            doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), Line { newLine, eol });
        }
    } else {
        if (!doc.lines.empty() && doc.lines.back().terminator.isEmpty())
            doc.lines.back().terminator = eol;
        doc.lines.push_back(Line { '[' + sectionBytes + ']', eol });
        doc.lines.push_back(Line { newLine, eol });
    }

    QByteArray out;
    if (doc.bom)
        out += Utf8Bom;
    for (const Line& line : doc.lines)
        out += line.text + line.terminator;

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(out) != out.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace orvento
