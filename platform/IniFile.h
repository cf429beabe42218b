#pragma once

#include "platform/FileSystem.h"

#include <QString>

#include <utility>
#include <vector>

namespace orvento {

// The classic private-profile routines, as the back office and the operator's tools know them:
// every call reads the file afresh, a write changes only the one line it concerns (or appends
// one) and keeps everything else byte for byte, and section and key names match without regard
// to ASCII letter case. The first of duplicate sections and keys is the one read and written.
class IniFile {
public:
    static constexpr int MaxValueLength = 2047;

    explicit IniFile(QString path)
        : m_path(std::move(path))
    {
    }

    const QString& Path() const { return m_path; }

    // The file as one reading found it, for an operation that looks up and writes several keys
    // with that one reading (a request saves three keys and looks up a fourth). The forms that
    // take it behave as those without, which read the file at every call.
    class Contents {
    public:
        // Why the file, which exists, could not be read; empty when it could or is missing.
        const QString& Problem() const { return m_problem; }

    private:
        friend class IniFile;
        bool m_readable = true; // read, or missing
        bool m_exists = false;
        QByteArray m_bytes;
        QString m_problem;
    };
    Contents Read() const;

    // The stored value, or `fallback` when the file, the section or the key is missing, or the
    // file cannot be read (see ReadProblem). A value wrapped in a matching pair of quotes is
    // returned without them; at most 2047 characters.
    QString ReadString(const QString& section, const QString& key, const QString& fallback) const;
    QString ReadString(
        const Contents& contents, const QString& section, const QString& key, const QString& fallback) const;

    // Why the file, which exists, cannot be read (the system's text); empty when it can be read
    // or is missing. Reads of such a file give their fallbacks.
    QString ReadProblem() const;

    // Writes `key=value` into `section`, creating the file and the section when needed. The file
    // is replaced atomically, so a crash or a full disk never leaves it truncated. Throws
    // Error("Unable to write to <file>") with one cause line for the log, and leaves the file as
    // it was, when it cannot be written: a section name, key or value holding CR, LF or NUL, a
    // file that cannot be read or whose mode allows no writing, a folder that takes no new file,
    // a full disk.
    void WriteString(const QString& section, const QString& key, const QString& value) const;
    // The same for many keys of one section, in one reading and one replacement of the file: the
    // bytes are those that writing the keys one by one, in this order, would leave.
    using Entries = std::vector<std::pair<QString, QString>>;
    void WriteStrings(const QString& section, const Entries& entries) const;

    // As WriteString, but when the write would leave every byte of the file as it is, the file
    // is left alone: not replaced, not synced to the disk, its time stamp kept. A missing file,
    // section or key, or a value written another way ("key = value", in quotes), is written.
    // `durability` says how far a write must have reached the disk when it returns.
    void UpdateString(const QString& section, const QString& key, const QString& value,
        FileSystem::Durability durability = FileSystem::Durability::ContentAndName) const;
    // The same with the file as `contents` holds it (read just before: every other line is kept
    // as it stands there), which then holds the file as it is afterwards.
    void UpdateString(Contents& contents, const QString& section, const QString& key, const QString& value) const;

private:
    void Write(Contents& contents, const QString& section, const Entries& entries, bool keepUnchanged,
        FileSystem::Durability durability = FileSystem::Durability::ContentAndName) const;

    QString m_path;
};

} // namespace orvento
