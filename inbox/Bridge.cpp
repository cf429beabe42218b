#include "inbox/Bridge.h"

#include <QDir>

namespace orvento {

Bridge::Bridge(const QString& baseFolder, const Clock* clock)
    : m_ownClock(clock ? nullptr : std::make_unique<SystemClock>())
    , Settings(QDir(baseFolder).filePath(QString::fromLatin1(SettingsStore::FileName)))
    , Link(Settings, nullptr, clock ? *clock : *m_ownClock, baseFolder)
{
}

} // namespace orvento
