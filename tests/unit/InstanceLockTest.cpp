// One copy per folder: a lock held by another copy is told from a folder that takes no file.

#include "inbox/InstanceLock.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#ifndef _WIN32
#include "support/ScratchMount.h"
#endif

namespace orvento {
namespace {

using test::TempFolder;

// Taking the lock twice from the same object still reports Acquired. A second InstanceLock on the
// same folder then gets HeldByAnother with empty ErrorText. That empty text is what sets a live
// copy apart from a folder that takes no file.
TEST(InstanceLockTest, AnotherCopysLockIsToldFromAFolderThatCannotBeWritten)
{
    TempFolder dir;
    InstanceLock first(dir.Path());
    EXPECT_EQ(first.TryAcquire().State, InstanceLock::Outcome::Acquired);
    EXPECT_EQ(first.TryAcquire().State, InstanceLock::Outcome::Acquired) << "held already";

    InstanceLock second(dir.Path());
    const InstanceLock::Result held = second.TryAcquire();
    EXPECT_EQ(held.State, InstanceLock::Outcome::HeldByAnother);
    EXPECT_TRUE(held.ErrorText.isEmpty());
    // The listing includes hidden entries, so it shows that the refused second attempt created
    // nothing beside the single lock file named by InstanceLock::FileName.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { InstanceLock::FileName })
        << "nothing left behind";
}

TEST(InstanceLockTest, AReadOnlyFolderIsSaidSoWithTheSystemsReason)
{
#ifdef _WIN32
    GTEST_SKIP() << "no read-only view of a folder for the administrator on Windows";
#else
    // Two folders are later mounted read-only. One is empty, so no lock file can be created in it.
    // The other still holds a lock file, so the existing file cannot be opened for writing. Both
    // must give FolderRefused.
    TempFolder dir;
    // Empty, and with the lock a copy left behind when the folder was still writable.
    ASSERT_TRUE(QDir().mkpath(dir.File("empty")));
    ASSERT_TRUE(QDir().mkpath(dir.File("left")));
    {
        // The lock is acquired and then dropped at the closing brace. The copy taken while it is
        // held is renamed back afterwards, so the folder keeps a lock file that no live object
        // holds.
        InstanceLock earlier(dir.File("left"));
        ASSERT_EQ(earlier.TryAcquire().State, InstanceLock::Outcome::Acquired);
        QFile copy(dir.File("left/orvento-connection.lock"));
        ASSERT_TRUE(copy.copy(dir.File("left.lock")));
    }
    ASSERT_TRUE(QFile::rename(dir.File("left.lock"), dir.File("left/orvento-connection.lock")));
    for (const char* folder : { "empty", "left" }) {
        SCOPED_TRACE(folder);
        const QString view = dir.File(QStringLiteral("view-") + folder);
        ASSERT_TRUE(QDir().mkpath(view));
        // Mounting a read-only view needs rights the test may lack, so a reported Failure skips
        // the test rather than failing it.
        const auto mount = test::ScratchMount::ReadOnlyView(dir.File(folder), view);
        if (!mount.Failure().isEmpty())
            GTEST_SKIP() << "no read-only folder for the administrator: " << mount.Failure().toStdString();

        InstanceLock lock(view);
        const InstanceLock::Result refused = lock.TryAcquire();
        EXPECT_EQ(refused.State, InstanceLock::Outcome::FolderRefused);
        // ErrorText carries the operating system's text for the error, here the one for a
        // read-only file system.
        EXPECT_EQ(refused.ErrorText, QStringLiteral("Read-only file system"));
    }
#endif
}

} // namespace
} // namespace orvento
