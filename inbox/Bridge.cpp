/*
 * Builds the bridge's core in dependency order and saves the settings note when it is destroyed.
 */
#include "inbox/Bridge.h"

#include "inbox/DeviceOperations.h"
#include "platform/Error.h"

#include <QDir>

namespace orvento {

// Members are built in declaration order, so the owned clock and operations exist before Link and
// Poller refer to them.
Bridge::Bridge(const QString& baseFolder, const Clock* clock, std::unique_ptr<JobOperations> operations)
    : m_ownClock(clock ? nullptr : std::make_unique<SystemClock>())
    , m_operations(operations ? std::move(operations) : std::make_unique<DeviceOperations>())
    , Settings(QDir(baseFolder).filePath(QString::fromLatin1(SettingsStore::FileName)))
    , Link(Settings, nullptr, clock ? *clock : *m_ownClock, baseFolder)
    , LogFile(baseFolder, Link.GetClock(), Settings)
    , Poller(Link, *m_operations)
{
    LogFile.Start(Settings.LoadDeviceFields());
    // Routes the link through the file-logging operator even without a window, so log entries
    // still reach the file.
    SetOperator(nullptr);
}

Bridge::~Bridge()
{
    // Swallowing here keeps an exception from leaving the destructor.
    try {
        Settings.WriteNote();
    } catch (const Error&) {
        // Nobody is left to tell; a note is worth no more than the file's last number.
    }
}

void Bridge::SetOperator(OperatorPort* window)
{
    m_logOperator.SetWindow(window);
    Link.SetOperator(&m_logOperator);
}

} // namespace orvento
