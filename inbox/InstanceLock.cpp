#include "inbox/InstanceLock.h"

#include <QDir>
#include <QTemporaryFile>

namespace orvento {

InstanceLock::InstanceLock(const QString& folder)
    : m_folder(folder)
    , m_file(QDir(folder).filePath(QString::fromLatin1(FileName)))
{
    // The program holds the lock for days: only a holder that is gone makes it stale, never
    // its age.
    m_file.setStaleLockTime(0);
}

InstanceLock::Result InstanceLock::TryAcquire()
{
    if (m_file.isLocked() || m_file.tryLock(0))
        return {};
    // A lock that cannot be taken is another copy's only where a file of ours could be made: a
    // folder that takes none (a lock left there included) is said so, with the system's reason.
    QTemporaryFile probe(QDir(m_folder).filePath(QStringLiteral(".orvento-probe-XXXXXX")));
    if (probe.open())
        return { Outcome::HeldByAnother, {} };
    return { Outcome::FolderRefused, probe.errorString() };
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
