#include "jobs/JobFile.h"

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Numbers.h"
#include "platform/TextRules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <chrono>
#include <cstdint>
#include <thread>

namespace orvento {
namespace {

QString NoMappingText()
{
    return QStringLiteral("No mapping for the Unicode character exists in the target multi-byte code page");
}

// Strict UTF-8 as the back office's own reader checks it: no overlong forms, no surrogates,
// nothing above U+10FFFF, no cut-off sequences.
bool IsValidUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (n - i < length || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (int k = 2; k < length; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QString FileMessage(const char* what, const QString& path, const QString& systemText)
{
    return QStringLiteral("%1 file \"%2\". %3")
        .arg(QLatin1String(what), QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), systemText);
}

QString LineBreakText()
{
    return QStringLiteral("A section name, key or value holds a line break or a NUL character");
}

} // namespace

int ParseWholeNumber(QStringView text, int fallback)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i >= n)
        return fallback;

    bool hex = false;
    if (text[i] == u'$' || text[i] == u'x' || text[i] == u'X') {
        hex = true;
        ++i;
    } else if (text[i] == u'0' && i + 1 < n && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return fallback;

    std::uint64_t value = 0;
    if (hex) {
        for (; i < n; ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0)
                return fallback;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            if (value > 0xFFFFFFFFu)
                return fallback;
        }
        // Two's complement: "$FFFFFFFF" is -1, and a sign before the prefix negates that.
        std::uint32_t bits = static_cast<std::uint32_t>(value);
        if (negative)
            bits = 0u - bits;
        return static_cast<std::int32_t>(bits);
    }
    for (; i < n; ++i) {
        if (!IsDigit(text[i]))
            return fallback;
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > 2147483648u)
            return fallback;
    }
    if (negative)
        return static_cast<int>(-static_cast<std::int64_t>(value));
    return value > 2147483647u ? fallback : static_cast<int>(value);
}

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
    if (!IsValidUtf8(content))
        throw Error(NoMappingText());
    // Only the one byte order mark is skipped; a second is text (Qt would drop it too).
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(content);
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);

    JobFile job;
    job.m_path = path;
    job.m_readSha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    for (const TextLine<QStringView>& read : SplitLines(text)) {
        const QStringView line = TrimControlsAndBlanks(read.Text);
        if (line.isEmpty() || line.front() == u';')
            continue;
        if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
            job.m_sections.push_back({ TrimControlsAndBlanks(line.mid(1, line.size() - 2)).toString(), {} });
            continue;
        }
        if (job.m_sections.empty())
            continue;
        const qsizetype eq = line.indexOf(u'=');
        QStringList& lines = job.m_sections.back().Lines;
        if (eq < 0) {
            lines.append(line.toString());
        } else {
            const QStringView key = TrimControlsAndBlanks(line.left(eq));
            const QStringView value = TrimControlsAndBlanks(line.mid(eq + 1));
            QString stored;
            stored.reserve(key.size() + 1 + value.size());
            stored.append(key).append(u'=').append(value);
            lines.append(std::move(stored));
        }
    }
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

qsizetype JobFile::FindSection(const QString& name) const
{
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (SameAsciiName(m_sections[i].Name, name))
            return static_cast<qsizetype>(i);
    }
    return -1;
}

qsizetype JobFile::FindKey(const Section& section, const QString& key)
{
    for (qsizetype i = 0; i < section.Lines.size(); ++i) {
        const QString& line = section.Lines[i];
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && SameAsciiName(QStringView(line).left(eq), key))
            return i;
    }
    return -1;
}

QString JobFile::Value(const QString& section, const QString& key) const
{
    const qsizetype sectionIndex = FindSection(section);
    if (sectionIndex < 0)
        return {};
    const Section& found = m_sections[static_cast<size_t>(sectionIndex)];
    const qsizetype index = FindKey(found, key);
    if (index < 0)
        return {};
    const QString& line = found.Lines[index];
    // Never null, even when empty: a key present without a value is not a missing key.
    QString value = line.mid(line.indexOf(u'=') + 1);
    if (value.isNull())
        value = QLatin1String("");
    return value;
}

QString JobFile::ReadString(const QString& section, const QString& key, const QString& fallback) const
{
    const QString value = Value(section, key);
    return value.isNull() ? fallback : value;
}

int JobFile::ReadInteger(const QString& section, const QString& key, int fallback) const
{
    const QString value = Value(section, key);
    return value.isNull() ? fallback : ParseWholeNumber(value, fallback);
}

double JobFile::ReadFloat(const QString& section, const QString& key, double fallback, QChar decimalSeparator) const
{
    const QString value = Value(section, key);
    if (value.isNull())
        return fallback;
    const auto number = LocaleNumber::Read(TrimBlanks(value), decimalSeparator);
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
        m_sections.push_back({ section, { line } });
        return;
    }
    Section& found = m_sections[static_cast<size_t>(sectionIndex)];
    const qsizetype index = FindKey(found, key);
    if (index < 0)
        found.Lines.append(line);
    else
        found.Lines[index] = line;
}

void JobFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

QByteArray JobFile::ToBytes() const
{
    // Built in one buffer: a UTF-8 character takes at most three bytes per UTF-16 unit.
    qsizetype room = Utf8Bom.size();
    for (const Section& section : m_sections) {
        room += 3 * section.Name.size() + 6;
        for (const QString& line : section.Lines)
            room += 3 * line.size() + 2;
    }
    QByteArray out;
    out.reserve(room);
    out += Utf8Bom;
    for (const Section& section : m_sections) {
        out += '[';
        out += section.Name.toUtf8();
        out += "]\r\n";
        for (const QString& line : section.Lines) {
            out += line.toUtf8();
            out += "\r\n";
        }
        out += "\r\n";
    }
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
