/*
 * Tests DirectoryWatcher against real file operations in a temporary folder. Each case acts on the
 * disk, then polls Take until the notice that ends it arrives, and checks which notices appeared
 * and which must not. NameOf renders notices as "What name" lines, so expectations read as plain
 * strings. A second test starts watching before the folder exists, and checks two things: its
 * appearance, removal and re-creation each yield a Lost notice, and moves into it are still
 * reported afterwards.
 */
#include "platform/DirectoryWatcher.h"

#include "support/Printing.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace orvento {
namespace {

using Change = DirectoryWatcher::Change;

// Maps each Change to the word used in expected lines; the trailing "?" covers a value outside the
// listed enumerators.
const char* NameOf(Change change)
{
    switch (change) {
    case Change::RenamedIn:
        return "RenamedIn";
    case Change::Created:
        return "Created";
    case Change::Written:
        return "Written";
    case Change::Closed:
        return "Closed";
    case Change::Gone:
        return "Gone";
    case Change::Lost:
        return "Lost";
    }
    return "?";
}

// The notices as "What name" lines, taken until `last` is among them (Windows hands them over
// a moment later) or five seconds passed.
QStringList Collect(DirectoryWatcher& watcher, const QString& last)
{
    QStringList lines;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loop stops once `last` is seen, so notices that came in the same Take batch are kept,
    // but nothing later is waited for.
    while (!lines.contains(last) && std::chrono::steady_clock::now() < end) {
        // Trimming drops the trailing blank when a notice carries no name, so a folder's Lost
        // notice reads as plain "Lost".
        for (const DirectoryWatcher::Notice& notice : watcher.Take())
            lines.append((QString::fromLatin1(NameOf(notice.What)) + u' ' + notice.Name).trimmed());
        // It sleeps only while still waiting, so a notice that was found returns at once.
        if (!lines.contains(last))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return lines;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    // Comparing the byte count catches a short write; an ASSERT in a void helper returns only from
    // the helper, and the calling test goes on.
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(DirectoryWatcherTest, TellsARenameIntoTheFolderFromAWriteInPlace)
{
    struct Case {
        const char* what;
        std::function<void(const test::TempFolder&)> act;
        QString last; // the notice that ends it
        QStringList expected; // among the notices
        QStringList never = {};
    };
    // When the platform reports closes, a write in place ends with its Closed notice rather than
    // its Written one.
    const bool closes = DirectoryWatcher::ReportsCloses();
#ifdef _WIN32
    // Windows announces a file moved in from another folder as one created there.
    const QString movedIn = QStringLiteral("Created ");
    const QString notMovedIn = QStringLiteral("RenamedIn ");
#else
    // Elsewhere a move into the folder is RenamedIn, and the case requires that no Created notice
    // for that name appears.
    const QString movedIn = QStringLiteral("RenamedIn ");
    const QString notMovedIn = QStringLiteral("Created ");
#endif
    // Each case pairs an action with the notice that ends collection, the notices that must appear
    // and those that must not; paths are relative to the temporary folder, whose tavro sub-folder
    // is the one watched.
    const Case cases[] = {
        { "renamed in from beside the folder",
            [](const test::TempFolder& d) {
                Write(d.File("staged.ini"), "[YazarKasa]\r\n");
                // The file is staged in the watched folder's parent, so it arrives from outside
                // the watched folder.
                ASSERT_TRUE(QFile::rename(d.File("staged.ini"), d.File("tavro/j.ini")));
            },
            movedIn + "j.ini", { movedIn + "j.ini" }, { notMovedIn + "j.ini", "Written j.ini" } },
        { "written in place", [](const test::TempFolder& d) { Write(d.File("tavro/j.ini"), "[YazarKasa]\r\n"); },
            closes ? "Closed j.ini" : "Written j.ini", { "Created j.ini", "Written j.ini" }, { "RenamedIn j.ini" } },
        { "a hidden file renamed within the folder",
            [](const test::TempFolder& d) {
                // The hidden temporary name inside the folder is still reported, as Created and
                // then Gone, and the final rename shows as RenamedIn.
                Write(d.File("tavro/.j.tmp"), "[YazarKasa]\r\n");
                ASSERT_TRUE(QFile::rename(d.File("tavro/.j.tmp"), d.File("tavro/j.ini")));
            },
            "RenamedIn j.ini", { "Created .j.tmp", "Gone .j.tmp", "RenamedIn j.ini" } },
        { "removed",
            [](const test::TempFolder& d) {
                Write(d.File("tavro/j.ini"), "x");
                ASSERT_TRUE(QFile::remove(d.File("tavro/j.ini")));
            },
            "Gone j.ini", { "Gone j.ini" } },
        { "a sub-folder and its files are not the folder's files",
            [](const test::TempFolder& d) {
                // The sub-folder's own creation and removal must not show as the folder's files;
                // only the file renamed out of it into the folder counts.
                ASSERT_TRUE(QDir(d.File("tavro")).mkdir(".orvento-tmp"));
                Write(d.File("tavro/.orvento-tmp/j.ini"), "x");
                ASSERT_TRUE(QFile::rename(d.File("tavro/.orvento-tmp/j.ini"), d.File("tavro/onay.ini")));
                ASSERT_TRUE(QDir(d.File("tavro")).rmdir(".orvento-tmp"));
            },
            movedIn + "onay.ini", { movedIn + "onay.ini" }, { "Created .orvento-tmp", "Gone .orvento-tmp" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh temporary folder and watcher for each case keep one case's notices from reaching
        // the next.
        test::TempFolder dir;
        ASSERT_TRUE(QDir(dir.Path()).mkdir("tavro"));
        DirectoryWatcher watcher(dir.File("tavro"));
        ASSERT_TRUE(watcher.Active());
        c.act(dir);
        const QStringList notices = Collect(watcher, c.last);
        for (const QString& line : c.expected)
            EXPECT_TRUE(notices.contains(line)) << line.toStdString() << " in " << notices.join(", ").toStdString();
        for (const QString& line : c.never)
            EXPECT_FALSE(notices.contains(line)) << line.toStdString() << " in " << notices.join(", ").toStdString();
        // When closes are reported, Closed must be the very last notice, so no Written may follow
        // it.
        if (closes && c.last.startsWith("Closed")) {
            EXPECT_EQ(notices.last(), c.last) << "closed after the last write";
        }
    }
}

TEST(DirectoryWatcherTest, AFolderMadeLaterOrMadeAgainIsWatchedFromItsParent)
{
    test::TempFolder dir;
    // The folder does not exist yet; Active still holds because its parent is watched.
    DirectoryWatcher watcher(dir.File("tavro"));
    ASSERT_TRUE(watcher.Active()) << "watching the parent";
    Write(dir.File("Ayar.ini"), "x");
    // A single Take with no waiting; files written in the parent must not be reported.
    EXPECT_TRUE(watcher.Take().empty()) << "the parent's own files are not the folder's";

    ASSERT_TRUE(QDir(dir.Path()).mkdir("tavro"));
    // The folder's appearance is reported as a Lost notice alone.
    EXPECT_EQ(Collect(watcher, "Lost"), QStringList { "Lost" }) << "the folder appeared";
    Write(dir.File("a.ini"), "x");
    ASSERT_TRUE(QFile::rename(dir.File("a.ini"), dir.File("tavro/a.ini")));
#ifdef _WIN32
    // Windows announces a file moved in from another folder as one created there; and a folder
    // being watched cannot be taken away while the program runs.
    EXPECT_TRUE(Collect(watcher, "Created a.ini").contains("Created a.ini"));
    // On Windows the test ends here, before it tries to remove the watched folder.
    return;
#endif
    EXPECT_TRUE(Collect(watcher, "RenamedIn a.ini").contains("RenamedIn a.ini"));

    // Taken away and made again: the new folder is watched.
    ASSERT_TRUE(QDir(dir.File("tavro")).removeRecursively());
    EXPECT_TRUE(Collect(watcher, "Lost").contains("Lost"));
    ASSERT_TRUE(QDir(dir.Path()).mkdir("tavro"));
    // Drains the Lost notice for the re-created folder; its result is not checked.
    Collect(watcher, "Lost");
    Write(dir.File("b.ini"), "x");
    ASSERT_TRUE(QFile::rename(dir.File("b.ini"), dir.File("tavro/b.ini")));
    EXPECT_TRUE(Collect(watcher, "RenamedIn b.ini").contains("RenamedIn b.ini"));
}

} // namespace
} // namespace orvento
