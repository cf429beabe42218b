#include "platform/FileSystem.h"

#include "support/Printing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>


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

    QTemporaryDir m_dir;
};

TEST_F(FileSystemTest, ListsTheFilesDirectlyInAFolderInDirectoryOrder)
{
    for (const char* name : { "b.ini", ".hidden", "a.ini", "sub/inner.ini" }) {
        QDir().mkpath(QFileInfo(Path(name)).path());
        Write(name, "x");
    }
    ASSERT_EQ(::symlink(QFile::encodeName(Path("sub")).constData(), QFile::encodeName(Path("to-sub")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe")).constData(), 0600), 0); // opening it would hang a poll

    // What the directory itself gives, in its own order.
    QStringList expected;
    DIR* dir = ::opendir(QFile::encodeName(m_dir.path()).constData());
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == "b.ini" || name == ".hidden" || name == "a.ini")
            expected.append(Path(name));
    }
    ::closedir(dir);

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

} // namespace
} // namespace orvento
