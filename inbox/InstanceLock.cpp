#include "inbox/InstanceLock.h"

#include <QDir>

namespace orvento {

InstanceLock::InstanceLock(const QString& folder)
    : m_file(QDir(folder).filePath(QString::fromLatin1(FileName)))
{
    // The program holds the lock for days: only a holder that is gone makes it stale, never
    // its age.
    m_file.setStaleLockTime(0);
}

bool InstanceLock::TryAcquire()
{
    return m_file.isLocked() || m_file.tryLock(0);
}

std::optional<qint64> InstanceLock::Holder(const QString& folder)
{
    QLockFile file(QDir(folder).filePath(QString::fromLatin1(FileName)));
    qint64 pid = 0;
    QString host;
    QString application;
    if (!file.getLockInfo(&pid, &host, &application) || pid <= 0)
        return std::nullopt;
    return pid;
}

} // namespace orvento
