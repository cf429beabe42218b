/*
 * Watches one folder with inotify and turns its events into Notices. The constructor splits the
 * path into folder, parent and name, opens a non-blocking inotify descriptor and calls
 * Native::Watch, which watches the folder or, while it is missing, its parent for a sub-folder of
 * that name. Take drains every waiting event; when the folder goes or appears, Watch is called
 * again and a Lost notice tells the caller that what it knew no longer holds. NotifyWith puts a
 * QSocketNotifier on the descriptor so the event loop calls back whenever there is something to
 * read.
 */
#include "platform/DirectoryWatcher.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace orvento {
namespace {

// What happens to the files in the folder, and to the folder itself.
constexpr uint32_t FolderMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A missing folder appearing in its parent.
constexpr uint32_t ParentMask = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

} // namespace

struct DirectoryWatcher::Native {
    QByteArray Folder, Parent, Name;
    int Fd = -1;
    int FolderWatch = -1, ParentWatch = -1;
    std::unique_ptr<QSocketNotifier> Notifier;

    // Watches the folder, or its parent while it is missing. True when the folder is watched.
    bool Watch()
    {
        FolderWatch = inotify_add_watch(Fd, Folder.constData(), FolderMask);
        // The parent is added only when the folder cannot be watched and no parent watch is up
        // yet; a parent watch already in place is kept as it is.
        if (FolderWatch < 0 && ParentWatch < 0) {
            ParentWatch = inotify_add_watch(Fd, Parent.constData(), ParentMask);
            // Made between the two calls: its parent's notice came before we listened.
            FolderWatch = inotify_add_watch(Fd, Folder.constData(), FolderMask);
        }
        // Once the folder itself is watched, the parent watch has nothing more to report, so it is
        // removed and marked -1.
        if (FolderWatch >= 0 && ParentWatch >= 0) {
            inotify_rm_watch(Fd, ParentWatch);
            ParentWatch = -1;
        }
        return FolderWatch >= 0;
    }
};

DirectoryWatcher::DirectoryWatcher(const QString& folder)
    : m_native(std::make_unique<Native>())
{
    const QFileInfo info(folder);
    m_native->Folder = QFile::encodeName(info.absoluteFilePath());
    m_native->Parent = QFile::encodeName(info.absolutePath());
    m_native->Name = QFile::encodeName(info.fileName());
    // IN_NONBLOCK lets Take read until EAGAIN without waiting. A failed init leaves Fd at -1: then
    // Active is false, Take returns nothing and NotifyWith sets no notifier.
    m_native->Fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_native->Fd >= 0)
        m_native->Watch();
}

DirectoryWatcher::~DirectoryWatcher()
{
    // The notifier listens on Fd, so it goes before the descriptor is closed.
    m_native->Notifier.reset();
    if (m_native->Fd >= 0)
        ::close(m_native->Fd);
}

bool DirectoryWatcher::Active() const
{
    // Watching only the parent still counts as active, because the folder's creation will be
    // noticed.
    return m_native->Fd >= 0 && (m_native->FolderWatch >= 0 || m_native->ParentWatch >= 0);
}

bool DirectoryWatcher::ReportsCloses()
{
    return true;
}

std::vector<DirectoryWatcher::Notice> DirectoryWatcher::Take()
{
    std::vector<Notice> notices;
    Native& n = *m_native;
    if (n.Fd < 0)
        return notices;
    // Aligned for inotify_event so each record can be read in place; every record is the fixed
    // header followed by `len` bytes of name.
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        // Reading repeats until the non-blocking descriptor has nothing left, so one call drains
        // everything that piled up.
        const ssize_t size = ::read(n.Fd, buffer, sizeof buffer);
        if (size <= 0) {
            if (size < 0 && errno == EINTR)
                continue;
            break; // EAGAIN: nothing more waiting
        }
        for (const char* at = buffer; at < buffer + size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // The next record starts after this header and its `len` name bytes.
            at += sizeof(inotify_event) + event->len;
            const uint32_t mask = event->mask;
            if (mask & IN_Q_OVERFLOW) {
                notices.push_back({ Change::Lost, {} });
            } else if (event->wd == n.FolderWatch && n.FolderWatch >= 0) {
                // IN_IGNORED means the kernel already dropped the watch (after the folder was
                // deleted), so only the other cases remove it themselves.
                if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                    // The folder went or was renamed away: watch for it again where it should be.
                    if (!(mask & IN_IGNORED))
                        inotify_rm_watch(n.Fd, n.FolderWatch);
                    n.FolderWatch = -1;
                    n.Watch();
                    notices.push_back({ Change::Lost, {} });
                    continue;
                }
                if (mask & IN_ISDIR || event->len == 0)
                    continue; // sub-folders (ours among them) hold no jobs
                const QString name = QFile::decodeName(event->name);
                // The first bit that matches decides the notice; an event with none of these bits
                // gives none.
                if (mask & IN_MOVED_TO)
                    notices.push_back({ Change::RenamedIn, name });
                else if (mask & IN_CREATE)
                    notices.push_back({ Change::Created, name });
                else if (mask & IN_MODIFY)
                    notices.push_back({ Change::Written, name });
                else if (mask & IN_CLOSE_WRITE)
                    notices.push_back({ Change::Closed, name });
                else if (mask & (IN_MOVED_FROM | IN_DELETE))
                    notices.push_back({ Change::Gone, name });
            } else if (event->wd == n.ParentWatch && n.ParentWatch >= 0) {
                if (mask & IN_IGNORED) {
                    n.ParentWatch = -1; // the parent itself went: nothing left to watch
                } else if (mask & IN_ISDIR && event->len > 0 && QByteArray(event->name) == n.Name && n.Watch()) {
                    notices.push_back({ Change::Lost, {} });
                }
            }
        }
    }
    return notices;
}

void DirectoryWatcher::NotifyWith(std::function<void()> ready)
{
    // Any earlier notifier is dropped first, so an empty `ready` or a missing descriptor leaves
    // none.
    m_native->Notifier.reset();
    if (!ready)
        return;
    if (m_native->Fd < 0)
        return;
    m_native->Notifier = std::make_unique<QSocketNotifier>(m_native->Fd, QSocketNotifier::Read);
    // The callback is moved into the lambda, which lives as long as the connection to this
    // notifier.
    QObject::connect(m_native->Notifier.get(), &QSocketNotifier::activated, [ready = std::move(ready)] { ready(); });
}

} // namespace orvento
