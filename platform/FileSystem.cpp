#include "platform/FileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvento {
namespace {

QString SystemText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

// Closes a descriptor when the operation that opened it ends, however it ends.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    void Reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Linux has no sharing modes; a lease stands in for them. A read lease is refused while any
// process has the file open for writing, a write lease while it is open at all, which is what
// "share read, deny write" and "deny all" meant to the back office.
enum class Lease { Held, Unavailable, Conflict, Failed };

Lease TakeLease(int fd, int type, int& error)
{
    // When another program opens the file while we hold the lease, the kernel tells us with a
    // signal whose default action ends the process. SIGURG is ignored by default, and we hold
    // the lease only for one read or one rename, so the other program merely waits that long.
    if (::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, type) == 0)
        return Lease::Held;
    error = errno;
    switch (error) {
    case EAGAIN:
        return Lease::Conflict;
    case EINVAL: // the file system has no leases
    case ENOSYS:
    case EOPNOTSUPP:
    case EACCES: // not our file and no right to lease it: read and write as plain files do
    case EPERM:
        return Lease::Unavailable;
    default:
        return Lease::Failed;
    }
}

void ReleaseLease(int fd)
{
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
}

bool WriteAll(int fd, const QByteArray& bytes, int& error)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

QByteArray TempName(const QByteArray& base)
{
    return "." + base + "." + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
}

} // namespace

QString FileSystem::BusyText()
{
    return QStringLiteral("The process cannot access the file because it is being used by another process");
}

QStringList FileSystem::ListFiles(const QString& folder)
{
    QStringList files;
    // Unsorted: the directory's own order, as the back office sees it.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

bool FileSystem::MakePath(const QString& folder)
{
    return QDir().mkpath(folder);
}

bool FileSystem::MoveWithoutReplace(const QString& file, const QString& folder)
{
    const QByteArray source = QFile::encodeName(file);
    const QByteArray target = QFile::encodeName(folder + QLatin1Char('/') + QFileInfo(file).fileName());
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // The file system cannot rename without replacing: a hard link also fails when the name
    // is taken, so exactly one of two competing moves can win.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    if (::unlink(source.constData()) != 0) {
        ::unlink(target.constData());
        return false;
    }
    return true;
}

FileSystem::ReadResult FileSystem::ReadShared(const QString& path)
{
    ReadResult result;
    // Non-blocking, so that a pipe put in a job file's place cannot freeze the window on open.
    const Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        const int error = errno;
        result.State = error == ENOENT ? Status::Missing : Status::Failed;
        if (error != ENOENT)
            result.ErrorText = SystemText(error);
        return result;
    }
    struct stat fileStat { };
    if (::fstat(fd.Get(), &fileStat) != 0 || !S_ISREG(fileStat.st_mode)) {
        result.State = Status::Failed;
        result.ErrorText = SystemText(S_ISDIR(fileStat.st_mode) ? EISDIR : EINVAL);
        return result;
    }
    int error = 0;
    const Lease lease = TakeLease(fd.Get(), F_RDLCK, error);
    if (lease == Lease::Conflict || lease == Lease::Failed) {
        result.State = lease == Lease::Conflict ? Status::Busy : Status::Failed;
        result.ErrorText = lease == Lease::Conflict ? BusyText() : SystemText(error);
        return result;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.State = Status::Failed;
            result.ErrorText = SystemText(errno);
            result.Bytes.clear();
            break;
        }
        if (n == 0)
            break;
        result.Bytes.append(buffer, n);
    }
    if (lease == Lease::Held)
        ReleaseLease(fd.Get());
    return result;
}

FileSystem::WriteResult FileSystem::ReplaceExclusive(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray base = QFile::encodeName(info.fileName());
    auto failure = [](int error) { return WriteResult { Status::Failed, SystemText(error) }; };

    // Hold the existing file against every other opener until the new content has replaced it.
    const Descriptor old(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!old.Valid() && errno != ENOENT)
        return failure(errno);
    Lease lease = Lease::Unavailable;
    struct stat oldStat { };
    if (old.Valid()) {
        int error = 0;
        lease = TakeLease(old.Get(), F_WRLCK, error);
        if (lease == Lease::Conflict)
            return { Status::Busy, BusyText() };
        if (lease == Lease::Failed)
            return failure(error);
        if (::fstat(old.Get(), &oldStat) != 0)
            return failure(errno);
    }
    struct LeaseGuard {
        int Fd;
        bool Held;
        ~LeaseGuard()
        {
            if (Held)
                ReleaseLease(Fd);
        }
    } leaseGuard { old.Get(), lease == Lease::Held };

    const Descriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid())
        return failure(errno);

    // An unnamed file gets a name only once it is complete and on disk: the poller takes every
    // file in the inbox as a job, so a torn temporary file must never be visible there.
    Descriptor temp(::openat(dir.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    const bool unnamed = temp.Valid();
    QByteArray tempName;
    if (!unnamed) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return failure(errno);
        for (int attempt = 0; attempt < 16 && !temp.Valid(); ++attempt) {
            tempName = TempName(base);
            temp.Reset(::openat(dir.Get(), tempName.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
            if (!temp.Valid() && errno != EEXIST)
                return failure(errno);
        }
        if (!temp.Valid())
            return failure(EEXIST);
    }
    auto discard = [&](int error) {
        if (!tempName.isEmpty())
            ::unlinkat(dir.Get(), tempName.constData(), 0);
        return failure(error);
    };

    int error = 0;
    if (!WriteAll(temp.Get(), bytes, error))
        return discard(error);
    if (old.Valid() && ::fchmod(temp.Get(), oldStat.st_mode & 07777) != 0)
        return discard(errno);
    if (::fsync(temp.Get()) != 0)
        return discard(errno);

    if (unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(temp.Get());
        for (int attempt = 0; attempt < 16; ++attempt) {
            tempName = TempName(base);
            if (::linkat(AT_FDCWD, self.constData(), dir.Get(), tempName.constData(), AT_SYMLINK_FOLLOW) == 0)
                break;
            const int linkError = errno;
            tempName.clear();
            if (linkError != EEXIST)
                return failure(linkError);
        }
        if (tempName.isEmpty())
            return failure(EEXIST);
    }
    if (::renameat(dir.Get(), tempName.constData(), dir.Get(), base.constData()) != 0)
        return discard(errno);
    // The rename itself must reach the disk too, or a power cut could bring the old file back.
    ::fsync(dir.Get());
    return {};
}

} // namespace orvento
