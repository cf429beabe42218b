#include "platform/FileSystem.h"

#include "support/HeldFile.h"
#include "support/Printing.h"
#include "support/SystemTexts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <barrier>
#include <functional>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "platform/WindowsApi.h"
#else
#include "support/ScratchMount.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvento {
namespace {

class FileSystemTest : public testing::Test {
protected:
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    void Write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(bytes);
    }

    QByteArray Read(const QString& name) const
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // What is in the folder; our hidden folder for temporary files stays once made, and counts
    // only when something was left in it.
    QStringList Entries() const
    {
        const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        QStringList entries = QDir(m_dir.path()).entryList(all);
        if (QDir(Path(".orvento-tmp")).exists() && QDir(Path(".orvento-tmp")).isEmpty(all))
            entries.removeOne(".orvento-tmp");
        return entries;
    }

    // The full paths of those of `names` that the folder itself lists, in its own order.
    QStringList InDirectoryOrder(const QStringList& names) const
    {
        QStringList found;
#ifdef _WIN32
        WIN32_FIND_DATAW entry {};
        const HANDLE search = FindFirstFileW(NativePath(Path("*")).c_str(), &entry);
        EXPECT_NE(search, INVALID_HANDLE_VALUE);
        for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &entry)) {
            const QString name = QString::fromWCharArray(entry.cFileName);
            if (names.contains(name))
                found.append(Path(name));
        }
        FindClose(search);
#else
        DIR* dir = ::opendir(QFile::encodeName(m_dir.path()).constData());
        EXPECT_NE(dir, nullptr);
        while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
            const QString name = QFile::decodeName(entry->d_name);
            if (names.contains(name))
                found.append(Path(name));
        }
        if (dir)
            ::closedir(dir);
#endif
        return found;
    }

    QTemporaryDir m_dir;
};

TEST_F(FileSystemTest, ListsTheFilesDirectlyInAFolderInDirectoryOrder)
{
    for (const char* name : { "b.ini", ".hidden", "a.ini", "sub/inner.ini" }) {
        QDir().mkpath(QFileInfo(Path(name)).path());
        Write(name, "x");
    }
    QStringList files { "b.ini", ".hidden", "a.ini" };
#ifdef _WIN32
    // Hidden and system files are files all the same.
    for (const auto& [name, attribute] :
        { std::pair { "gizli.ini", FILE_ATTRIBUTE_HIDDEN }, std::pair { "sistem.ini", FILE_ATTRIBUTE_SYSTEM } }) {
        Write(name, "x");
        ASSERT_TRUE(SetFileAttributesW(NativePath(Path(name)).c_str(), attribute));
        files.append(name);
    }
#else
    ASSERT_EQ(::symlink(QFile::encodeName(Path("sub")).constData(), QFile::encodeName(Path("to-sub")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe")).constData(), 0600), 0); // opening it would hang a poll
#endif

    const QStringList expected = InDirectoryOrder(files);
    ASSERT_EQ(expected.size(), files.size());
    EXPECT_EQ(FileSystem::ListFiles(m_dir.path()), expected);
    EXPECT_TRUE(FileSystem::ListFiles(Path("yok")).isEmpty());
}

TEST_F(FileSystemTest, MakesFoldersWithTheirParents)
{
    Write("dosya", "x");
    struct Case {
        const char* folder;
        bool made;
    };
    const Case cases[] = {
        { "tavro/onay", true },
        { "tavro/onay", true }, // already there
        { "a/b/c/d", true },
        { "dosya/red", false }, // a file stands in the way
        { "dosya", false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileSystem::MakePath(Path(c.folder)), c.made) << c.folder;
        EXPECT_EQ(QFileInfo(Path(c.folder)).isDir(), c.made) << c.folder;
    }
}

TEST_F(FileSystemTest, MovesWithoutEverReplacing)
{
    QDir().mkpath(Path("onay"));
    Write("onay/taken.ini", "already filed");
    struct Case {
        const char* source; // created with content "new" unless it is "missing.ini"
        const char* folder;
        bool moved;
    };
    const Case cases[] = {
        { "free.ini", "onay", true },
        { ".hidden", "onay", true },
        { "taken.ini", "onay", false },
        { "nofolder.ini", "red", false },
        { "missing.ini", "onay", false },
    };
    for (const Case& c : cases) {
        const QString source = QLatin1String(c.source);
        const QString target = QLatin1String(c.folder) + QLatin1Char('/') + source;
        const QByteArray before = Read(target);
        if (source != "missing.ini")
            Write(source, "new");
        EXPECT_EQ(FileSystem::MoveWithoutReplace(Path(source), Path(c.folder)), c.moved) << c.source;
        if (c.moved) {
            EXPECT_EQ(Read(target), "new") << c.source;
            EXPECT_FALSE(QFile::exists(Path(source))) << c.source;
        } else {
            EXPECT_EQ(Read(target), before) << c.source;
            EXPECT_EQ(Read(source), source == "missing.ini" ? "<missing>" : "new") << c.source;
        }
    }
}

// Two programs filing a job of the same name at the same moment: exactly one wins, and the
// loser keeps its file.
TEST_F(FileSystemTest, ConcurrentMovesOfOneNameHaveOneWinner)
{
    constexpr int Movers = 8;
    constexpr int Rounds = 50;
    for (int i = 0; i < Movers; ++i)
        QDir().mkpath(Path(QString("in%1").arg(i)));
    for (int round = 0; round < Rounds; ++round) {
        const QString target = Path(QString("out%1").arg(round));
        QDir().mkpath(target);
        for (int i = 0; i < Movers; ++i)
            Write(QString("in%1/job.ini").arg(i), QByteArray::number(i));

        std::barrier start(Movers);
        std::vector<char> won(Movers, 0);
        std::vector<std::thread> movers;
        for (int i = 0; i < Movers; ++i) {
            movers.emplace_back([&, i] {
                const QString file = Path(QString("in%1/job.ini").arg(i));
                start.arrive_and_wait();
                won[i] = FileSystem::MoveWithoutReplace(file, target);
            });
        }
        for (std::thread& t : movers)
            t.join();

        int winners = 0;
        for (int i = 0; i < Movers; ++i) {
            const QByteArray left = Read(QString("in%1/job.ini").arg(i));
            if (won[i]) {
                ++winners;
                EXPECT_EQ(Read(QString("out%1/job.ini").arg(round)), QByteArray::number(i));
                EXPECT_EQ(left, "<missing>");
            } else {
                EXPECT_EQ(left, QByteArray::number(i));
                QFile::remove(Path(QString("in%1/job.ini").arg(i)));
            }
        }
        ASSERT_EQ(winners, 1) << "round " << round;
    }
}

#ifdef _WIN32
// What happens directly in a folder while a file in it is replaced, as "added <name>",
// "removed <name>", "renamed_from <name>" and "renamed_to <name>".
QStringList FolderEventsDuring(const QString& folder, const std::function<void()>& action)
{
    const WinHandle dir(CreateFileW(NativePath(folder).c_str(), FILE_LIST_DIRECTORY,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    EXPECT_TRUE(dir.Valid());
    const WinHandle signal(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED pending {};
    pending.hEvent = signal.Get();
    alignas(DWORD) char buffer[8192];
    const DWORD watched = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
    auto watch = [&] {
        ResetEvent(signal.Get());
        return ReadDirectoryChangesW(dir.Get(), buffer, sizeof buffer, FALSE, watched, nullptr, &pending, nullptr);
    };
    EXPECT_TRUE(watch());
    action();
    QStringList events;
    // The system keeps what happens between two reads; a quiet quarter of a second ends it.
    for (DWORD got = 0; GetOverlappedResultEx(dir.Get(), &pending, &got, 250, FALSE) && got > 0 && watch();) {
        for (const char* at = buffer;;) {
            const auto* event = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(at);
            const char* kind = event->Action == FILE_ACTION_ADDED ? "added"
                : event->Action == FILE_ACTION_REMOVED            ? "removed"
                : event->Action == FILE_ACTION_RENAMED_OLD_NAME   ? "renamed_from"
                : event->Action == FILE_ACTION_RENAMED_NEW_NAME   ? "renamed_to"
                                                                  : "modified";
            events.append(QLatin1String(kind) + u' '
                + QString::fromWCharArray(event->FileName, static_cast<qsizetype>(event->FileNameLength / 2)));
            if (event->NextEntryOffset == 0)
                break;
            at += event->NextEntryOffset;
        }
    }
    CancelIoEx(dir.Get(), &pending);
    DWORD ignored = 0;
    GetOverlappedResult(dir.Get(), &pending, &ignored, TRUE);
    return events;
}
#else
// What happens directly in a folder while a file in it is replaced, as "create <name>",
// "delete <name>", "moved_from <name>" and "moved_to <name>".
QStringList FolderEventsDuring(const QString& folder, const std::function<void()>& action)
{
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watcher, 0);
    EXPECT_GE(::inotify_add_watch(
                  watcher, QFile::encodeName(folder).constData(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO),
        0);
    action();
    QStringList events;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = ::read(watcher, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const char* kind = (event->mask & IN_CREATE) ? "create"
                : (event->mask & IN_DELETE) ? "delete"
                : (event->mask & IN_MOVED_FROM) ? "moved_from"
                                                : "moved_to";
            events.append(QLatin1String(kind) + u' ' + QFile::decodeName(event->name));
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watcher);
    return events;
}
#endif

// The poller takes every file directly in the inbox as a job: no temporary file of ours ever has
// a name there, so even a crash in the middle of a write-back leaves no second job behind.
TEST_F(FileSystemTest, TemporaryFilesAreNamedOnlyInTheHiddenFolder)
{
    using Replacer = FileSystem::WriteResult (*)(const QString&, const QByteArray&);
    for (const Replacer replace : { Replacer(&FileSystem::Replace), Replacer(&FileSystem::ReplaceExclusive) }) {
        Write("job.ini", "old");
        const QStringList events = FolderEventsDuring(
            m_dir.path(), [&] { EXPECT_EQ(replace(Path("job.ini"), "new").State, FileSystem::Status::Ok); });
#ifdef _WIN32
        // How the system reports a file taking the place of another differs between its versions
        // (and wine's); what matters is that no other name ever shows.
        for (const QString& event : events)
            EXPECT_TRUE(event.endsWith(" .orvento-tmp") || event.endsWith(" job.ini")) << event.toStdString();
        EXPECT_TRUE(events.contains("added job.ini") || events.contains("renamed_to job.ini"))
            << events.join(", ").toStdString();
#else
        EXPECT_EQ(events, (QStringList { "create .orvento-tmp", "moved_to job.ini" }));
#endif
        EXPECT_EQ(Read("job.ini"), "new");
        // The folder stays for the next write, which changes the folder by its one rename alone.
        EXPECT_TRUE(QFileInfo(Path(".orvento-tmp")).isDir());
        EXPECT_TRUE(QDir(Path(".orvento-tmp")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        const QStringList again = FolderEventsDuring(
            m_dir.path(), [&] { EXPECT_EQ(replace(Path("job.ini"), "again").State, FileSystem::Status::Ok); });
#ifdef _WIN32
        for (const QString& event : again)
            EXPECT_TRUE(event.endsWith(" job.ini")) << event.toStdString();
#else
        EXPECT_EQ(again, (QStringList { "moved_to job.ini" }));
#endif
        EXPECT_EQ(Read("job.ini"), "again");

        // A hidden folder that still holds something (another save, what a crash left) stays.
        ASSERT_TRUE(QDir().mkpath(Path(".orvento-tmp")));
        Write(".orvento-tmp/left.tmp", "x");
        EXPECT_EQ(replace(Path("job.ini"), "newer").State, FileSystem::Status::Ok);
        EXPECT_EQ(Read("job.ini"), "newer");
        EXPECT_EQ(Read(".orvento-tmp/left.tmp"), "x");
#ifdef _WIN32
        EXPECT_TRUE(GetFileAttributesW(NativePath(Path(".orvento-tmp")).c_str()) & FILE_ATTRIBUTE_HIDDEN);
#endif
        QDir(Path(".orvento-tmp")).removeRecursively();

        // A file in the folder's place takes nothing.
        Write(".orvento-tmp", "not a folder");
        EXPECT_EQ(replace(Path("job.ini"), "newest").State, FileSystem::Status::FolderRefused);
        EXPECT_EQ(Read("job.ini"), "newer");
        QFile::remove(Path(".orvento-tmp"));

#ifndef _WIN32

        // Never through a link in its place: the rename must stay within the folder's own file system.
        QTemporaryDir elsewhere;
        ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(),
                      QFile::encodeName(Path(".orvento-tmp")).constData()),
            0);
        const FileSystem::WriteResult refused = replace(Path("job.ini"), "newest");
        EXPECT_EQ(refused.State, FileSystem::Status::FolderRefused);
        EXPECT_EQ(Read("job.ini"), "newer");
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
        QFile::remove(Path(".orvento-tmp"));
#endif
    }
}

// A full disk fails the write of the temporary file; the original stays whole.
// A shop's folder may lie deep: every file operation of the inbox works beyond 260 characters,
// where Windows takes a path only in its long form.
TEST_F(FileSystemTest, PathsBeyond260CharactersWork)
{
    QString folder = Path("tavro");
    while (folder.size() < 300)
        folder += QStringLiteral("/uzun klasör adı 0123456789");
    ASSERT_TRUE(FileSystem::MakePath(folder + "/onay"));
    const QString job = folder + "/iş.ini";
    ASSERT_EQ(FileSystem::Replace(job, "[Fis]\r\nOnay=0\r\n").State, FileSystem::Status::Ok);
    ASSERT_EQ(FileSystem::ReplaceExclusive(job, "[Fis]\r\nOnay=1\r\n").State, FileSystem::Status::Ok);
    const FileSystem::ReadResult read = FileSystem::ReadShared(job);
    EXPECT_EQ(read.State, FileSystem::Status::Ok) << read.ErrorText.toStdString();
    EXPECT_EQ(read.Bytes, "[Fis]\r\nOnay=1\r\n");
    EXPECT_EQ(FileSystem::ListFiles(folder), QStringList { job });
    EXPECT_TRUE(FileSystem::Identity(job).has_value());
    const FileSystem::WriteResult moved = FileSystem::Move(job, folder + "/onay", FileSystem::Durability::ContentAndName);
    EXPECT_EQ(moved.State, FileSystem::Status::Ok) << moved.ErrorText.toStdString();
    EXPECT_EQ(FileSystem::Read(folder + "/onay/iş.ini").Bytes, "[Fis]\r\nOnay=1\r\n");
}

TEST_F(FileSystemTest, FullDiskLeavesTheOriginal)
{
#ifdef _WIN32
    GTEST_SKIP() << "no small volume to fill on Windows; a replace refused at its last step is tested instead";
#else
    const QString disk = Path("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    const auto mount = test::ScratchMount::Tmpfs(disk, 16);
    if (!mount.Failure().isEmpty())
        GTEST_SKIP() << "no small file system to fill: " << mount.Failure().toStdString();
    Write("disk/job.ini", "[Fis]\r\nOnay=0\r\n");
    using Replacer = FileSystem::WriteResult (*)(const QString&, const QByteArray&);
    for (const Replacer replace : { Replacer(&FileSystem::Replace), Replacer(&FileSystem::ReplaceExclusive) }) {
        const FileSystem::WriteResult result = replace(Path("disk/job.ini"), QByteArray(64 * 1024, 'x'));
        EXPECT_EQ(result.State, FileSystem::Status::Failed);
        EXPECT_EQ(result.ErrorText, "No space left on device");
        EXPECT_EQ(Read("disk/job.ini"), "[Fis]\r\nOnay=0\r\n");
        const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        QStringList left = QDir(disk).entryList(all);
        EXPECT_TRUE(QDir(disk + "/.orvento-tmp").isEmpty(all)) << "nothing of the temporary file left";
        left.removeOne(".orvento-tmp");
        EXPECT_EQ(left, QStringList { "job.ini" });
    }
#endif
}

// The fault drills' full disk fails where a real one does, with the system's own words, and leaves
// everything as it was; switched off, writing works again.
TEST_F(FileSystemTest, TheFullDiskDrillFailsEveryWriteAsAFullDiskDoes)
{
    Write("job.ini", "[Fis]\r\nOnay=0\r\n");
    FileSystem::SimulateFullDisk(true);
    for (const bool exclusive : { false, true }) {
        const FileSystem::WriteResult result = exclusive ? FileSystem::ReplaceExclusive(Path("job.ini"), "[Fis]\r\nOnay=1\r\n")
                                                         : FileSystem::Replace(Path("job.ini"), "[Fis]\r\nOnay=1\r\n");
        EXPECT_EQ(result.State, FileSystem::Status::Failed);
        EXPECT_EQ(result.ErrorText, test::SystemTexts::DiskFull());
    }
    EXPECT_FALSE(FileSystem::CreateInFolder(Path("onay"), "job.ini", "[Fis]\r\nOnay=1\r\n"));
    FileSystem::SimulateFullDisk(false);
    EXPECT_EQ(Read("job.ini"), "[Fis]\r\nOnay=0\r\n");
    EXPECT_FALSE(QFileInfo::exists(Path("onay/job.ini")));
    EXPECT_EQ(QDir(Path(".")).entryList(QDir::Files | QDir::Hidden), QStringList { "job.ini" });

    EXPECT_EQ(FileSystem::Replace(Path("job.ini"), "[Fis]\r\nOnay=1\r\n").State, FileSystem::Status::Ok);
    EXPECT_TRUE(FileSystem::CreateInFolder(Path("onay"), "job.ini", "[Fis]\r\nOnay=1\r\n"));
}

// The new content is complete on disk when it is to take the file's place, and the system
// refuses that last step: the original stays whole, and nothing of ours is left behind.
TEST_F(FileSystemTest, AReplaceRefusedAtItsLastStepLeavesTheOriginal)
{
#ifndef _WIN32
    GTEST_SKIP() << "a rename takes the place of a file other programs have open here; FullDiskLeavesTheOriginal "
                    "covers a replace that fails";
#else
    // A program holding the file without sharing its deletion: the plain replace, unlike the
    // exclusive one, does not look for it before it writes.
    Write("Ayar.ini", "[Device]\r\neIpAdres=127.0.0.1\r\n");
    test::HeldFile reader(Path("Ayar.ini"), test::HeldFile::Access::Read);
    ASSERT_TRUE(reader.IsOpen());
    const FileSystem::WriteResult result = FileSystem::Replace(Path("Ayar.ini"), "[Device]\r\neIpAdres=10.0.0.1\r\n");
    EXPECT_EQ(result.State, FileSystem::Status::Busy);
    EXPECT_EQ(result.ErrorText, FileSystem::BusyText());
    reader.Release();
    EXPECT_EQ(Read("Ayar.ini"), "[Device]\r\neIpAdres=127.0.0.1\r\n");
    EXPECT_EQ(Entries(), QStringList { "Ayar.ini" });
#endif
}

// What the system says comes in its own words, as the operators know them from other programs:
// without the closing full stop and line end of the system's message.
TEST(SystemTextTest, IsTheSystemsMessageWithoutItsEnding)
{
#ifndef _WIN32
    GTEST_SKIP() << "the texts of the C library are used as they are";
#else
    for (const DWORD error : { ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND, ERROR_DISK_FULL }) {
        wchar_t raw[512] = {};
        ASSERT_GT(FormatMessageW(
                      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, raw, 512, nullptr),
            0u);
        const QString text = WindowsErrorText(error);
        EXPECT_FALSE(text.isEmpty()) << error;
        EXPECT_TRUE(QString::fromWCharArray(raw).startsWith(text)) << text.toStdString();
        EXPECT_FALSE(text.endsWith(u'.') || text.endsWith(u'\n') || text.endsWith(u' ')) << text.toStdString();
    }
    EXPECT_EQ(WindowsErrorText(0x2000FFFF), "System error 536936447");
#endif
}

} // namespace
} // namespace orvento
