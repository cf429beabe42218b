#pragma once

#include "app/SettingsStore.h"
#include "service/ServiceStatus.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace orvento {

// Durum.ini beside the program: what the back office reads to tell the till whether the receipt
// service runs, and if not, why. UTF-16LE with a byte order mark and CR LF line ends, which the
// ANSI and the wide private-profile routines of Windows both read; replaced whole, never torn.
class StatusFile {
public:
    static constexpr auto FileName = "Durum.ini";
    // A reader takes a Guncelleme older than this as no service running.
    static constexpr int StaleAfterSeconds = 2 * 60;

    explicit StatusFile(const QString& baseFolder);

    // The file's bytes for this status. `running`: the service is switched on and the program runs.
    static QByteArray Contents(
        const ServiceStatus& status, bool running, const DeviceFields& device, const QDateTime& now);

    // Replaces the file; false when it could not be replaced now (a reader holds it open, say).
    bool Write(const ServiceStatus& status, bool running, const DeviceFields& device, const QDateTime& now);

    QString Path() const { return m_path; }

private:
    QString m_path;
};

} // namespace orvento
