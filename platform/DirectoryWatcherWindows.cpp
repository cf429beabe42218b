#include "platform/DirectoryWatcher.h"

#include "platform/WindowsApi.h"

#include <QFileInfo>
#include <QWinEventNotifier>

namespace orvento {
namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Names, sizes and write times of the files in the folder; a missing folder's parent only for
// folder names.
constexpr DWORD FolderFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
constexpr DWORD ParentFilter = FILE_NOTIFY_CHANGE_DIR_NAME;

} // namespace

// One overlapped read of the folder's changes is kept waiting; its event tells the event loop
// (QWinEventNotifier) and Take when the system has filled the buffer.
struct DirectoryWatcher::Native {
    QString Folder, Parent, Name;
    WinHandle Directory;
    WinHandle Event { CreateEventW(nullptr, TRUE, FALSE, nullptr) };
    OVERLAPPED Overlapped {};
    std::vector<DWORD> Buffer = std::vector<DWORD>(16 * 1024); // DWORD-aligned, as the system wants it
    bool WatchingParent = false;
    bool Pending = false;
    std::unique_ptr<QWinEventNotifier> Notifier;

    ~Native() { Stop(); }

    void Stop()
    {
        if (Pending) {
            DWORD bytes = 0;
            CancelIoEx(Directory.Get(), &Overlapped);
            GetOverlappedResult(Directory.Get(), &Overlapped, &bytes, TRUE); // the buffer is ours again
            Pending = false;
        }
        Directory.Close();
    }

    bool Open(const QString& path, bool parent)
    {
        Stop();
        Directory.Reset(CreateFileW(NativePath(path).c_str(), FILE_LIST_DIRECTORY, ShareAll, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
        WatchingParent = parent;
        return Directory.Valid() && Issue();
    }

    bool Issue()
    {
        ResetEvent(Event.Get());
        Overlapped = {};
        Overlapped.hEvent = Event.Get();
        Pending = ReadDirectoryChangesW(Directory.Get(), Buffer.data(), DWORD(Buffer.size() * sizeof(DWORD)), FALSE,
                      WatchingParent ? ParentFilter : FolderFilter, nullptr, &Overlapped, nullptr)
            != FALSE;
        return Pending;
    }

    // Watches the folder, or its parent while it is missing. True when the folder is watched.
    bool Watch()
    {
        if (Open(Folder, false))
            return true;
        Open(Parent, true);
        // Made between the two: its parent's notice came before we listened.
        return QFileInfo(Folder).isDir() && Open(Folder, false);
    }

    bool IsFolder(const QString& name) const
    {
        const DWORD attributes = GetFileAttributesW(NativePath(Folder + u'/' + name).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    void Read(DWORD bytes, std::vector<Notice>& notices)
    {
        const auto* base = reinterpret_cast<const BYTE*>(Buffer.data());
        for (DWORD offset = 0; offset < bytes;) {
            const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + offset);
            const QString name
                = QString::fromWCharArray(info->FileName, qsizetype(info->FileNameLength / sizeof(wchar_t)));
            if (WatchingParent) {
                if ((info->Action == FILE_ACTION_ADDED || info->Action == FILE_ACTION_RENAMED_NEW_NAME)
                    && name.compare(Name, Qt::CaseInsensitive) == 0 && Watch()) {
                    notices.push_back({ Change::Lost, {} });
                    return; // the rest of the buffer is about the parent
                }
            } else {
                switch (info->Action) {
                case FILE_ACTION_ADDED:
                    if (!IsFolder(name))
                        notices.push_back({ Change::Created, name });
                    break;
                case FILE_ACTION_MODIFIED:
                    if (!IsFolder(name))
                        notices.push_back({ Change::Written, name });
                    break;
                case FILE_ACTION_RENAMED_NEW_NAME:
                    if (!IsFolder(name))
                        notices.push_back({ Change::RenamedIn, name });
                    break;
                case FILE_ACTION_REMOVED:
                case FILE_ACTION_RENAMED_OLD_NAME:
                    notices.push_back({ Change::Gone, name });
                    break;
                default:
                    break;
                }
            }
            if (info->NextEntryOffset == 0)
                break;
            offset += info->NextEntryOffset;
        }
    }
};

DirectoryWatcher::DirectoryWatcher(const QString& folder)
    : m_native(std::make_unique<Native>())
{
    const QFileInfo info(folder);
    m_native->Folder = info.absoluteFilePath();
    m_native->Parent = info.absolutePath();
    m_native->Name = info.fileName();
    if (m_native->Event.Get() != nullptr)
        m_native->Watch();
}

DirectoryWatcher::~DirectoryWatcher()
{
    m_native->Notifier.reset();
}

bool DirectoryWatcher::Active() const
{
    return m_native->Pending;
}

bool DirectoryWatcher::ReportsCloses()
{
    return false; // the sharing check tells a file still open for writing instead
}

std::vector<DirectoryWatcher::Notice> DirectoryWatcher::Take()
{
    std::vector<Notice> notices;
    Native& n = *m_native;
    while (n.Pending) {
        DWORD bytes = 0;
        if (GetOverlappedResult(n.Directory.Get(), &n.Overlapped, &bytes, FALSE)) {
            n.Pending = false;
            if (bytes == 0) // more changes than the buffer holds
                notices.push_back({ Change::Lost, {} });
            else
                n.Read(bytes, notices);
            if (!n.Pending && !n.Issue())
                n.Watch();
            continue;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_IO_INCOMPLETE)
            break;
        n.Pending = false;
        notices.push_back({ Change::Lost, {} });
        // ERROR_NOTIFY_ENUM_DIR: too many changes; anything else: the folder went away.
        if (error != ERROR_NOTIFY_ENUM_DIR || !n.Issue())
            n.Watch();
    }
    return notices;
}

void DirectoryWatcher::NotifyWith(std::function<void()> ready)
{
    m_native->Notifier.reset();
    if (!ready)
        return;
    if (m_native->Event.Get() == nullptr)
        return;
    m_native->Notifier = std::make_unique<QWinEventNotifier>(m_native->Event.Get());
    QObject::connect(m_native->Notifier.get(), &QWinEventNotifier::activated, [ready = std::move(ready)] { ready(); });
}

} // namespace orvento
