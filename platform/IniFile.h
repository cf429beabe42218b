#pragma once

#include <QString>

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

    // The stored value, or `fallback` when the file, the section or the key is missing. A value
    // wrapped in a matching pair of quotes is returned without them; at most 2047 characters.
    QString ReadString(const QString& section, const QString& key, const QString& fallback) const;

    // Writes `key=value` into `section`, creating the file and the section when needed. The file
    // is replaced atomically, so a crash never leaves it truncated. Returns false when the file
    // cannot be written (a folder in its place, no write permission, a full disk).
    bool WriteString(const QString& section, const QString& key, const QString& value) const;

private:
    QString m_path;
};

} // namespace orvento
