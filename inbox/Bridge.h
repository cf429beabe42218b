#pragma once

#include "app/DailyLogFile.h"
#include "app/FileLoggingOperator.h"
#include "app/SettingsStore.h"
#include "device/DeviceLink.h"
#include "platform/Clock.h"

#include <QString>

#include <memory>

namespace orvento {

// The bridge's core state, owned by main.cpp and handed to the window: the settings store, the
// device link and the day's log file over the executable's folder. It runs without a window (tests, start-up).
class Bridge {
public:
    // `baseFolder` is the executable's folder (Ayar.ini, birim.ini, odeme.ini and tavro live
    // there). Without a clock the system clock is used.
    explicit Bridge(const QString& baseFolder, const Clock* clock = nullptr);
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Attaches the window (null detaches it). The core reaches it through the day's log file, so
    // every entry the view shows is kept on disk too.
    void SetOperator(OperatorPort* window);

private:
    std::unique_ptr<Clock> m_ownClock;

public:
    SettingsStore Settings;
    DeviceLink Link;
    DailyLogFile LogFile;

private:
    FileLoggingOperator m_logOperator { LogFile };
};

} // namespace orvento
