#include "platform/IniFile.h"

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/TextRules.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <optional>
#include <vector>

namespace orvento {
namespace {

// Views into the bytes read, and into the new lines of a write while it is made.
struct Line {
    QByteArrayView text; // without its line end
    QByteArrayView terminator; // "\r\n", "\n", "\r" or empty for a last line without one
};

struct Document {
    bool bom = false;
    std::vector<Line> lines;
};

Document Split(QByteArrayView bytes)
{
    Document doc;
    doc.bom = SkipUtf8Bom(bytes);
    const std::vector<TextLine<QByteArrayView>> lines = SplitLines(bytes);
    doc.lines.reserve(lines.size() + 2); // room for a new section and key
    for (const TextLine<QByteArrayView>& line : lines)
        doc.lines.push_back({ line.Text, line.Ending });
    return doc;
}

std::optional<QByteArrayView> SectionName(QByteArrayView line)
{
    const QByteArrayView t = TrimBlanksAndTabs(line);
    if (!t.startsWith('['))
        return std::nullopt;
    const qsizetype close = t.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return TrimBlanksAndTabs(t.sliced(1, close - 1));
}

struct KeyLine {
    QByteArrayView key;
    QByteArrayView value;
};

std::optional<KeyLine> SplitKey(QByteArrayView line)
{
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    return KeyLine { TrimBlanksAndTabs(line.first(eq)), TrimBlanksAndTabs(line.sliced(eq + 1)) };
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
        if (!name || !SameAsciiName(*name, section))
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
        if (kv && SameAsciiName(kv->key, key))
            return i;
    }
    return std::nullopt;
}

// A name as names match: ASCII letters folded, every other byte as it is.
QByteArray FoldedName(QByteArrayView name)
{
    QByteArray folded(name.data(), name.size());
    for (char& c : folded)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
    return folded;
}

QByteArrayView Unquote(QByteArrayView value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

} // namespace

IniFile::Contents IniFile::Read() const
{
    FileSystem::ReadResult read = FileSystem::Read(m_path);
    Contents contents;
    contents.m_exists = read.State == FileSystem::Status::Ok;
    contents.m_readable = contents.m_exists || read.State == FileSystem::Status::Missing;
    contents.m_bytes = std::move(read.Bytes);
    if (!contents.m_readable)
        contents.m_problem = read.ErrorText;
    return contents;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& fallback) const
{
    return ReadString(Read(), section, key, fallback);
}

QString IniFile::ReadString(
    const Contents& contents, const QString& section, const QString& key, const QString& fallback) const
{
    if (!contents.m_exists)
        return fallback;
    const Document doc = Split(contents.m_bytes);
    const auto range = FindSection(doc, section.toUtf8());
    if (!range)
        return fallback;
    const auto index = FindKey(doc, *range, key.toUtf8());
    if (!index)
        return fallback;
    const QString value = QString::fromUtf8(Unquote(SplitKey(doc.lines[*index].text)->value));
    return value.left(MaxValueLength);
}

QString IniFile::ReadProblem() const
{
    return Read().Problem();
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) const
{
    WriteStrings(section, { { key, value } });
}

void IniFile::WriteStrings(const QString& section, const Entries& entries) const
{
    if (entries.empty())
        return;
    Contents contents = Read();
    Write(contents, section, entries, false);
}

void IniFile::UpdateString(
    const QString& section, const QString& key, const QString& value, FileSystem::Durability durability) const
{
    Contents contents = Read();
    Write(contents, section, { { key, value } }, true, durability);
}

void IniFile::UpdateString(Contents& contents, const QString& section, const QString& key, const QString& value) const
{
    Write(contents, section, { { key, value } }, true);
}

void IniFile::Write(Contents& contents, const QString& section, const Entries& entries, bool keepUnchanged,
    FileSystem::Durability durability) const
{
    const QString native = QDir::toNativeSeparators(m_path);
    auto refuse = [&](const QString& causeLine) {
        throw Error(QStringLiteral("Unable to write to ") + native).WithCause(causeLine);
    };
    auto because = [](const QString& text) { return QStringLiteral("Neden: ") + text; };

    // A line break would end the line early and let the rest of the text stand as lines of its
    // own, sections included (a pasted "\r\n[Sertifika]" would override a certificate).
    const bool breaks = BreaksLine(section)
        || std::any_of(entries.begin(), entries.end(),
            [](const auto& entry) { return BreaksLine(entry.first) || BreaksLine(entry.second); });
    if (breaks)
        refuse(because(QStringLiteral("A section name, key or value holds a line break or a NUL character")));

    // Everything else in the file is kept, so a file that cannot be read is not written either.
    if (!contents.m_readable)
        refuse(because(contents.m_problem));
    Document doc = Split(contents.m_bytes);

    // New lines follow the file's own line ends; a new file gets CR LF like the back office's.
    QByteArrayView eol("\r\n");
    for (const Line& line : doc.lines) {
        if (!line.terminator.isEmpty()) {
            eol = line.terminator;
            break;
        }
    }

    const QByteArray sectionBytes = section.toUtf8();
    // The lines the entries write, kept here while `doc` holds views into them.
    std::vector<QByteArray> newLines;
    newLines.reserve(entries.size() + 1);
    const QByteArray& header = newLines.emplace_back('[' + sectionBytes + ']');
    std::optional<SectionRange> range = FindSection(doc, sectionBytes);

    // The first line of each key in the section, and where new keys go: after the section's last
    // non-empty line, keeping blank separators below it, in the order they are written.
    QHash<QByteArray, size_t> keys;
    size_t at = doc.lines.size();
    if (range) {
        for (size_t i = range->header + 1; i < range->end; ++i) {
            if (const auto kv = SplitKey(doc.lines[i].text)) {
                const QByteArray folded = FoldedName(kv->key);
                if (!keys.contains(folded)) // the first of duplicate keys is the one written
                    keys.insert(folded, i);
            }
        }
        at = range->end;
        while (at > range->header + 1 && TrimBlanksAndTabs(doc.lines[at - 1].text).isEmpty())
            --at;
    }
    std::vector<Line> added;
    bool changed = !contents.m_exists;
    for (const auto& [key, value] : entries) {
        const QByteArray keyBytes = key.toUtf8();
        const QByteArray& newLine = newLines.emplace_back(keyBytes + '=' + value.toUtf8());
        const QByteArray folded = FoldedName(keyBytes);
        if (const auto found = keys.constFind(folded); found != keys.constEnd()) {
            Line& line = *found < doc.lines.size() ? doc.lines[*found] : added[*found - doc.lines.size()];
            changed = changed || line.text != newLine;
            line.text = newLine;
            continue;
        }
        changed = true;
        keys.insert(folded, doc.lines.size() + added.size());
        added.push_back(Line { newLine, eol });
    }
    // The line as it would be written is there already, for every key: so is every byte of the file.
    if (keepUnchanged && !changed)
        return;
    if (!added.empty()) {
        if (!range) {
            if (!doc.lines.empty() && doc.lines.back().terminator.isEmpty())
                doc.lines.back().terminator = eol;
            doc.lines.push_back(Line { header, eol });
            at = doc.lines.size();
        } else if (doc.lines[at - 1].terminator.isEmpty()) {
            doc.lines[at - 1].terminator = eol;
        }
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    }

    qsizetype room = contents.m_bytes.size() + header.size() + eol.size();
    for (const QByteArray& line : newLines)
        room += line.size() + eol.size();
    QByteArray out;
    out.reserve(room);
    if (doc.bom)
        out += Utf8Bom;
    for (const Line& line : doc.lines) {
        out += line.text;
        out += line.terminator;
    }
    if (keepUnchanged && contents.m_exists && out == contents.m_bytes)
        return;

    const FileSystem::WriteResult written = FileSystem::Replace(m_path, out, durability);
    if (written.State == FileSystem::Status::Ok) {
        contents.m_exists = true;
        contents.m_bytes = std::move(out);
        return;
    }
    if (written.State != FileSystem::Status::FolderRefused)
        refuse(because(written.ErrorText));
    // The file itself may be writable, but writing it in place could leave it cut short: the
    // operator is told which folder needs the permission.
    const QFileInfo info(m_path);
    refuse(QStringLiteral("%1 kaydedilemedi: %2 klasörüne yazılamıyor (%3).")
               .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()), written.ErrorText));
}

} // namespace orvento
