#include "inbox/InboxPoller.h"

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "support/HeldFile.h"
#include "support/LinkHarness.h"
#include "support/NoQuietPeriod.h"
#include "support/RecordingOperations.h"
#include "support/SystemTexts.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orvento {
namespace {

// A base folder with an inbox, operations that record what the pass asks of them, and the pass.
struct Rig {
    test::LinkHarness Harness;
    test::RecordingOperations Operations;
    InboxPoller Poller { Harness.Link, Operations };

    Rig() { test::NoQuietPeriod(Harness.Folder); }

    QString Drop(const QString& name, const QByteArray& bytes) const
    {
        return Harness.Folder.Write(QStringLiteral("tavro/") + name, bytes);
    }
    // "tavro", "onay" or "red": where the file is now; "-" when it is nowhere.
    QString WhereIs(const QString& name) const
    {
        for (const char* folder : { "tavro", "tavro/onay", "tavro/red" }) {
            if (QFileInfo(Harness.Folder.File(QString::fromLatin1(folder) + u'/' + name)).isFile())
                return QFileInfo(QString::fromLatin1(folder)).fileName();
        }
        return QStringLiteral("-");
    }
    QByteArray Bytes(const QString& relative) const { return Harness.Folder.Read(relative); }
    // The inbox files in the order the pass meets them.
    QStringList Order() const
    {
        QStringList names;
        for (const QString& path : FileSystem::ListFiles(Harness.Folder.File(QStringLiteral("tavro"))))
            names.append(QFileInfo(path).fileName());
        return names;
    }
    QStringList LogLinesWith(const QString& part) const { return Harness.Operator.LogLines.filter(part); }
};

QByteArray Job(const QByteArray& tip, const QByteArray& more = {}, const QByteArray& ip = "127.0.0.1",
    const QByteArray& port = "4568", const QByteArray& serial = "AT0000124707")
{
    return "[YazarKasa]\r\nIP=" + ip + "\r\nPort=" + port + "\r\nSeriNo=" + serial + "\r\nTip=" + tip + "\r\n" + more;
}

TEST(InboxPollerTest, EachJobGoesToTheOperationItsTypeNamesAndIsFiledByItsOutcome)
{
    struct Case {
        const char* what;
        QByteArray job;
        QString call; // empty: nothing sent
        const char* folder;
        bool unchanged; // the file is filed exactly as it was dropped
        QString logLine; // expected among the log lines; empty: none about this job
        QString summary; // the last line about this job
    };
    const QString unknown = QStringLiteral("red klasörüne taşındı.");
    // Every job filed gets its summary line, the reason of one filed unsent included.
    const QString confirmed = QStringLiteral("Daha önce onaylanmış (Onay dolu); gönderilmedi");
    const QString unknownType = QStringLiteral("Bilinmeyen iş tipi; gönderilmedi");
    const Case cases[] = {
        { "sale accepted", Job("SATIŞ", "[Test]\r\nOnay=1\r\n"), "SendSale j.ini", "onay", false, {},
            "j.ini · SATIŞ → onay" },
        { "sale rejected", Job("SATIŞ", "[Test]\r\nOnay=0\r\nHasError=1\r\n"), "SendSale j.ini", "red", false, {},
            "j.ini · SATIŞ → red" },
        { "cancel", Job("İPTAL", "SatisNo=ORV2026000000042\r\n"), "SendCancelSale j.ini ORV2026000000042", "onay", true,
            {}, "j.ini · İPTAL → onay" },
        { "cancel without number", Job("İPTAL"), "SendCancelSale j.ini ", "onay", true, {}, "j.ini · İPTAL → onay" },
        { "X report", Job("XRAPOR"), "SendXReport j.ini", "onay", true, {}, "j.ini · XRAPOR → onay" },
        { "Z report refused", Job("ZRAPOR", "[Test]\r\nHasError=1\r\n"), "SendZReport j.ini", "red", true, {},
            "j.ini · ZRAPOR → red" },
        { "batch end-of-day", Job("TOPGUNSONU"), "SendBatchEod j.ini", "onay", true, {}, "j.ini · TOPGUNSONU → onay" },
        { "reboot", Job("RESTART"), "SendReboot j.ini", "onay", true, {}, "j.ini · RESTART → onay" },
        { "payment types", Job("ODETIP"), "RefreshPaymentTypes j.ini", "onay", true, {}, "j.ini · ODETIP → onay" },
        // Already confirmed: sent before, never again, whatever its type.
        { "confirmed sale", Job("SATIŞ", "[Fis]\r\nOnay=1\r\n"), {}, "red", true, {},
            "j.ini · SATIŞ → red, HATA ONAY " + confirmed },
        { "confirmed, hexadecimal", Job("XRAPOR", "[fis]\r\nonay=$1\r\n"), {}, "red", true, {},
            "j.ini · XRAPOR → red, HATA ONAY " + confirmed },
        { "confirmed, unknown type", Job("?", "[Fis]\r\nOnay=-1\r\n"), {}, "red", true, {},
            "j.ini · ? → red, HATA ONAY " + confirmed },
        // Not a whole number, so not confirmed.
        { "Onay with a comment", Job("SATIŞ", "[Fis]\r\nOnay=1 ; done\r\n"), "SendSale j.ini", "onay", true, {},
            "j.ini · SATIŞ → onay" },
        // Types are compared exactly; anything else is sent nowhere and goes to red as it came.
        { "lower case", Job("satış"), {}, "red", true, "Bilinmeyen iş tipi \"satış\": j.ini " + unknown,
            "j.ini · satış → red, HATA TIP " + unknownType },
        { "without the Turkish capital", Job("SATIS"), {}, "red", true,
            "Bilinmeyen iş tipi \"SATIS\": j.ini " + unknown, "j.ini · SATIS → red, HATA TIP " + unknownType },
        { "quotes in the type", Job("X\"\\Y"), {}, "red", true, "Bilinmeyen iş tipi \"X\\\"\\\\Y\": j.ini " + unknown,
            "j.ini · X\"\\Y → red, HATA TIP " + unknownType },
        { "no type", "[Fis]\r\nAltToplam=1\r\n", {}, "red", true, "Bilinmeyen iş tipi \"\": j.ini " + unknown,
            "j.ini ·  → red, HATA TIP " + unknownType },
        { "empty file", "", {}, "red", true, "Bilinmeyen iş tipi \"\": j.ini " + unknown,
            "j.ini ·  → red, HATA TIP " + unknownType },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.Harness.Link.Baglandi = true;
        rig.Drop("j.ini", c.job);

        const InboxPoller::PassReport report = rig.Poller.RunPass();

        EXPECT_EQ(rig.Operations.Calls, c.call.isEmpty() ? QStringList() : QStringList { c.call });
        EXPECT_EQ(rig.WhereIs("j.ini"), QString::fromLatin1(c.folder));
        EXPECT_EQ(
            report.Filed, QStringList { rig.Harness.Folder.File(QStringLiteral("tavro/%1/j.ini").arg(c.folder)) });
        if (c.unchanged) {
            EXPECT_EQ(rig.Bytes(QStringLiteral("tavro/%1/j.ini").arg(c.folder)), c.job);
        }
        const QStringList expected
            = c.logLine.isEmpty() ? QStringList { c.summary } : QStringList { c.logLine, c.summary };
        EXPECT_EQ(rig.LogLinesWith("j.ini"), expected);
    }
}

TEST(InboxPollerTest, EachJobNamesItsDeviceAndPairingIsTriedUntilItSucceeds)
{
    Rig rig;
    rig.Drop("a.ini", Job("XRAPOR", {}, "127.0.0.1", "4567", "AT1"));
    rig.Drop("b.ini", Job("ZRAPOR", {}, "127.0.0.2", "4568", "AT2"));
    rig.Drop("c.ini", Job("RESTART", {}, "127.0.0.3", "4569", "AT3"));
    const QStringList order = rig.Order();
    const std::map<QString, DeviceFields> device {
        { "a.ini", { "AT1", "4567", "127.0.0.1" } },
        { "b.ini", { "AT2", "4568", "127.0.0.2" } },
        { "c.ini", { "AT3", "4569", "127.0.0.3" } },
    };
    // The device refuses the first pairing; the next job pairs again, and once paired no more.
    rig.Operations.PairingResults = { false, true };

    rig.Poller.RunPass();

    const QStringList calls = rig.Operations.Calls;
    ASSERT_EQ(calls.size(), 5) << calls.join(" | ").toStdString();
    EXPECT_EQ(calls[0], "PairDevice");
    EXPECT_TRUE(calls[1].endsWith(order[0])) << calls[1].toStdString();
    EXPECT_EQ(calls[2], "PairDevice");
    for (int i = 0; i < 3; ++i) {
        const int at = i == 0 ? 1 : i + 2;
        SCOPED_TRACE(order[i].toStdString());
        EXPECT_TRUE(calls[at].endsWith(u' ' + order[i])) << calls[at].toStdString();
        // The pairing before a job already goes to that job's device.
        EXPECT_EQ(rig.Operations.FieldsAtCall[at], device.at(order[i]));
        EXPECT_EQ(rig.WhereIs(order[i]), "onay");
    }
    EXPECT_EQ(rig.Operations.FieldsAtCall[0], device.at(order[0]));
    EXPECT_EQ(rig.Operations.FieldsAtCall[2], device.at(order[1]));
    // The window shows the last job's device afterwards, and was told each time.
    EXPECT_EQ(rig.Harness.Link.Fields(), device.at(order[2]));
    EXPECT_EQ(rig.Harness.Operator.FieldChanges, 3);
}

TEST(InboxPollerTest, AnErrorEndsThePassAtItsFileAndTheNextPassTakesItAfresh)
{
    struct Case {
        const char* what;
        QByteArray failing; // the second file in the inbox's order
        bool paired;
        QString pairingThrows;
        QString message;
        QStringList calls; // %1 the first file, %2 the failing one
    };
    const QByteArray utf16("\xFF\xFE[\0F\0i\0s\0]\0", 10);
    const Case cases[] = {
        { "operation fails", Job("SATIŞ", "[Test]\r\nThrow=Cihaza ulaşılamadı\r\n"), true, {},
            QStringLiteral("Cihaza ulaşılamadı"), { "SendXReport %1", "SendSale %2" } },
        // The first job's pairing is refused, so the failing one pairs again.
        { "pairing fails", Job("SATIŞ"), false, QStringLiteral("Pairing failed"), QStringLiteral("Pairing failed"),
            { "PairDevice", "SendXReport %1", "PairDevice" } },
        { "not UTF-8", utf16, true, {},
            QStringLiteral("No mapping for the Unicode character exists in the target multi-byte code page"),
            { "SendXReport %1" } },
        { "a NUL byte", QByteArray("[YazarKasa]\r\nTip=SATIŞ\r\n\0[1]\r\nKalemAdi=Çay\r\n", 46), true, {},
            QStringLiteral("No mapping for the Unicode character exists in the target multi-byte code page"),
            { "SendXReport %1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        for (const char* name : { "a.ini", "b.ini", "c.ini" })
            rig.Drop(name, Job("XRAPOR"));
        const QStringList order = rig.Order();
        rig.Drop(order[1], c.failing);
        rig.Harness.Link.Baglandi = c.paired;
        rig.Operations.PairingResults = { false };
        rig.Operations.During = [&](JobFile*) { rig.Operations.PairingThrows = c.pairingThrows; };

        // The log names the file that stopped the service, after whatever else it says of the error.
        const auto stops = [&] {
            try {
                rig.Poller.RunPass();
                ADD_FAILURE() << "the pass went through";
            } catch (const Error& e) {
                EXPECT_EQ(e.Message(), c.message);
                EXPECT_EQ(e.CauseLines().value(e.CauseLines().size() - 1), order[1] + ": " + c.message);
            }
        };
        stops();

        EXPECT_EQ(rig.WhereIs(order[0]), "onay");
        EXPECT_EQ(rig.WhereIs(order[1]), "tavro");
        EXPECT_EQ(rig.Bytes("tavro/" + order[1]), c.failing);
        EXPECT_EQ(rig.WhereIs(order[2]), "tavro");
        QStringList expected;
        for (const QString& call : c.calls)
            expected.append(QString(call).replace("%1", order[0]).replace("%2", order[1]));
        EXPECT_EQ(rig.Operations.Calls, expected) << "the files after the failing one are not touched";

        // Switched back on, the service meets the same file first and stops again.
        rig.Operations.Calls.clear();
        rig.Operations.During = nullptr;
        rig.Operations.PairingThrows = c.pairingThrows;
        stops();
        EXPECT_EQ(rig.WhereIs(order[1]), "tavro");
        EXPECT_EQ(rig.WhereIs(order[2]), "tavro");
    }
}

TEST(InboxPollerTest, APassTakesTheFilesDirectlyInTheInboxAsListedAtItsStart)
{
    Rig rig;
    rig.Harness.Link.Baglandi = true;
    rig.Drop(".gizli", Job("XRAPOR"));
    rig.Drop("alt/ic.ini", Job("XRAPOR"));
    rig.Drop(".orvento-tmp/.j.ini.1a2b.tmp", Job("XRAPOR"));
    rig.Drop("onay/eski.ini", Job("XRAPOR"));
    // A job dropped while the pass runs waits for the next pass.
    rig.Operations.During = [&](JobFile*) {
        if (!QFileInfo::exists(rig.Harness.Folder.File("tavro/yeni.ini")))
            rig.Drop("yeni.ini", Job("ZRAPOR"));
    };

    rig.Poller.RunPass();
    EXPECT_EQ(rig.Operations.Calls, QStringList { "SendXReport .gizli" });
    EXPECT_EQ(rig.WhereIs(".gizli"), "onay");
    EXPECT_EQ(rig.WhereIs("yeni.ini"), "tavro");
    EXPECT_TRUE(QFileInfo::exists(rig.Harness.Folder.File("tavro/alt/ic.ini")));
    EXPECT_TRUE(QFileInfo::exists(rig.Harness.Folder.File("tavro/.orvento-tmp/.j.ini.1a2b.tmp")));

    rig.Poller.RunPass();
    EXPECT_EQ(rig.Operations.Calls, (QStringList { "SendXReport .gizli", "SendZReport yeni.ini" }));
    EXPECT_EQ(rig.WhereIs("yeni.ini"), "onay");
}

// Linux hands names over as bytes; one that is not UTF-8 cannot be opened or moved through a
// path made of text. It is said once while it stays, and the jobs around it go on.
TEST(InboxPollerTest, ANameThatCannotBeReadIsSaidOnceAndLeftAlone)
{
#ifdef _WIN32
    GTEST_SKIP() << "names are UTF-16 here, and every one goes back to the system as it came";
#else
    Rig rig;
    rig.Harness.Link.Baglandi = true;
    rig.Drop("a.ini", Job("XRAPOR"));
    rig.Drop(QStringLiteral("\uFEFFbom.ini"), Job("ZRAPOR")); // UTF-8 all the same: a job like any other
    const QByteArray inbox = QFile::encodeName(rig.Harness.Folder.File("tavro")) + '/';
    const auto drop = [&](const QByteArray& name) {
        const int fd = ::open((inbox + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "[YazarKasa]\r\nTip=XRAPOR\r\n", 25), 25);
        ::close(fd);
    };
    drop("bad\377\376.ini");
    drop("yol\\\xC3\x01.ini");
    const QStringList said = { QStringLiteral("Okunamayan dosya adı tavro klasöründe: bad\\377\\376.ini"),
        QStringLiteral("Okunamayan dosya adı tavro klasöründe: yol\\134\\303\\001.ini") };
    const auto saidSorted = [&] {
        QStringList lines = rig.LogLinesWith("Okunamayan");
        lines.sort();
        return lines;
    };

    rig.Poller.RunPass();
    EXPECT_EQ(saidSorted(), said);
    EXPECT_EQ(rig.WhereIs("a.ini"), "onay");
    EXPECT_EQ(rig.WhereIs(QStringLiteral("\uFEFFbom.ini")), "onay");
    EXPECT_EQ(rig.Operations.Calls.size(), 2);
    EXPECT_EQ(::access((inbox + "bad\377\376.ini").constData(), F_OK), 0) << "left where it is";

    rig.Poller.RunPass();
    EXPECT_EQ(saidSorted(), said) << "said once while it stays";

    // Taken away and brought back, it is said again.
    ASSERT_EQ(::unlink((inbox + "bad\377\376.ini").constData()), 0);
    rig.Poller.RunPass();
    drop("bad\377\376.ini");
    rig.Poller.RunPass();
    EXPECT_EQ(rig.LogLinesWith("bad").size(), 2);
    EXPECT_EQ(rig.Operations.Calls.size(), 2) << "nothing of it is sent";
#endif
}

TEST(InboxPollerTest, AMissingInboxIsLeftMissing)
{
    Rig rig;
    const InboxPoller::PassReport report = rig.Poller.RunPass();
    EXPECT_TRUE(report.Filed.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(rig.Harness.Folder.File("tavro")));
    EXPECT_TRUE(rig.Operations.Calls.isEmpty());
}

TEST(InboxPollerTest, AJobWhoseNameIsTakenStaysAndIsNeverSentTwice)
{
    Rig rig;
    rig.Harness.Link.Baglandi = true;
    rig.Drop("onay/s.ini", "earlier job");
    rig.Drop("s.ini", Job("SATIŞ", "[Test]\r\nOnay=1\r\n"));

    // Sent and confirmed, but onay/s.ini is taken: the file stays, confirmed.
    InboxPoller::PassReport report = rig.Poller.RunPass();
    EXPECT_EQ(report.Left, QStringList { rig.Harness.Folder.File("tavro/s.ini") });
    EXPECT_EQ(rig.WhereIs("s.ini"), "tavro");
    EXPECT_EQ(rig.Bytes("tavro/onay/s.ini"), "earlier job");
    EXPECT_EQ(JobFile::Open(rig.Harness.Folder.File("tavro/s.ini")).ReadInteger("Fis", "Onay", 0), 1);

    // Our own write-back is no sign of a file still being written: the next pass files it, unsent.
    report = rig.Poller.RunPass();
    EXPECT_EQ(report.Filed, QStringList { rig.Harness.Folder.File("tavro/red/s.ini") });
    EXPECT_EQ(rig.Operations.Calls, QStringList { "SendSale s.ini" });
    EXPECT_EQ(rig.Bytes("tavro/onay/s.ini"), "earlier job");

    // Taken in red too: it is read again at every pass and never sent.
    rig.Drop("s.ini", Job("SATIŞ", "[Fis]\r\nOnay=1\r\n"));
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(rig.Poller.RunPass().Left.size(), 1);
        EXPECT_EQ(rig.WhereIs("s.ini"), "tavro");
    }
    EXPECT_EQ(rig.Operations.Calls, QStringList { "SendSale s.ini" });
    // Each wait is told once, not at every pass.
    EXPECT_EQ(rig.Harness.Operator.LogLines.filter("s.ini"),
        (QStringList { QStringLiteral("\"s.ini\" onay klasöründe aynı adlı dosya olduğu için bekliyor."),
            QStringLiteral("s.ini · SATIŞ → red, HATA ONAY Daha önce onaylanmış (Onay dolu); gönderilmedi"),
            QStringLiteral("\"s.ini\" red klasöründe aynı adlı dosya olduğu için bekliyor.") }));
}

TEST(InboxPollerTest, AFileStillBeingWrittenWaitsWithoutStoppingTheService)
{
    Rig rig;
    rig.Harness.Link.Baglandi = true;
    const QString busy = rig.Drop("yaziliyor.ini", Job("XRAPOR"));
    rig.Drop("hazir.ini", Job("ZRAPOR"));
    const QString line = QStringLiteral("\"yaziliyor.ini\" henüz yazılıyor; sonraki turda alınacak.");

    // The back office still has it open for writing.
    test::HeldFile writer(busy, test::HeldFile::Access::Write);
    ASSERT_TRUE(writer.IsOpen());
    for (int pass = 0; pass < 2; ++pass) {
        const InboxPoller::PassReport report = rig.Poller.RunPass();
        EXPECT_EQ(report.Skipped, QStringList { busy });
    }
    EXPECT_EQ(rig.Operations.Calls, QStringList { "SendZReport hazir.ini" });
    EXPECT_EQ(rig.WhereIs("hazir.ini"), "onay");
    EXPECT_EQ(rig.Harness.Operator.LogLines.filter("yaziliyor.ini"), QStringList { line }) << "logged once";

    // It finishes: the pass after that still sees it changed and waits once more, in case the
    // file system could not tell that it was open; then it is a job like any other.
    ASSERT_TRUE(writer.Append("[Fis]\r\nEkBilgi=son\r\n"));
    writer.Release();
    EXPECT_EQ(rig.Poller.RunPass().Skipped, QStringList { busy });
    EXPECT_TRUE(rig.Operations.Calls.filter("yaziliyor.ini").isEmpty());
    EXPECT_EQ(rig.Poller.RunPass().Skipped, QStringList());
    EXPECT_EQ(rig.Operations.Calls.last(), "SendXReport yaziliyor.ini");
    EXPECT_EQ(rig.WhereIs("yaziliyor.ini"), "onay");
    EXPECT_EQ(rig.Harness.Operator.LogLines.filter("yaziliyor.ini"),
        (QStringList { line, QStringLiteral("yaziliyor.ini · XRAPOR → onay") }));

    // A new file of the same name later is a new file: found busy, it is logged again.
    rig.Drop("yaziliyor.ini", Job("XRAPOR"));
    test::HeldFile again(busy, test::HeldFile::Access::Write);
    ASSERT_TRUE(again.IsOpen());
    rig.Poller.RunPass();
    again.Release();
    EXPECT_EQ(rig.Harness.Operator.LogLines.filter("yaziliyor.ini").size(), 3);
}

// A move the system refuses for another reason than a taken name says the system's reason.
TEST(InboxPollerTest, AMoveTheSystemRefusesSaysWhy)
{
    Rig rig;
    rig.Harness.Link.Baglandi = true;
    rig.Drop("red", "not a folder"); // where the folder red should be (itself filed into red)
    rig.Drop("x.ini", Job("?"));

    InboxPoller::PassReport report;
    for (int pass = 0; pass < 2; ++pass)
        report = rig.Poller.RunPass();

    EXPECT_TRUE(report.Left.contains(rig.Harness.Folder.File("tavro/x.ini")));
    EXPECT_EQ(rig.LogLinesWith(QStringLiteral("\"x.ini\" red klasörüne taşınamadı")),
        QStringList { QStringLiteral("\"x.ini\" red klasörüne taşınamadı (%1); bekliyor.")
                          .arg(test::SystemTexts::NotAFolder()) });
}

// A job file another program keeps open (a virus scanner reading it) when its answer is written
// back: tried again with growing pauses for 10 s, the jobs after it waiting, and the log says why.
TEST(InboxPollerTest, AJobHeldByAnotherProgramIsWaitedForAndKeepsItsPlace)
{
    const QString inUse = QStringLiteral("The process cannot access the file because it is being used by another process");
    for (const int releasedAfter : { 3, 0 }) { // 0: held for good
        SCOPED_TRACE(releasedAfter);
        Rig rig;
        rig.Harness.Link.Baglandi = true;
        rig.Drop("a.ini", Job("SATIŞ", "[Test]\r\nOnay=1\r\n"));
        rig.Drop("b.ini", Job("ZRAPOR", "[Test]\r\nOnay=1\r\n"));
        const QStringList order = rig.Order();
        auto scanner = std::make_unique<test::HeldFile>(
            rig.Harness.Folder.File("tavro/" + order[0]), test::HeldFile::Access::Read);
        ASSERT_TRUE(scanner->IsOpen());
        std::vector<int> pauses;
        rig.Poller.Pause = [&](int ms) {
            pauses.push_back(ms);
            // Nothing after it has been sent meanwhile.
            EXPECT_EQ(rig.Operations.Calls.size(), 1);
            if (int(pauses.size()) == releasedAfter)
                scanner.reset();
        };

        QString stopped;
        try {
            rig.Poller.RunPass();
        } catch (const Error& e) {
            stopped = e.Message();
        }

        const QString line = QStringLiteral("\"%1\" başka bir program tarafından açık tutuluyor (%2); cevabı yazmak "
                                            "için 10 sn'ye kadar yeniden deneniyor, sonraki işler bekliyor.")
                                 .arg(order[0], inUse);
        EXPECT_EQ(rig.LogLinesWith(QStringLiteral("açık tutuluyor")), QStringList { line }) << "said once";
        if (releasedAfter > 0) {
            EXPECT_TRUE(stopped.isEmpty()) << stopped.toStdString();
            EXPECT_EQ(pauses, (std::vector<int> { 100, 200, 400 }));
            EXPECT_EQ(rig.WhereIs(order[0]), "onay");
            EXPECT_EQ(rig.Operations.Calls.size(), 2);
        } else {
            EXPECT_EQ(stopped,
                "Cannot create file \"" + QDir::toNativeSeparators(rig.Harness.Folder.File("tavro/" + order[0]))
                    + "\". " + inUse);
            EXPECT_EQ(pauses, (std::vector<int> { 100, 200, 400, 800, 1600, 3200, 3700 }));
            EXPECT_EQ(rig.WhereIs(order[0]), "tavro");
            EXPECT_EQ(rig.WhereIs(order[1]), "tavro") << "the job after it waits";
            EXPECT_EQ(rig.Operations.Calls.size(), 1);
        }
    }
}

// A back office that rewrites its file without changing its size (a digit corrected in place)
// is still writing it: the time tells, not only the size.
TEST(InboxPollerTest, AFileRewrittenToTheSameSizeIsStillBeingWritten)
{
    Rig rig;
    rig.Harness.Link.Baglandi = true;
    const QString path = rig.Drop("ayni.ini", Job("XRAPOR", "[Fis]\r\nEkBilgi=1\r\n"));
    {
        test::HeldFile writer(path, test::HeldFile::Access::Write);
        ASSERT_TRUE(writer.IsOpen());
        EXPECT_EQ(rig.Poller.RunPass().Skipped, QStringList { path });
    }
    const qint64 size = QFileInfo(path).size();
    rig.Drop("ayni.ini", Job("XRAPOR", "[Fis]\r\nEkBilgi=2\r\n"));
    ASSERT_EQ(QFileInfo(path).size(), size);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    file.close();

    EXPECT_EQ(rig.Poller.RunPass().Skipped, QStringList { path });
    EXPECT_TRUE(rig.Operations.Calls.isEmpty());
    EXPECT_EQ(rig.Poller.RunPass().Skipped, QStringList());
    EXPECT_EQ(rig.Operations.Calls, QStringList { "SendXReport ayni.ini" });
}

TEST(InboxPollerTest, OurOwnTemporaryFilesAreRemovedOnceAnHourOld)
{
    Rig rig;
    const QDateTime now = QDateTime::currentDateTime();
    struct Case {
        const char* name;
        qint64 ageSeconds;
        bool kept;
    };
    const Case cases[] = {
        { ".a.ini.1.tmp", 2 * 3600, false },
        { "b.tmp", 3600 + 60, false },
        { ".c.ini.2.tmp", 3600 - 60, true },
        { "d.tmp", 0, true },
    };
    for (const Case& c : cases) {
        QFile file(rig.Drop(QStringLiteral(".orvento-tmp/") + c.name, "x"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(now.addSecs(-c.ageSeconds), QFileDevice::FileModificationTime));
    }
    rig.Drop(".orvento-tmp/alt/e.tmp", "x"); // not ours to walk into

    rig.Poller.RunPass();

    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(rig.Harness.Folder.File(QStringLiteral("tavro/.orvento-tmp/") + c.name)), c.kept)
            << c.name;
    EXPECT_TRUE(QFileInfo::exists(rig.Harness.Folder.File("tavro/.orvento-tmp/alt/e.tmp")));
    EXPECT_TRUE(rig.Operations.Calls.isEmpty());
}

} // namespace
} // namespace orvento
