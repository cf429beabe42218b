// A file written in place is taken once it holds a whole job, or as it is after it has stayed
// incomplete and quiet for the incomplete wait; a file renamed in is judged at once.

#include "inbox/InboxPoller.h"

#include "jobs/JobFile.h"
#include "operations/JobCompleteness.h"
#include "support/LinkHarness.h"
#include "support/RecordingOperations.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace orvento {
namespace {

const QByteArray Device = "[YazarKasa]\r\nIP=127.0.0.1\r\nPort=4568\r\nSeriNo=AT1\r\n";

TEST(IncompleteJobTest, TheFirstKeyAWholeJobStillLacksIsNamed)
{
    const QByteArray sale = Device + "Tip=SATIŞ\r\n";
    const struct {
        QByteArray job;
        QString missing; // empty: whole
    } cases[] = {
        { "", "[YazarKasa] IP" },
        { "[YazarKasa]\r\nIP=\r\n", "[YazarKasa] Port" },
        { "[YazarKasa]\r\nIP=\r\nPort=\r\nSeriNo=\r\n", "[YazarKasa] Tip" },
        // Keys that are there were written, empty or not.
        { "[YazarKasa]\r\nIP=\r\nPort=\r\nSeriNo=\r\nTip=\r\n", {} },
        { Device + "Tip=XRAPOR\r\n", {} },
        { Device + "Tip=Bilinmeyen\r\n", {} },
        { Device + "Tip=İPTAL\r\n", "[YazarKasa] SatisNo" },
        { Device + "Tip=İPTAL\r\nSatisNo=F1\r\n", {} },
        { sale, "[Fis] AltToplam" },
        { sale + "[Fis]\r\nAltToplam=10\r\n", "[Musteri] eSenaryo" },
        { sale + "[Fis]\r\nAltToplam=10\r\n[Musteri]\r\neSenaryo=1\r\n", "[1] Miktar, Fiyat" },
        { sale + "[Fis]\r\nAltToplam=10\r\n[Musteri]\r\neSenaryo=1\r\n[1]\r\nMiktar=1\r\n", "[1] Miktar, Fiyat" },
        { sale + "[Fis]\r\nAltToplam=10\r\n[Musteri]\r\neSenaryo=1\r\n[Kalem]\r\nMiktar=1\r\nFiyat=10\r\n",
            "[1] Miktar, Fiyat" },
        { sale + "[Fis]\r\nAltToplam=10\r\n[Musteri]\r\neSenaryo=1\r\n[2]\r\nFiyat=10\r\nMiktar=1\r\n", {} },
        // In any order the back office writes them.
        { "[1]\r\nMiktar=1\r\nFiyat=10\r\n[Musteri]\r\neSenaryo=1\r\n[Fis]\r\nAltToplam=10\r\n" + sale, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job.toStdString());
        const std::optional<QString> missing = MissingFromJob(JobFile::FromBytes(c.job));
        EXPECT_EQ(missing.value_or(QString()), c.missing);
    }
}

// The service on a clock the test moves, the quiet period off, the incomplete wait as it comes.
struct Rig {
    test::LinkHarness Harness;
    test::RecordingOperations Operations;
    qint64 Now = 1000;
    bool Inbox = QDir().mkpath(Harness.Folder.File(QStringLiteral("tavro"))); // watched from the start
    InboxPoller Poller { Harness.Link, Operations, [this] { return Now; } };

    explicit Rig(const QByteArray& servis = "[Servis]\r\nSessizlikMs=0\r\n")
    {
        Harness.Folder.Write(QStringLiteral("Ayar.ini"), servis);
        Harness.Link.Baglandi = true;
    }
    // Written in place, as the INI routines write, key by key.
    void WriteInPlace(const QByteArray& bytes) { Harness.Folder.Write(QStringLiteral("tavro/s.ini"), bytes); }
    // Runs passes until one does not stop at the file for having changed since the last look.
    InboxPoller::PassReport Pass()
    {
        InboxPoller::PassReport report = Poller.RunPass();
        if (Harness.Operator.LogLines.filter(QStringLiteral("henüz yazılıyor")).size() > m_busyLines) {
            m_busyLines = Harness.Operator.LogLines.filter(QStringLiteral("henüz yazılıyor")).size();
            report = Poller.RunPass();
        }
        return report;
    }
    QString WhereIs() const
    {
        for (const char* folder : { "tavro", "tavro/onay", "tavro/red" }) {
            if (QFileInfo(Harness.Folder.File(QString::fromLatin1(folder) + QStringLiteral("/s.ini"))).isFile())
                return QString::fromLatin1(folder);
        }
        return QStringLiteral("-");
    }
    QStringList Lines() const { return Harness.Operator.LogLines.filter(QStringLiteral("eksik")); }

private:
    qsizetype m_busyLines = 0;
};

TEST(IncompleteJobTest, AJobWrittenInPlaceWaitsForItsRestWhileItChanges)
{
    Rig rig;
    const QByteArray sale = Device + "Tip=SATIŞ\r\n";
    const QString waiting = QStringLiteral("\"s.ini\" eksik ([YazarKasa] Port yok); tamamlanması bekleniyor.");

    rig.WriteInPlace("[YazarKasa]\r\nIP=127.0.0.1\r\n");
    EXPECT_EQ(rig.Pass().Skipped.size(), 1);
    EXPECT_EQ(rig.Lines(), QStringList { waiting });
    // The service wakes when the wait would end.
    EXPECT_EQ(rig.Poller.Arrivals().DueInMs(), 10'001);

    // Nine seconds on, the writer goes on: the wait starts again from its last write.
    rig.Now += 9'000;
    rig.WriteInPlace(sale + "[Fis]\r\nAltToplam=10\r\n");
    EXPECT_EQ(rig.Pass().Skipped.size(), 1);
    rig.Now += 9'999;
    EXPECT_EQ(rig.Pass().Skipped.size(), 1);
    EXPECT_TRUE(rig.Operations.Calls.isEmpty());
    EXPECT_EQ(rig.WhereIs(), "tavro");
    EXPECT_EQ(rig.Lines(), QStringList { waiting }) << "said once while it waits";

    // Whole: taken at once, with nothing more said.
    rig.WriteInPlace(sale + "[Fis]\r\nAltToplam=10\r\n[Musteri]\r\neSenaryo=1\r\n[1]\r\nMiktar=1\r\nFiyat=10\r\n");
    rig.Pass();
    EXPECT_EQ(rig.Operations.Calls, QStringList { "SendSale s.ini" });
    EXPECT_EQ(rig.Lines(), QStringList { waiting });
}

TEST(IncompleteJobTest, AJobLeftIncompleteIsTakenAsItIsAfterTheWait)
{
    const struct {
        const char* what;
        QByteArray servis;
        qint64 waitMs; // the quiet after which it is taken
        QString taken; // the line then; empty: none
    } cases[] = {
        { "ten seconds by default", "[Servis]\r\nSessizlikMs=0\r\n", 10'000,
            "\"s.ini\" 10 sn boyunca eksik kaldı ([Fis] AltToplam yok); olduğu gibi işleniyor." },
        { "as Ayar.ini sets it", "[Servis]\r\nSessizlikMs=0\r\nEksikBeklemeSn=3\r\n", 3'000,
            "\"s.ini\" 3 sn boyunca eksik kaldı ([Fis] AltToplam yok); olduğu gibi işleniyor." },
        { "switched off", "[Servis]\r\nSessizlikMs=0\r\nEksikBeklemeSn=0\r\n", 0, {} },
        { "not a number: the default", "[Servis]\r\nSessizlikMs=0\r\nEksikBeklemeSn=on\r\n", 10'000,
            "\"s.ini\" 10 sn boyunca eksik kaldı ([Fis] AltToplam yok); olduğu gibi işleniyor." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.servis);
        rig.WriteInPlace(Device + "Tip=SATIŞ\r\n");
        if (c.waitMs > 0) {
            rig.Pass();
            rig.Now += c.waitMs - 1;
            rig.Pass();
            EXPECT_TRUE(rig.Operations.Calls.isEmpty());
            rig.Now += 1;
        }
        rig.Pass();
        // As a file renamed in would be: here the sale's own refusals decide.
        EXPECT_EQ(rig.Operations.Calls, QStringList { "SendSale s.ini" });
        if (!c.taken.isEmpty()) {
            EXPECT_EQ(rig.Lines().last(), c.taken);
        } else {
            EXPECT_TRUE(rig.Lines().isEmpty());
        }
    }
}

TEST(IncompleteJobTest, AFileRenamedInIsJudgedAtOnce)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows announces a file moved in from another folder as created: it counts as written in place";
#endif
    Rig rig;
    const QString outside = rig.Harness.Folder.Write(QStringLiteral("s.ini"), Device + "Tip=SATIŞ\r\n");
    ASSERT_TRUE(QFile::rename(outside, rig.Harness.Folder.File(QStringLiteral("tavro/s.ini"))));
    // Some systems tell of the rename a moment later.
    QDeadlineTimer deadline(5000);
    while (rig.Poller.Arrivals().DueInMs() != 0 && !deadline.hasExpired())
        QThread::msleep(5);

    rig.Poller.RunPass();

    EXPECT_EQ(rig.Operations.Calls, QStringList { "SendSale s.ini" });
    EXPECT_TRUE(rig.Lines().isEmpty());
}

} // namespace
} // namespace orvento
