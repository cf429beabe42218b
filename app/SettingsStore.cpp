#include "app/SettingsStore.h"

#include "app/ActivityLog.h"

#include <QFileInfo>

namespace orvento {

void SettingsStore::SaveSetting(const QString& key, const QString& value, const QString& section) const
{
    m_ini.UpdateString(section, key, value);
}

void SettingsStore::SaveNote(const QString& key, const QString& value, const QString& section) const
{
    m_ini.UpdateString(section, key, value, FileSystem::Durability::ContentOnly);
}

QString SettingsStore::LoadSetting(const QString& key, const QString& fallback, const QString& section) const
{
    return m_ini.ReadString(section, key, fallback);
}

QString SettingsStore::LoadSetting(
    const IniFile::Contents& contents, const QString& key, const QString& fallback, const QString& section) const
{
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
    fields.eATKodu = LoadSetting(contents, QStringLiteral("eATKodu"), QStringLiteral("AT0000124707"), section);
    fields.cbPort = LoadSetting(contents, QStringLiteral("cbPort"), QStringLiteral("4567"), section);
    fields.eIpAdres = LoadSetting(contents, QStringLiteral("eIpAdres"), QStringLiteral("192.168.1.1"), section);
    return fields;
}

DeviceFields SettingsStore::LoadAtStart(OperatorPort& port) const
{
    const IniFile::Contents contents = Read();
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
