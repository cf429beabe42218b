/*
 * Runs the receipt service without a window: it takes the folder's instance lock, builds the
 * bridge, the service in Alone mode and the local-socket server for windows, then runs the Qt
 * event loop until the service's Finished signal quits it. Stop signals lead to Shutdown, and a
 * one-minute timer drives the log's new-day check. Failures before the loop write a Turkish
 * message to err and return 1; a normal end returns 0. ServedByService reads the folder's settings
 * file to tell whether the folder is meant to be served this way.
 */
#include "service/ServiceAlone.h"

#include "app/ActivityLog.h"
#include "inbox/Bridge.h"
#include "inbox/InstanceLock.h"
#include "platform/StopSignals.h"
#include "service/ReceiptService.h"
#include "service/ServiceServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

namespace orvento {

int RunServiceAlone(const QString& folder, QTextStream& err)
{
    // The lock lives until the function returns, so it is held through the whole event loop.
    InstanceLock lock(folder);
    const InstanceLock::Result locked = lock.TryAcquire();
    if (locked.State == InstanceLock::Outcome::FolderRefused) {
        err << QStringLiteral("Orvento Connection %1 klasörüne yazamıyor (%2).")
                   .arg(QDir::toNativeSeparators(QDir(folder).absolutePath()), locked.ErrorText)
            << Qt::endl;
        return 1;
    }
    // Any outcome other than Acquired or FolderRefused is reported as another instance already
    // running here.
    if (locked.State != InstanceLock::Outcome::Acquired) {
        err << QStringLiteral("Orvento Connection bu klasörde zaten çalışıyor.") << Qt::endl;
        return 1;
    }
    // The order matters: the service takes the bridge and the server takes the service.
    // Destruction runs in reverse, so the server goes first.
    Bridge bridge(folder);
    ReceiptService service(bridge, ReceiptService::Mode::Alone);
    ServiceServer server(folder, &service);
    // Returning here skips Start, so the service never ticks.
    if (!server.Listen()) {
        err << QStringLiteral("Pencereler için yerel bağlantı açılamadı: %1: %2").arg(server.Name(), server.ErrorText())
            << Qt::endl;
        return 1;
    }
    // The connection is queued, so quit runs only after the code emitting Finished has returned.
    QObject::connect(&service, &ReceiptService::Finished, QCoreApplication::instance(), &QCoreApplication::quit,
        Qt::QueuedConnection);
    const StopSignals stop([&service, &bridge] {
        // Only the first stop signal is logged; Shutdown ignores repeats by itself.
        if (!service.ShuttingDown())
            WriteLog(bridge.Link.Port(), QStringLiteral("Otomatik fiş servisi kapatılıyor."));
        service.Shutdown();
    });
    // Old log files go at midnight even when the night brings no entry.
    QTimer newDay;
    QObject::connect(&newDay, &QTimer::timeout, [&bridge] { bridge.LogFile.NewDayCheck(); });
    newDay.start(60 * 1000);
    // Start runs after every connection is made, so the first status and log lines reach the
    // listeners.
    service.Start();
    QCoreApplication::exec();
    // As a window's program does: support reads when the bridge was down and what it left behind.
    WriteLog(bridge.Link.Port(),
        QStringLiteral("Orvento Connection kapatıldı; tavro klasöründe %1 iş bekliyor.").arg(service.CountWaitingJobs()));
    return 0;
}

bool ServedByService(const QString& folder)
{
    const SettingsStore settings(QDir(folder).filePath(QString::fromLatin1(SettingsStore::FileName)));
    try {
        // The Mod setting counts only when, trimmed and lower-cased, it reads "hizmet"; any other
        // value means the folder is not served by the service.
        return settings.LoadSetting(QStringLiteral("Mod"), {}, QStringLiteral("Servis")).trimmed().toLower()
            == QLatin1String("hizmet");
    } catch (...) {
        return false; // an Ayar.ini that cannot be read names no service
    }
}

} // namespace orvento
