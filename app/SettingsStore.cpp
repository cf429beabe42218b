/*
 * Reads and writes Ayar.ini through an IniFile, keeping at most one pending note in memory. Every
 * load checks that note first, matching section and key without regard to ASCII case, so a value
 * passed to SaveNote reads back before WriteNote puts it on disk. SaveSetting writes straight
 * through and drops a note of the same key, so a stale note cannot later overwrite the newer
 * value. Device fields load from one Contents reading, with built-in defaults, and are saved into
 * the Contents the caller read.
 */
#include "app/SettingsStore.h"

#include "app/ActivityLog.h"
#include "platform/TextRules.h"

#include <QFileInfo>

namespace orvento {

void SettingsStore::SaveSetting(const QString& key, const QString& value, const QString& section) const
{
    m_ini.UpdateString(section, key, value);
    // Only a note of this very key is dropped; a note of any other key keeps waiting.
    if (IsNote(key, section))
        m_note.reset();
}

void SettingsStore::SaveNote(const QString& key, const QString& value, const QString& section) const
{
    // Replaces any earlier note outright, whatever its key: only the latest note waits.
    m_note = Note { section, key, value };
}

void SettingsStore::WriteNote() const
{
    if (!m_note)
        return;
    // Reset only after UpdateString returns; if it throws, the note stays for the next try.
    m_ini.UpdateString(m_note->Section, m_note->Key, m_note->Value, FileSystem::Durability::ContentOnly);
    m_note.reset();
}

bool SettingsStore::IsNote(const QString& key, const QString& section) const
{
    // Matched as the file's keys and sections are: without regard to the case of ASCII letters.
    return m_note && SameAsciiName(m_note->Key, key) && SameAsciiName(m_note->Section, section);
}

QString SettingsStore::LoadSetting(const QString& key, const QString& fallback, const QString& section) const
{
    if (IsNote(key, section))
        return m_note->Value;
    return m_ini.ReadString(section, key, fallback);
}

QString SettingsStore::LoadSetting(
    const IniFile::Contents& contents, const QString& key, const QString& fallback, const QString& section) const
{
    if (IsNote(key, section))
        return m_note->Value;
    return m_ini.ReadString(contents, section, key, fallback);
}

DeviceFields SettingsStore::LoadDeviceFields() const
{
    return LoadDeviceFields(Read());
}

DeviceFields SettingsStore::LoadDeviceFields(const IniFile::Contents& contents) const
{
    const QString section = QString::fromLatin1(DeviceSection);
    DeviceFields fields;
    // A default applies when the key is in neither the note nor the contents.
    fields.eATKodu = LoadSetting(contents, QStringLiteral("eATKodu"), QStringLiteral("AT0000124707"), section);
    fields.cbPort = LoadSetting(contents, QStringLiteral("cbPort"), QStringLiteral("4567"), section);
    fields.eIpAdres = LoadSetting(contents, QStringLiteral("eIpAdres"), QStringLiteral("192.168.1.1"), section);
    return fields;
}

DeviceFields SettingsStore::LoadAtStart(OperatorPort& port) const
{
    const IniFile::Contents contents = Read();
    // The fields still come from the same contents, whether or not a problem was logged.
    if (const QString& problem = contents.Problem(); !problem.isEmpty()) {
        WriteLog(port,
            QStringLiteral("%1 okunamadı (%2); varsayılan ayarlar kullanılıyor.")
                .arg(QFileInfo(m_ini.Path()).fileName(), problem));
    }
    return LoadDeviceFields(contents);
}

void SettingsStore::SaveDeviceFields(const DeviceFields& fields) const
{
    IniFile::Contents contents = Read();
    SaveDeviceFields(fields, contents);
}

void SettingsStore::SaveDeviceFields(const DeviceFields& fields, IniFile::Contents& contents) const
{
    // Every request saves the device fields: rewriting and syncing an unchanged file three times
    // a request cost more than the exchange with the device.
    const QString section = QString::fromLatin1(DeviceSection);
    m_ini.UpdateString(contents, section, QStringLiteral("eATKodu"), fields.eATKodu);
    m_ini.UpdateString(contents, section, QStringLiteral("cbPort"), fields.cbPort);
    m_ini.UpdateString(contents, section, QStringLiteral("eIpAdres"), fields.eIpAdres);
}

} // namespace orvento
