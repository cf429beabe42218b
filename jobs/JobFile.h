#pragma once

#include "platform/FileSystem.h"
#include "platform/TextRules.h"

#include <QByteArray>
#include <QChar>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace orvento {

// One job file from the back office: an INI-style UTF-8 text held as an ordered list of
// sections, each an ordered list of stored lines ("key=value", or a line without "=" kept as
// it was). The back office reads our results back from the same file, so every rule of
// reading and writing it is kept exactly, down to the bytes written back.
class JobFile {
public:
    // Reads the file. Throws Error Kind::FileBusy with "Cannot open file \"<full path>\". <text>"
    // while another program has it open for writing, Kind::General when it is not valid UTF-8,
    // holds a NUL byte or cannot be read. A missing or empty file gives an empty document.
    static JobFile Open(const QString& path);
    // Whether bytes with this SHA-256 are an answer we wrote back into the file and recorded.
    using RecordedWriteBack = std::function<bool(const QByteArray& sha256)>;
    // The same, and a file larger than a job may be (FileSystem::MaxFileSize) is read too when it
    // is our own recorded answer: writing back may make a job file larger than that (line ends
    // become CR LF, every section gains an empty line, the answer adds its values), and a run
    // stopped before the file was filed must still know it as ours. Any other such file is
    // refused as too large, as by Open.
    static JobFile Open(const QString& path, const RecordedWriteBack& recorded);
    // The largest file a write-back can make of a job: twice the bytes read, the byte order mark,
    // and the lines the answer sets (each value at most a few thousand characters).
    static constexpr qint64 MaxWrittenBackSize = 2 * FileSystem::MaxFileSize + 1024 * 1024;
    // The same reading rules over bytes already in memory.
    static JobFile FromBytes(const QByteArray& bytes, const QString& path = {});

    const QString& Path() const { return m_path; }
    // SHA-256 of the bytes the document was read from: with the file name, what tells one job from
    // another that happens to have the same name.
    const QByteArray& ReadSha256() const { return m_readSha256; }

    // Section names in file order, duplicates included.
    QStringList SectionNames() const;
    qsizetype SectionCount() const { return static_cast<qsizetype>(m_sections.size()); }
    // The name of the section at `index` in SectionNames(), which must be in range; valid as long
    // as the document.
    QStringView SectionName(qsizetype index) const { return m_sections[static_cast<size_t>(index)].Name; }
    // Whether the section at `index` is the first of its name: the one reads by its name find.
    bool IsFirstOfName(qsizetype index) const { return m_sections[static_cast<size_t>(index)].First == index; }
    // The position of the first section with the name of the section at `index`.
    qsizetype FirstOfName(qsizetype index) const { return m_sections[static_cast<size_t>(index)].First; }
    // The stored lines of the section at `index` in SectionNames(); empty when out of range.
    QStringList Lines(qsizetype index) const;

    // Reads go to the first section of that name and the first line with that key; names
    // match without regard to ASCII letter case.
    QString ReadString(const QString& section, const QString& key, const QString& fallback = {}) const;
    int ReadInteger(const QString& section, const QString& key, int fallback) const;
    // `decimalSeparator` is the user's; a value using another one reads as `fallback`. Throws
    // Error "Floating point overflow" for a value beyond the range of a double.
    double ReadFloat(const QString& section, const QString& key, double fallback, QChar decimalSeparator) const;

    // The same reads by the position of a section in SectionNames(), which must be in range: a
    // section whose name repeats reads the first one's values, as every read by name does. A job
    // of 150,000 items is read this way without looking its sections up by name. Value gives the
    // text as it stands in the document (valid while the document lives), nothing when the key is
    // missing.
    std::optional<QStringView> Value(qsizetype section, QStringView key) const;
    int ReadInteger(qsizetype section, QStringView key, int fallback) const;
    double ReadFloat(qsizetype section, QStringView key, double fallback, QChar decimalSeparator) const;

    // Replaces the first line with that key, spelled as given here, or appends one to the
    // section, or appends the section. Changes the document only. Throws Error "Cannot create
    // file ..." and changes nothing when the section name, the key or the value holds CR, LF or
    // NUL, which would rewrite the file's structure.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);

    // The exact bytes a write-back produces: BOM, "[name]", the stored lines, an empty line per
    // section, CR LF after every line.
    QByteArray ToBytes() const;
    // What Save does before trying again while another program has the file open; by default
    // it sleeps a quarter of a second.
    using BusyWait = std::function<void()>;
    static constexpr int BusyRetries = 4;

    // Writes ToBytes() to Path() as one atomic replacement. A file another program has open is
    // tried again up to BusyRetries times, `wait` between tries. Throws Error Kind::FileBusy with
    // "Cannot create file \"<full path>\". <text>" while the file stays open elsewhere, and
    // Kind::General with the same wording for any other failure (a file whose mode allows no
    // writing included); the file is then unchanged. While the write-back is held (below), it
    // only notes that the document is to be written back.
    void Save(const BusyWait& wait = {}) const;

    // The inbox writes a job's answer back itself, as a step of the job's journal, once the
    // operation has returned and the folder the answer files it into is known: from then on
    // Save only notes the request.
    void HoldWriteBack() { m_holdWriteBack = true; }
    // An operation asked for the document to be written back while it was held.
    bool WriteBackRequested() const { return m_writeBackRequested; }
    // What Save does when nothing is held.
    void WriteBack(const BusyWait& wait = {}) const { WriteBytes(ToBytes(), wait); }
    // The same with ToBytes() made already. ContentOnly leaves the new name to reach the disk
    // with the next sync of the job's folder (the inbox files the job right after).
    void WriteBytes(const QByteArray& bytes, const BusyWait& wait = {},
        FileSystem::Durability durability = FileSystem::Durability::ContentAndName) const;

private:
    // A section name or key as the file matches them: ASCII letters folded, nothing else.
    struct AsciiName {
        QStringView Text;
        friend bool operator==(const AsciiName& a, const AsciiName& b) { return SameAsciiName(a.Text, b.Text); }
        friend size_t qHash(const AsciiName& name, size_t seed) noexcept { return AsciiNameHash(name.Text, seed); }
    };
    using NameIndex = QHash<AsciiName, qsizetype>;

    // Names and lines are views into the text as read or into texts the document owns (m_owned);
    // neither ever changes or goes while the document lives, so no line needs a string of its own.
    struct Section {
        QStringView Name;
        std::vector<QStringView> Lines;
        // The position of the first section of this name (this one's own when it is the first).
        qsizetype First = 0;
        // The first line of each key, made at the first look-up in a long section, so that a
        // section of many keys is walked once, not at every read.
        mutable std::optional<NameIndex> Keys;
    };

    // Appends a section, and indexes it when it is the first of its name.
    void AppendSection(QStringView name, std::vector<QStringView> lines);
    // Keeps `text` for the life of the document, for names and lines to point into.
    QStringView Own(QString text);
    // Position of the first section called `name`, or -1.
    qsizetype FindSection(const QString& name) const;
    // Index of the first line in `section` whose key is `key`, or -1.
    static qsizetype FindKey(const Section& section, QStringView key);
    // The value of `key` where it stands in its line, or nothing when the section or the key is missing.
    std::optional<QStringView> Value(const QString& section, const QString& key) const;
    static double FloatOf(std::optional<QStringView> value, double fallback, QChar decimalSeparator);

    QString m_path;
    QByteArray m_readSha256;
    QString m_text; // the file's text as read
    QStringList m_owned; // lines and names set since, and read lines that lost blanks around "="
    std::vector<Section> m_sections;
    bool m_holdWriteBack = false;
    mutable bool m_writeBackRequested = false;
    // The first section of each name: every read and write by name goes there.
    NameIndex m_firstSection;
};

} // namespace orvento
