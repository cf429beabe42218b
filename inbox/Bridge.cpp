#include "inbox/Bridge.h"

#include <QDir>

namespace orvento {

Bridge::Bridge(const QString& baseFolder, const Clock* clock)
    : m_ownClock(clock ? nullptr : std::make_unique<SystemClock>())
    , Settings(QDir(baseFolder).filePath(QString::fromLatin1(SettingsStore::FileName)))
    , Link(Settings, nullptr, clock ? *clock : *m_ownClock, baseFolder)
    , LogFile(baseFolder, Link.GetClock(), Settings)
{
    LogFile.Start(Settings.LoadDeviceFields());
    SetOperator(nullptr);
}

void Bridge::SetOperator(OperatorPort* window)
{
    m_logOperator.SetWindow(window);
    Link.SetOperator(&m_logOperator);
}

} // namespace orvento
