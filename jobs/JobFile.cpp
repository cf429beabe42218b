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
    const FileSystem::ReadResult read = FileSystem::ReadShared(path);
    switch (read.State) {
    case FileSystem::Status::Ok:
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
    const QString text = decoder(content);

    JobFile job;
    job.m_path = path;
    job.m_readSha256 = Sha256(bytes);
    ForEachLine(QStringView(text), [&job](const TextLine<QStringView>& read) {
        const QStringView line = TrimControlsAndBlanks(read.Text);
        if (line.isEmpty() || line.front() == u';')
            return;
        if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
            job.AppendSection(TrimControlsAndBlanks(line.mid(1, line.size() - 2)).toString(), {});
            return;
        }
        if (job.m_sections.empty())
            return;
        const qsizetype eq = line.indexOf(u'=');
        QStringList& lines = job.m_sections.back().Lines;
        if (eq < 0) {
            lines.append(line.toString());
        } else {
            const QStringView key = TrimControlsAndBlanks(line.left(eq));
            const QStringView value = TrimControlsAndBlanks(line.mid(eq + 1));
            // Most lines have no blanks around "=": they are stored as they stand, in one copy.
            if (key.size() + 1 + value.size() == line.size()) {
                lines.append(line.toString());
                return;
            }
            QString stored(key.size() + 1 + value.size(), Qt::Uninitialized);
            QChar* out = std::copy(key.begin(), key.end(), stored.data());
            *out++ = u'=';
            std::copy(value.begin(), value.end(), out);
            lines.append(std::move(stored));
        }
    });
    return job;
}

QStringList JobFile::SectionNames() const
{
    QStringList names;
    for (const Section& section : m_sections)
        names.append(section.Name);
    return names;
}

QStringList JobFile::Lines(qsizetype index) const
{
    if (index < 0 || index >= static_cast<qsizetype>(m_sections.size()))
        return {};
    return m_sections[static_cast<size_t>(index)].Lines;
}

void JobFile::AppendSection(QString name, QStringList lines)
{
    // Only the first of sections that share a name is ever read or written by name.
    AsciiName key { name };
    if (!m_firstSection.contains(key))
        m_firstSection.insert(std::move(key), static_cast<qsizetype>(m_sections.size()));
    m_sections.push_back({ std::move(name), std::move(lines), std::nullopt });
}

qsizetype JobFile::FindSection(const QString& name) const
{
    return m_firstSection.value(AsciiName { name }, -1);
}

namespace {

// The key of a stored line, or a null view for a line without "=".
QStringView KeyOf(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QStringView() : QStringView(line).left(eq);
}

// Whether the stored line's key is `key`, which holds no "=": the line starts with it, "=" next.
bool HasKey(const QString& line, QStringView key)
{
    return line.size() > key.size() && line[key.size()] == u'=' && SameAsciiName(QStringView(line).left(key.size()), key);
}

// Up to this many lines a section is walked at each look-up: an index costs more than it saves.
constexpr qsizetype LinesWithoutIndex = 16;

} // namespace

qsizetype JobFile::FindKey(const Section& section, const QString& key)
{
    // A stored key holds no "=": the line was split at its first one.
    if (key.contains(u'='))
        return -1;
    if (section.Lines.size() <= LinesWithoutIndex) {
        for (qsizetype i = 0; i < section.Lines.size(); ++i)
            if (HasKey(section.Lines[i], key))
                return i;
        return -1;
    }
    if (!section.Keys) {
        NameIndex keys;
        keys.reserve(section.Lines.size());
        for (qsizetype i = 0; i < section.Lines.size(); ++i) {
            const QStringView found = KeyOf(section.Lines[i]);
            if (found.isNull())
                continue;
            AsciiName name { found.toString() };
            if (!keys.contains(name)) // the first of duplicate keys is the one read and written
                keys.insert(std::move(name), i);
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
    const Section& found = m_sections[static_cast<size_t>(sectionIndex)];
    const qsizetype index = FindKey(found, key);
    if (index < 0)
        return std::nullopt;
    // The key is found where it stands: the value follows it and its "=".
    return QStringView(found.Lines[index]).mid(key.size() + 1);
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
    const std::optional<QStringView> value = Value(section, key);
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
    const QString line = key + QLatin1Char('=') + value;
    const qsizetype sectionIndex = FindSection(section);
    if (sectionIndex < 0) {
        AppendSection(section, { line });
        return;
    }
    Section& found = m_sections[static_cast<size_t>(sectionIndex)];
    const qsizetype index = FindKey(found, key);
    if (index >= 0) {
        found.Lines[index] = line; // the same key, folded: an index stays right
        return;
    }
    if (found.Keys)
        found.Keys->insert(AsciiName { key }, found.Lines.size());
    found.Lines.append(line);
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
        for (const QString& line : section.Lines)
            room += 3 * line.size() + 2;
    }
    QByteArray out(room, Qt::Uninitialized);
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    char* at = std::copy(Utf8Bom.begin(), Utf8Bom.end(), out.data());
    const auto put = [&at](std::string_view ascii) { at = std::copy(ascii.begin(), ascii.end(), at); };
    const auto encode = [&](const QString& text) {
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
        for (const QString& line : section.Lines) {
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
    // The back office may still have the file open for a moment (reading our answer of a job
    // of the same name, say): give it about a second before the job fails.
    for (int retry = 0; retry < BusyRetries && written.State == FileSystem::Status::Busy; ++retry) {
        if (wait)
            wait();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        written = FileSystem::ReplaceExclusive(m_path, bytes, durability);
    }
    if (written.State == FileSystem::Status::Ok)
        return;
    throw Error(FileMessage("Cannot create", m_path, written.ErrorText),
        written.State == FileSystem::Status::Busy ? Error::Kind::FileBusy : Error::Kind::General);
}

} // namespace orvento
