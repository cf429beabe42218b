#include "jobs/JobFile.h"

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Numbers.h"
#include "platform/TextRules.h"
#include "platform/WholeNumber.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

namespace orvento {
namespace {

QString NoMappingText()
{
    return QStringLiteral("No mapping for the Unicode character exists in the target multi-byte code page");
}

QString FileMessage(const char* what, const QString& path, const QString& systemText)
{
    return QStringLiteral("%1 file \"%2\". %3")
        .arg(QLatin1String(what), QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), systemText);
}

// OpenSSL's, which uses the processor's own instructions: Qt's took a third of reading an 8 MiB job.
QByteArray Sha256(const QByteArray& bytes)
{
    QByteArray digest(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()),
        reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

QString LineBreakText()
{
    return QStringLiteral("A section name, key or value holds a line break or a NUL character");
}

} // namespace

JobFile JobFile::Open(const QString& path)
{
    return Open(path, {});
}

JobFile JobFile::Open(const QString& path, const RecordedWriteBack& recorded)
{
    const FileSystem::ReadResult read
        = FileSystem::ReadShared(path, recorded ? MaxWrittenBackSize : FileSystem::MaxFileSize);
    switch (read.State) {
    case FileSystem::Status::Ok:
        if (read.Bytes.size() > FileSystem::MaxFileSize && !recorded(Sha256(read.Bytes)))
            throw Error(FileMessage("Cannot open", path, FileSystem::TooLargeText()));
        return FromBytes(read.Bytes, path);
    case FileSystem::Status::Missing: {
        JobFile empty;
        empty.m_path = path;
        return empty;
    }
    case FileSystem::Status::Busy:
        throw Error(FileMessage("Cannot open", path, read.ErrorText), Error::Kind::FileBusy);
    case FileSystem::Status::FolderRefused:
    case FileSystem::Status::Failed:
        break;
    }
    throw Error(FileMessage("Cannot open", path, read.ErrorText));
}

JobFile JobFile::FromBytes(const QByteArray& bytes, const QString& path)
{
    QByteArrayView content(bytes);
    SkipUtf8Bom(content);
    // A NUL would end the text where it stands: a sale sent with part of its items, and a
    // write-back that drops the rest of the back office's file. Such a file is refused whole, as
    // one that is not UTF-8 is.
    if (content.contains('\0') || !IsValidUtf8(content))
        throw Error(NoMappingText());
    // Only the one byte order mark is skipped; a second is text (Qt would drop it too).
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    JobFile job;
    job.m_path = path;
    job.m_readSha256 = Sha256(bytes);
    job.m_text = decoder(content);
    // At most one section a "[", and the few an answer adds: room made once, not again and again
    // as a large job is read and answered.
    const qsizetype brackets = content.count('[');
    job.m_sections.reserve(static_cast<size_t>(brackets) + 4);
    job.m_firstSection.reserve(brackets);

    // A section's lines are gathered here and stored at its end, in one list of their number.
    std::vector<QStringView> lines;
    const auto store = [&job, &lines] {
        if (!job.m_sections.empty())
            job.m_sections.back().Lines.assign(lines.begin(), lines.end());
        lines.clear();
    };
    ForEachLine(QStringView(job.m_text), [&](const TextLine<QStringView>& read) {
        const QStringView line = TrimControlsAndBlanks(read.Text);
        if (line.isEmpty() || line.front() == u';')
            return;
        if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
            store();
            job.AppendSection(TrimControlsAndBlanks(line.mid(1, line.size() - 2)), {});
            return;
        }
        if (job.m_sections.empty())
            return;
        const qsizetype eq = std::find(line.begin(), line.end(), u'=') - line.begin();
        if (eq == line.size()) {
            lines.push_back(line);
            return;
        }
        const QStringView key = TrimControlsAndBlanks(line.left(eq));
        const QStringView value = TrimControlsAndBlanks(line.mid(eq + 1));
        // Most lines have no blanks around "=": they are stored as they stand, where they stand.
        if (key.size() + 1 + value.size() == line.size()) {
            lines.push_back(line);
            return;
        }
        QString stored(key.size() + 1 + value.size(), Qt::Uninitialized);
        QChar* out = std::copy(key.begin(), key.end(), stored.data());
        *out++ = u'=';
        std::copy(value.begin(), value.end(), out);
        lines.push_back(job.Own(std::move(stored)));
    });
    store();
    return job;
}

QStringList JobFile::SectionNames() const
{
    QStringList names;
    for (const Section& section : m_sections)
        names.append(section.Name.toString());
    return names;
}

QStringList JobFile::Lines(qsizetype index) const
{
    if (index < 0 || index >= static_cast<qsizetype>(m_sections.size()))
        return {};
    QStringList lines;
    for (const QStringView line : m_sections[static_cast<size_t>(index)].Lines)
        lines.append(line.toString());
    return lines;
}

QStringView JobFile::Own(QString text)
{
    m_owned.append(std::move(text));
    return m_owned.constLast();
}

void JobFile::AppendSection(QStringView name, std::vector<QStringView> lines)
{
    // Only the first of sections that share a name is ever read or written by name.
    const auto position = static_cast<qsizetype>(m_sections.size());
    const AsciiName key { name };
    const auto known = m_firstSection.constFind(key);
    const qsizetype first = known == m_firstSection.constEnd() ? position : *known;
    if (first == position)
        m_firstSection.insert(key, position);
    m_sections.push_back({ name, std::move(lines), first, std::nullopt });
}

void JobFile::RemoveSections(std::initializer_list<QString> names)
{
    const auto named = [&](const Section& section) {
        return std::ranges::any_of(names, [&](const QString& name) { return SameAsciiName(section.Name, name); });
    };
    if (std::ranges::none_of(m_sections, named))
        return;
    std::vector<Section> kept;
    kept.reserve(m_sections.size());
    for (Section& section : m_sections)
        if (!named(section))
            kept.push_back(std::move(section));
    // The positions changed: the index of first sections is made again.
    m_sections.clear();
    m_firstSection.clear();
    for (Section& section : kept)
        AppendSection(section.Name, std::move(section.Lines));
}

qsizetype JobFile::FindSection(const QString& name) const
{
    return m_firstSection.value(AsciiName { name }, -1);
}

namespace {

// The key of a stored line, or a null view for a line without "=".
QStringView KeyOf(QStringView line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QStringView() : line.left(eq);
}

// Whether the stored line's key is `key`, which holds no "=": the line starts with it, "=" next.
bool HasKey(QStringView line, QStringView key)
{
    return line.size() > key.size() && line[key.size()] == u'=' && SameAsciiName(line.left(key.size()), key);
}

// Up to this many lines a section is walked at each look-up: an index costs more than it saves.
constexpr qsizetype LinesWithoutIndex = 16;

} // namespace

qsizetype JobFile::FindKey(const Section& section, QStringView key)
{
    // A stored key holds no "=": the line was split at its first one.
    if (std::find(key.begin(), key.end(), u'=') != key.end())
        return -1;
    const auto count = static_cast<qsizetype>(section.Lines.size());
    if (count <= LinesWithoutIndex) {
        for (qsizetype i = 0; i < count; ++i)
            if (HasKey(section.Lines[static_cast<size_t>(i)], key))
                return i;
        return -1;
    }
    if (!section.Keys) {
        NameIndex keys;
        keys.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            const QStringView found = KeyOf(section.Lines[static_cast<size_t>(i)]);
            if (found.isNull())
                continue;
            const AsciiName name { found };
            if (!keys.contains(name)) // the first of duplicate keys is the one read and written
                keys.insert(name, i);
        }
        section.Keys = std::move(keys);
    }
    return section.Keys->value(AsciiName { key }, -1);
}

std::optional<QStringView> JobFile::Value(const QString& section, const QString& key) const
{
    const qsizetype sectionIndex = FindSection(section);
    if (sectionIndex < 0)
        return std::nullopt;
    return Value(sectionIndex, key);
}

std::optional<QStringView> JobFile::Value(qsizetype section, QStringView key) const
{
    const Section& found = m_sections[static_cast<size_t>(m_sections[static_cast<size_t>(section)].First)];
    const qsizetype index = FindKey(found, key);
    if (index < 0)
        return std::nullopt;
    // The key is found where it stands: the value follows it and its "=".
    return found.Lines[static_cast<size_t>(index)].mid(key.size() + 1);
}

int JobFile::ReadInteger(qsizetype section, QStringView key, int fallback) const
{
    const std::optional<QStringView> value = Value(section, key);
    return value ? ParseWholeNumber(*value, fallback) : fallback;
}

double JobFile::ReadFloat(qsizetype section, QStringView key, double fallback, QChar decimalSeparator) const
{
    return FloatOf(Value(section, key), fallback, decimalSeparator);
}

QString JobFile::ReadString(const QString& section, const QString& key, const QString& fallback) const
{
    const std::optional<QStringView> value = Value(section, key);
    // Never null, even when empty: a key present without a value is not a missing key.
    return value ? (value->isEmpty() ? QLatin1String("") : value->toString()) : fallback;
}

int JobFile::ReadInteger(const QString& section, const QString& key, int fallback) const
{
    const std::optional<QStringView> value = Value(section, key);
    return value ? ParseWholeNumber(*value, fallback) : fallback;
}

double JobFile::ReadFloat(const QString& section, const QString& key, double fallback, QChar decimalSeparator) const
{
    return FloatOf(Value(section, key), fallback, decimalSeparator);
}

double JobFile::FloatOf(std::optional<QStringView> value, double fallback, QChar decimalSeparator)
{
    if (!value)
        return fallback;
    const auto number = LocaleNumber::Read(TrimBlanks(*value), decimalSeparator);
    if (!number)
        return fallback;
    const std::optional<double> result = number->ToDouble();
    if (!result)
        throw Error(QStringLiteral("Floating point overflow")); // as the back office's own reader does
    return *result;
}

void JobFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    // Written raw, a line break would start a line or a section of its own in the back office's
    // file; a NUL would end the file for its reader.
    if (BreaksLine(section) || BreaksLine(key) || BreaksLine(value))
        throw Error(FileMessage("Cannot create", m_path, LineBreakText()));
    // The line replaced stays owned by the document: an index of keys may still point into it.
    const QStringView line = Own(key + QLatin1Char('=') + value);
    const qsizetype sectionIndex = FindSection(section);
    if (sectionIndex < 0) {
        AppendSection(Own(section), { line });
        return;
    }
    Section& found = m_sections[static_cast<size_t>(sectionIndex)];
    const qsizetype index = FindKey(found, key);
    if (index >= 0) {
        found.Lines[static_cast<size_t>(index)] = line; // the same key, folded: an index stays right
        return;
    }
    if (found.Keys)
        found.Keys->insert(AsciiName { line.left(key.size()) }, static_cast<qsizetype>(found.Lines.size()));
    found.Lines.push_back(line);
}

void JobFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

QByteArray JobFile::ToBytes() const
{
    // Encoded into one buffer: a UTF-8 character takes at most three bytes per UTF-16 unit.
    qsizetype room = Utf8Bom.size();
    for (const Section& section : m_sections) {
        room += 3 * section.Name.size() + 6;
        for (const QStringView line : section.Lines)
            room += 3 * line.size() + 2;
    }
    QByteArray out(room, Qt::Uninitialized);
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    char* at = std::copy(Utf8Bom.begin(), Utf8Bom.end(), out.data());
    const auto put = [&at](std::string_view ascii) { at = std::copy(ascii.begin(), ascii.end(), at); };
    const auto encode = [&](QStringView text) {
        // A lone half of a surrogate pair (only a device's text can hold one) is written as "?",
        // as it always was; the encoder would write U+FFFD.
        if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); })) {
            const QByteArray bytes = text.toUtf8();
            at = std::copy(bytes.begin(), bytes.end(), at);
        } else {
            at = encoder.appendToBuffer(at, text);
        }
    };
    for (const Section& section : m_sections) {
        put("[");
        encode(section.Name);
        put("]\r\n");
        for (const QStringView line : section.Lines) {
            encode(line);
            put("\r\n");
        }
        put("\r\n");
    }
    out.truncate(at - out.constData());
    return out;
}

void JobFile::Save(const BusyWait& wait) const
{
    if (m_holdWriteBack) {
        m_writeBackRequested = true;
        return;
    }
    WriteBack(wait);
}

void JobFile::WriteBytes(const QByteArray& bytes, const BusyWait& wait, FileSystem::Durability durability) const
{
    FileSystem::WriteResult written = FileSystem::ReplaceExclusive(m_path, bytes, durability);
    // Another program may have the file open for a while (a virus scanner reading the job, the
    // back office reading our answer of a job of the same name): it is waited for before the job
    // fails.
    for (const int pause : BusyPausesMs) {
        if (written.State != FileSystem::Status::Busy)
            break;
        if (wait)
            wait(pause, written.ErrorText);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        written = FileSystem::ReplaceExclusive(m_path, bytes, durability);
    }
    if (written.State == FileSystem::Status::Ok)
        return;
    throw Error(FileMessage("Cannot create", m_path, written.ErrorText),
        written.State == FileSystem::Status::Busy ? Error::Kind::FileBusy : Error::Kind::General);
}

} // namespace orvento
