#include "platform/SharedIniFile.h"

#include "platform/IniFile.h"

namespace orvento {

// No system routines to meet here: the back office's files go through our own layer, in UTF-8.

QString SharedIniFile::ReadString(const QString& section, const QString& key, const QString& fallback) const
{
    return IniFile(m_path).ReadString(section, key, fallback);
}

void SharedIniFile::WriteString(const QString& section, const QString& key, const QString& value) const
{
    IniFile(m_path).WriteString(section, key, value);
}

void SharedIniFile::WriteStrings(const QString& section, const Entries& entries) const
{
    IniFile(m_path).WriteStrings(section, entries);
}

} // namespace orvento
