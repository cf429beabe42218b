#include "platform/FileSystem.h"

#include "platform/WindowsApi.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace orvento {
namespace {

using Status = FileSystem::Status;

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Another program holds the file in a way that keeps us out: it is still writing it, or
// wants it to itself.
bool IsHeld(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

FileSystem::ReadResult Refused(Status state, QString text)
{
    FileSystem::ReadResult result;
    result.State = state;
    result.ErrorText = std::move(text);
    return result;
}

FileSystem::ReadResult OpenFailure(DWORD error)
{
    if (IsMissing(error))
        return Refused(Status::Missing, {});
    if (error == ERROR_SHARING_VIOLATION)
        return Refused(Status::Busy, FileSystem::BusyText());
    return Refused(IsHeld(error) ? Status::Busy : Status::Failed, WindowsErrorText(error));
}

} // namespace

QStringList FileSystem::ListFiles(const QString& folder, QStringList* unreadable)
{
    // Names are UTF-16 here, and every one of them, a lone surrogate included, goes back to the
    // system unchanged: none is unreadable.
    (void)unreadable;
    QStringList files;
    // Unsorted: the directory's own order, as the back office sees it.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

FileSystem::ReadResult FileSystem::ReadWhole(const QString& path, bool denyWriters, qint64 limit)
{
    // Sharing read only: while another program has the job file open for writing, the system
    // refuses us, and while we read, nobody can start writing it.
    const WinHandle file(CreateFileW(NativePath(path).c_str(), GENERIC_READ, denyWriters ? FILE_SHARE_READ : ShareAll,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid())
        return OpenFailure(GetLastError()); // a folder gives "access denied"
    // A device name such as CON or COM1 opens the device, wherever the folder says it is.
    if (GetFileType(file.Get()) != FILE_TYPE_DISK)
        return Refused(Status::Failed, WindowsErrorText(ERROR_INVALID_PARAMETER));
    LARGE_INTEGER fileSize {};
    if (!GetFileSizeEx(file.Get(), &fileSize))
        return Refused(Status::Failed, WindowsErrorText(GetLastError()));
    if (fileSize.QuadPart > limit)
        return Refused(Status::Failed, FileSystem::TooLargeText());

    // Read into place; one byte more than the limit tells a file that grew while we read it.
    FileSystem::ReadResult result;
    result.Bytes.resize(static_cast<qsizetype>(fileSize.QuadPart) + 1);
    qsizetype size = 0;
    for (;;) {
        if (size == result.Bytes.size()) {
            if (size > limit)
                return Refused(Status::Failed, FileSystem::TooLargeText());
            result.Bytes.resize(std::min<qsizetype>(size * 2, limit + 1));
        }
        DWORD n = 0;
        if (!::ReadFile(
                file.Get(), result.Bytes.data() + size, static_cast<DWORD>(result.Bytes.size() - size), &n, nullptr)) {
            const DWORD error = GetLastError();
            return Refused(IsHeld(error) ? Status::Busy : Status::Failed, WindowsErrorText(error));
        }
        if (n == 0)
            break;
        size += static_cast<qsizetype>(n);
    }
    if (size > limit)
        return Refused(Status::Failed, FileSystem::TooLargeText());
    result.Bytes.truncate(size);
    return result;
}

namespace {

FileSystem::WriteResult WriteFailure(Status state, DWORD error)
{
    if (error == ERROR_SHARING_VIOLATION)
        return { Status::Busy, FileSystem::BusyText() };
    return { state, WindowsErrorText(error) };
}

bool WriteAll(HANDLE file, const QByteArray& bytes)
{
    if (FileSystem::FullDiskSimulated() && !bytes.isEmpty()) {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(left, 1 << 20));
        if (!WriteFile(file, data, chunk, &n, nullptr))
            return false;
        data += n;
        left -= n;
    }
    return true;
}

// Our temporary files beside one file: the hidden folder, made when first needed and left in
// place (making and removing it with every write cost two changes of the folder, each one more
// notice to whoever watches it), and the one temporary name we gave a file there.
class TempPlace {
public:
    explicit TempPlace(const QString& folder)
        : m_folder(NativePath(folder + QLatin1Char('/') + QLatin1String(FileSystem::TempFolderName)))
    {
    }
    TempPlace(const TempPlace&) = delete;
    TempPlace& operator=(const TempPlace&) = delete;
    ~TempPlace()
    {
        if (!m_name.empty())
            DeleteFileW(m_name.c_str());
    }

    // Opens the folder, making it when needed; the system's error code when it cannot be had.
    DWORD Open()
    {
        // Somebody may remove the folder between our making and opening it.
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (!CreateDirectoryW(m_folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                return GetLastError();
            // Held open without sharing deletion, so that nobody can put a link in its place
            // while our file is in it: the file must stay within the folder's own volume.
            m_held.Reset(CreateFileW(m_folder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            if (!m_held.Valid()) {
                if (IsMissing(GetLastError()))
                    continue;
                return GetLastError();
            }
            BY_HANDLE_FILE_INFORMATION info {};
            if (!GetFileInformationByHandle(m_held.Get(), &info))
                return GetLastError();
            if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                m_held.Close();
                return ERROR_DIRECTORY;
            }
            // Hidden, like a name beginning with a dot elsewhere.
            if (!(info.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
                SetFileAttributesW(
                    m_folder.c_str(), (info.dwFileAttributes & ~FILE_ATTRIBUTE_DIRECTORY) | FILE_ATTRIBUTE_HIDDEN);
            return ERROR_SUCCESS;
        }
        return ERROR_PATH_NOT_FOUND;
    }

    // Creates a new file of ours for writing, under a name nobody uses; the error code on failure.
    // The name has one fixed, short length, whatever the file's own: a job file whose name takes
    // all the room a name may have must still be written back.
    DWORD Create(DWORD attributes, WinHandle& file)
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const std::wstring name = m_folder + L'\\'
                + QString::number(QRandomGenerator::global()->generate64(), 16)
                      .rightJustified(16, u'0')
                      .toStdWString()
                + L".tmp";
            file.Reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr));
            if (file.Valid()) {
                m_name = name;
                return ERROR_SUCCESS;
            }
            if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
                return GetLastError();
        }
        return ERROR_FILE_EXISTS;
    }

    const std::wstring& Name() const { return m_name; }
    // The file has taken its place under its real name; nothing of ours is left to remove.
    void Renamed() { m_name.clear(); }

private:
    std::wstring m_folder;
    WinHandle m_held;
    std::wstring m_name;
};

// True while another program has the file open in a way that keeps others out: for reading or
// writing, or without sharing its deletion.
bool HeldByAnother(const std::wstring& path)
{
    const WinHandle file(
        CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return !file.Valid() && GetLastError() == ERROR_SHARING_VIOLATION;
}

} // namespace

FileSystem::WriteResult FileSystem::ReplaceWhole(
    const QString& path, const QByteArray& bytes, bool exclusive, Durability durability)
{
    const QFileInfo info(path);
    const std::wstring target = NativePath(info.absoluteFilePath());

    DWORD oldAttributes = 0; // of the file in place: a link is looked at, not followed
    {
        // Exclusive: shared with nobody, so the system refuses us while any program has the file
        // open. Let go at once: a program that opens it after this keeps the move below from
        // taking the name, so the job file stays as it was and the save is tried again.
        const WinHandle file(CreateFileW(target.c_str(), exclusive ? GENERIC_READ : FILE_READ_ATTRIBUTES,
            exclusive ? 0 : ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (file.Valid()) {
            BY_HANDLE_FILE_INFORMATION fileInfo {};
            if (!GetFileInformationByHandle(file.Get(), &fileInfo))
                return WriteFailure(Status::Failed, GetLastError());
            if (GetFileType(file.Get()) != FILE_TYPE_DISK)
                return WriteFailure(Status::Failed, ERROR_INVALID_PARAMETER);
            // A file somebody made read-only is meant to stay as it is, even to the administrator.
            if (fileInfo.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                return WriteFailure(Status::Failed, ERROR_ACCESS_DENIED);
            oldAttributes = fileInfo.dwFileAttributes;
        } else if (!IsMissing(GetLastError())) {
            return WriteFailure(Status::Failed, GetLastError()); // a folder gives "access denied"
        }
    }

    TempPlace temp(info.absolutePath());
    if (const DWORD error = temp.Open(); error != ERROR_SUCCESS)
        return WriteFailure(Status::FolderRefused, error);
    // The attributes the old file had (hidden, say) go with the new content.
    const DWORD kept = oldAttributes
        & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    {
        WinHandle file;
        if (const DWORD error = temp.Create(kept ? kept : FILE_ATTRIBUTE_NORMAL, file);
            error != ERROR_SUCCESS)
            return WriteFailure(Status::FolderRefused, error);
        // Every byte must reach the disk before it may replace the old file: a full disk fails here.
        if (!WriteAll(file.Get(), bytes) || !FlushFileBuffers(file.Get()))
            return WriteFailure(Status::Failed, GetLastError());
    }

    // One change of names that takes the place of whatever has the name, in one step, written
    // through to the disk (unless only the content must be there): the folder never holds the
    // file under another name, not even for a moment. (ReplaceFileW may park the old file under
    // a temporary name beside it, and a crash then would leave that behind in the inbox as a
    // second job.) The attributes were kept above; a link is replaced by the file itself, its
    // target left as it was.
    const DWORD through = durability == Durability::ContentAndName ? MOVEFILE_WRITE_THROUGH : 0;
    if (!MoveFileExW(temp.Name().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | through)) {
        const DWORD error = GetLastError();
        // The system renames nothing over a file another program has open; the old file stays.
        if (HeldByAnother(target))
            return { Status::Busy, FileSystem::BusyText() };
        return WriteFailure(Status::FolderRefused, error);
    }
    temp.Renamed();
    return {};
}

FileSystem::WriteResult FileSystem::Move(const QString& file, const QString& folder, Durability)
{
    const std::wstring source = NativePath(file);
    const std::wstring target = NativePath(folder + QLatin1Char('/') + QFileInfo(file).fileName());
    // Without MOVEFILE_REPLACE_EXISTING the system refuses a taken name in the same step as the
    // move, so of two programs filing a job of the same name exactly one wins. The move is
    // written through.
    if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return { Status::Failed, WindowsErrorText(GetLastError()) };
    return {};
}

std::optional<QByteArray> FileSystem::Identity(const QString& path)
{
    const WinHandle file(CreateFileW(NativePath(path).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
        nullptr));
    if (!file.Valid())
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(file.Get(), &info))
        return std::nullopt;
    return QByteArray::number(static_cast<qulonglong>(info.dwVolumeSerialNumber)) + ':'
        + QByteArray::number((static_cast<qulonglong>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

} // namespace orvento
