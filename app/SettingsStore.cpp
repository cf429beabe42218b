#include "app/SettingsStore.h"

#include "app/ActivityLog.h"

#include <QFileInfo>

namespace orvento {

void SettingsStore::SaveSetting(const QString& key, const QString& value, const QString& section) const
{
    // Every request saves the device fields: rewriting and syncing an unchanged file three times
    // a request cost more than the exchange with the device.
    m_ini.UpdateString(section, key, value);
}

QString SettingsStore::LoadSetting(const QString& key, const QString& fallback, const QString& section) const
{
    return m_ini.ReadString(section, key, fallback);
}

DeviceFields SettingsStore::LoadDeviceFields() const
{
    const QString section = QString::fromLatin1(DeviceSection);
    DeviceFields fields;
    fields.eATKodu = LoadSetting(QStringLiteral("eATKodu"), QStringLiteral("AT0000124707"), section);
    fields.cbPort = LoadSetting(QStringLiteral("cbPort"), QStringLiteral("4567"), section);
    fields.eIpAdres = LoadSetting(QStringLiteral("eIpAdres"), QStringLiteral("192.168.1.1"), section);
    return fields;
}

DeviceFields SettingsStore::LoadAtStart(OperatorPort& port) const
{
    if (const QString problem = m_ini.ReadProblem(); !problem.isEmpty()) {
        WriteLog(port,
            QStringLiteral("%1 okunamadı (%2); varsayılan ayarlar kullanılıyor.")
                .arg(QFileInfo(m_ini.Path()).fileName(), problem));
    }
    return LoadDeviceFields();
}

void SettingsStore::SaveDeviceFields(const DeviceFields& fields) const
{
    const QString section = QString::fromLatin1(DeviceSection);
    SaveSetting(QStringLiteral("eATKodu"), fields.eATKodu, section);
    SaveSetting(QStringLiteral("cbPort"), fields.cbPort, section);
    SaveSetting(QStringLiteral("eIpAdres"), fields.eIpAdres, section);
}

} // namespace orvento
