#pragma once

#include "app/DailyLogFile.h"
#include "app/FileLoggingOperator.h"
#include "app/SettingsStore.h"
#include "device/DeviceLink.h"
#include "inbox/InboxPoller.h"
#include "inbox/JobOperations.h"
#include "platform/Clock.h"

#include <QString>

#include <memory>

namespace orvento {

// The bridge's core state, owned by main.cpp and handed to the window: the settings store, the
// device link, the day's log file and the automatic receipt service over the executable's folder. It
// runs without a window (tests, start-up).
class Bridge {
public:
    // `baseFolder` is the executable's folder (Ayar.ini, birim.ini, odeme.ini and tavro live
    // there). Without a clock the system clock is used; without operations the poller sends its
    // jobs to the device.
    explicit Bridge(
        const QString& baseFolder, const Clock* clock = nullptr, std::unique_ptr<JobOperations> operations = nullptr);
    // Writes Ayar.ini's waiting note (the last invoice number), if the service left one.
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Attaches the window (null detaches it). The core reaches it through the day's log file, so
    // every entry the view shows is kept on disk too.
    void SetOperator(OperatorPort* window);

private:
    std::unique_ptr<Clock> m_ownClock;
    std::unique_ptr<JobOperations> m_operations;

public:
    SettingsStore Settings;
    DeviceLink Link;
    DailyLogFile LogFile;
    InboxPoller Poller;

private:
    FileLoggingOperator m_logOperator { LogFile };
};

} // namespace orvento
