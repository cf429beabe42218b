#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace orvento {

// An INI file we share with the back office: birim.ini, which it writes and we read, and
// odeme.ini, which we write and it reads. On Windows both sides go through the system's own
// private-profile routines, so both meet the same rules and the same code page: a new file is
// written in the system's ANSI code page (Windows 1254 on a Turkish system, which holds every
// Turkish letter; a letter the code page lacks becomes the system's nearest or "?"), and a file
// that starts with a UTF-16 byte order mark is read and written in UTF-16. Elsewhere it is our
// own IniFile layer, in UTF-8.
class SharedIniFile {
public:
    static constexpr int MaxValueLength = 2047;

    explicit SharedIniFile(QString path)
        : m_path(std::move(path))
    {
    }

    const QString& Path() const { return m_path; }

    // The stored value, or `fallback` when the file, the section or the key is missing or the
    // file cannot be read. Section and key names match regardless of ASCII letter case; a value
    // in a matching pair of quotes is returned without them; at most 2047 characters.
    QString ReadString(const QString& section, const QString& key, const QString& fallback) const;

    // Writes `key=value` into `section`, creating the file and the section when needed. Throws
    // Error("Unable to write to <file>") with one cause line for the log when it cannot be
    // written: a section name, key or value holding CR, LF or NUL, a file or folder that refuses
    // it, a full disk.
    void WriteString(const QString& section, const QString& key, const QString& value) const;
    // The same for many keys of one section, in one write of the file: the keys in this order,
    // each replacing the first line of its key or added after the section's last one.
    using Entries = std::vector<std::pair<QString, QString>>;
    void WriteStrings(const QString& section, const Entries& entries) const;

private:
    QString m_path;
};

} // namespace orvento
