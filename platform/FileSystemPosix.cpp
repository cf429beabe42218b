#include "platform/FileSystem.h"

#include "platform/TextRules.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <system_error>

#include <dirent.h>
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

// Gives a lease back when the operation that took it ends, however it ends.
class LeaseRelease {
public:
    LeaseRelease(int fd, Lease lease)
        : m_fd(fd)
        , m_held(lease == Lease::Held)
    {
    }
    LeaseRelease(const LeaseRelease&) = delete;
    LeaseRelease& operator=(const LeaseRelease&) = delete;
    ~LeaseRelease()
    {
        if (m_held)
            ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
    }

private:
    int m_fd;
    bool m_held;
};

bool WriteAll(int fd, const QByteArray& bytes, int& error)
{
    if (FileSystem::FullDiskSimulated() && !bytes.isEmpty()) {
        error = ENOSPC;
        return false;
    }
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

// Of one fixed, short length, whatever the file's own name: a job file whose name takes all the
// room a name may have must still be written back.
QByteArray TempName()
{
    return QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0') + ".tmp";
}

FileSystem::ReadResult Refused(FileSystem::Status state, QString text)
{
    FileSystem::ReadResult result;
    result.State = state;
    result.ErrorText = std::move(text);
    return result;
}

} // namespace

QStringList FileSystem::ListFiles(const QString& folder, QStringList* unreadable)
{
    QStringList files;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return files;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    // A U+FEFF at the start of a name is a character of it, not a byte order mark to drop.
    QStringDecoder decoder(QStringConverter::Utf8,
        QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    // Unsorted: the directory's own order, as the back office sees it.
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // Files, and links to files; folders, pipes, sockets, devices and broken links are not jobs.
        struct stat entryStat { };
        if (entry->d_type != DT_REG
            && (::fstatat(::dirfd(dir), entry->d_name, &entryStat, 0) != 0 || !S_ISREG(entryStat.st_mode)))
            continue;
        if (!IsValidUtf8(name)) {
            if (unreadable)
                unreadable->append(UnreadableName(name));
            continue;
        }
        files.append(prefix + decoder(name));
    }
    ::closedir(dir);
    return files;
}

FileSystem::ReadResult FileSystem::ReadWhole(const QString& path, bool denyWriters, qint64 limit)
{
    using Status = FileSystem::Status;
    // Non-blocking, so that a pipe put in the file's place cannot freeze the window on open.
    const Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        const int error = errno;
        return error == ENOENT ? Refused(Status::Missing, {}) : Refused(Status::Failed, SystemText(error));
    }
    struct stat fileStat { };
    if (::fstat(fd.Get(), &fileStat) != 0)
        return Refused(Status::Failed, SystemText(errno));
    if (!S_ISREG(fileStat.st_mode))
        return Refused(Status::Failed, SystemText(S_ISDIR(fileStat.st_mode) ? EISDIR : EINVAL));
    if (fileStat.st_size > limit)
        return Refused(Status::Failed, FileSystem::TooLargeText());
    Lease lease = Lease::Unavailable;
    if (denyWriters) {
        int error = 0;
        lease = TakeLease(fd.Get(), F_RDLCK, error);
        if (lease == Lease::Conflict)
            return Refused(Status::Busy, FileSystem::BusyText());
        if (lease == Lease::Failed)
            return Refused(Status::Failed, SystemText(error));
    }
    const LeaseRelease release(fd.Get(), lease);

    // Read into place; one byte more than the limit tells a file that grew while we read it.
    FileSystem::ReadResult result;
    result.Bytes.resize(static_cast<qsizetype>(fileStat.st_size) + 1);
    qsizetype size = 0;
    for (;;) {
        if (size == result.Bytes.size()) {
            if (size > limit)
                return Refused(Status::Failed, FileSystem::TooLargeText());
            result.Bytes.resize(std::min<qsizetype>(size * 2, limit + 1));
        }
        const ssize_t n = ::read(fd.Get(), result.Bytes.data() + size, static_cast<size_t>(result.Bytes.size() - size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Refused(Status::Failed, SystemText(errno));
        if (n == 0)
            break;
        size += n;
    }
    if (size > limit)
        return Refused(Status::Failed, FileSystem::TooLargeText());
    result.Bytes.truncate(size);
    return result;
}

namespace {

FileSystem::WriteResult WriteFailure(FileSystem::Status state, int error)
{
    return { state, SystemText(error) };
}

// Our temporary files beside one file: the hidden folder, made when first needed and left in
// place (making and removing it with every write cost two changes of the folder, each one more
// notice to whoever watches it), and the one temporary name we gave a file there.
class TempPlace {
public:
    explicit TempPlace(int dir)
        : m_dir(dir)
    {
    }
    TempPlace(const TempPlace&) = delete;
    TempPlace& operator=(const TempPlace&) = delete;
    ~TempPlace()
    {
        if (!m_name.isEmpty())
            ::unlinkat(m_folder.Get(), m_name.constData(), 0);
    }

    // Opens the folder, making it when needed; false with errno set when the folder cannot be had.
    bool Open()
    {
        // Somebody may remove the folder between our making and opening it.
        for (int attempt = 0; attempt < 8; ++attempt) {
            // Never through a link: the file must be renamed within one file system, and
            // nowhere else.
            m_folder.Reset(
                ::openat(m_dir, FileSystem::TempFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (m_folder.Valid() || errno != ENOENT)
                return m_folder.Valid();
            if (::mkdirat(m_dir, FileSystem::TempFolderName, 0777) != 0 && errno != EEXIST)
                return false;
        }
        return false;
    }

    int Folder() const { return m_folder.Get(); }
    const QByteArray& Name() const { return m_name; }
    void SetName(QByteArray name) { m_name = std::move(name); }
    // The file has taken its place under its real name; nothing of ours is left to remove.
    void Renamed() { m_name.clear(); }

private:
    int m_dir;
    Descriptor m_folder;
    QByteArray m_name;
};

} // namespace

FileSystem::WriteResult FileSystem::ReplaceWhole(
    const QString& path, const QByteArray& bytes, bool exclusive, Durability durability)
{
    using Status = FileSystem::Status;
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray base = QFile::encodeName(info.fileName());

    // Hold the existing file (against every other opener, when exclusive) until the new content
    // has replaced it. Non-blocking, so that a pipe in its place cannot freeze the window.
    const Descriptor old(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!old.Valid() && errno != ENOENT)
        return WriteFailure(Status::Failed, errno);
    Lease lease = Lease::Unavailable;
    struct stat oldStat { };
    if (old.Valid()) {
        if (::fstat(old.Get(), &oldStat) != 0)
            return WriteFailure(Status::Failed, errno);
        if (!S_ISREG(oldStat.st_mode))
            return WriteFailure(Status::Failed, S_ISDIR(oldStat.st_mode) ? EISDIR : EINVAL);
        // Checked on the mode itself: the administrator may write anything, yet a file somebody
        // made read-only is meant to stay as it is.
        if ((oldStat.st_mode & 0222) == 0)
            return WriteFailure(Status::Failed, EACCES);
        if (exclusive) {
            int error = 0;
            lease = TakeLease(old.Get(), F_WRLCK, error);
            if (lease == Lease::Conflict)
                return { Status::Busy, FileSystem::BusyText() };
            if (lease == Lease::Failed)
                return WriteFailure(Status::Failed, error);
        }
    }
    const LeaseRelease release(old.Get(), lease);

    const Descriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid())
        return WriteFailure(Status::FolderRefused, errno);
    TempPlace temp(dir.Get());
    if (!temp.Open())
        return WriteFailure(Status::FolderRefused, errno);

    // An unnamed file gets a name only once it is complete and on disk.
    Descriptor file(::openat(temp.Folder(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    const bool unnamed = file.Valid();
    if (!unnamed) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return WriteFailure(Status::FolderRefused, errno);
        for (int attempt = 0; attempt < 16 && !file.Valid(); ++attempt) {
            const QByteArray name = TempName();
            file.Reset(::openat(temp.Folder(), name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
            if (file.Valid())
                temp.SetName(name);
            else if (errno != EEXIST)
                return WriteFailure(Status::FolderRefused, errno);
        }
        if (!file.Valid())
            return WriteFailure(Status::FolderRefused, EEXIST);
    }

    // Every byte must reach the file before it may replace the old one: a full disk fails here.
    int error = 0;
    if (!WriteAll(file.Get(), bytes, error))
        return WriteFailure(Status::Failed, error);
    if (old.Valid() && ::fchmod(file.Get(), oldStat.st_mode & 07777) != 0)
        return WriteFailure(Status::Failed, errno);
    if (::fsync(file.Get()) != 0)
        return WriteFailure(Status::Failed, errno);

    if (unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.Get());
        for (int attempt = 0; attempt < 16 && temp.Name().isEmpty(); ++attempt) {
            const QByteArray name = TempName();
            if (::linkat(AT_FDCWD, self.constData(), temp.Folder(), name.constData(), AT_SYMLINK_FOLLOW) == 0)
                temp.SetName(name);
            else if (errno != EEXIST)
                return WriteFailure(Status::FolderRefused, errno);
        }
        if (temp.Name().isEmpty())
            return WriteFailure(Status::FolderRefused, EEXIST);
    }
    if (::renameat(temp.Folder(), temp.Name().constData(), dir.Get(), base.constData()) != 0)
        return WriteFailure(Status::FolderRefused, errno);
    temp.Renamed();
    // The rename itself must reach the disk too, or a power cut could bring the old file back.
    if (durability == Durability::ContentAndName)
        ::fsync(dir.Get());
    return {};
}

FileSystem::WriteResult FileSystem::Move(const QString& file, const QString& folder, Durability durability)
{
    const QByteArray source = QFile::encodeName(file);
    const QByteArray target = QFile::encodeName(folder + QLatin1Char('/') + QFileInfo(file).fileName());
    const auto failed = [](int error) { return WriteResult { Status::Failed, SystemText(error) }; };
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return failed(errno);
        // The file system cannot rename without replacing: a hard link also fails when the name
        // is taken, so exactly one of two competing moves can win.
        if (::link(source.constData(), target.constData()) != 0)
            return failed(errno);
        if (::unlink(source.constData()) != 0) {
            const int error = errno;
            ::unlink(target.constData());
            return failed(error);
        }
    }
    if (durability == Durability::ContentAndName) {
        // Both names must reach the disk: the new one, and the old one gone, or a power cut could
        // bring the job back into the inbox beside its filed copy.
        for (const QString& dirPath : { folder, QFileInfo(file).absolutePath() }) {
            const Descriptor dir(::open(QFile::encodeName(dirPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (dir.Valid())
                ::fsync(dir.Get());
        }
    }
    return {};
}

std::optional<QByteArray> FileSystem::Identity(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return QByteArray::number(static_cast<qulonglong>(info.st_dev)) + ':'
        + QByteArray::number(static_cast<qulonglong>(info.st_ino));
}

} // namespace orvento
