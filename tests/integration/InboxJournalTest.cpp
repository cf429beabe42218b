// The automatic receipt service with its journal, against yazarkasa-sim, with a fault injected at
// the exact point: a sale is never sent twice on the program's own, and a result the device gave
// always reaches the job file.

#include "device/CurlTransport.h"
#include "inbox/DeviceOperations.h"
#include "inbox/InboxPoller.h"
#include "inbox/Journal.h"
#include "jobs/JobFile.h"
#include "support/LinkHarness.h"
#include "support/NoQuietPeriod.h"
#include "support/SimProcess.h"
#include "support/SyncCounter.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace orvento;
using namespace orvento::test;

namespace {

// The real transport, with something done the moment the exchange is over and before anything of
// the answer is used.
class FaultAfterExchange final : public Transport {
public:
    std::function<void()> After;

    HttpResult Post(const HttpRequest& request) override
    {
        HttpResult result = m_curl.Post(request);
        if (After)
            After();
        return result;
    }

private:
    CurlTransport m_curl;
};

class InboxJournalTest : public ::testing::Test {
protected:
    InboxJournalTest()
    {
        Harness.Link.TimeoutMs = 2000;
        Harness.Link.SetTransport(&Device);
        NoQuietPeriod(Harness.Folder);
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cout << "yazarkasa-sim journal:\n"
                      << Sim.JournalText() << "\nlog:\n"
                      << Harness.Operator.LogText().toStdString() << std::endl;
    }

    QString Drop(const QString& name, const QByteArray& tip, const QByteArray& more)
    {
        return Harness.Folder.Write("tavro/" + name,
            "[YazarKasa]\r\nIP=127.0.0.1\r\nPort=" + QByteArray::number(Sim.HttpPort())
                + "\r\nSeriNo=AT0000124707\r\nTip=" + tip + "\r\n" + more);
    }
    QString DropSale(const QString& name = QStringLiteral("s.ini"))
    {
        return Drop(name, "SATIŞ",
            "[Fis]\r\nOnay=0\r\nAltToplam=1234,5\r\nOdemeTuru=1\r\nOdemeTutari=1234,5\r\n[Musteri]\r\neSenaryo=1\r\n"
            "[1]\r\nKalemAdi=Çay\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=1234,5\r\nBirim=ADET\r\n");
    }

    int SalesReceived() const
    {
        int sales = 0;
        for (const JournalEntry& entry : Sim.Journal())
            sales += entry.Target == "/CompleteSale";
        return sales;
    }
    // The invoice numbers of the sales the stand-in completed, whether or not their reply arrived.
    std::vector<std::string> InvoicesIssued() const
    {
        std::vector<std::string> invoices;
        const std::regex invoice("\"InvoiceNo\":\"(ORV[0-9]+)\"");
        for (const JournalReply& reply : Sim.Replies()) {
            std::smatch found;
            if (std::regex_search(reply.Body, found, invoice))
                invoices.push_back(found[1].str());
        }
        return invoices;
    }

    QString RunPass()
    {
        try {
            Report = Poller->RunPass();
            return {};
        } catch (const Error& e) {
            return e.Message();
        }
    }

    Journal::Entry LastEntry()
    {
        Journal journal(Harness.Folder.File(QString::fromLatin1(Journal::FileName)), Harness.Clock);
        const auto entries = journal.Entries();
        return entries.empty() ? Journal::Entry {} : entries.back();
    }

    SimProcess Sim;
    LinkHarness Harness;
    FaultAfterExchange Device;
    DeviceOperations Operations;
    std::optional<InboxPoller> Poller { std::in_place, Harness.Link, Operations };
    InboxPoller::PassReport Report;
};

TEST_F(InboxJournalTest, AnAnswerThatCouldNotBeWrittenBackIsAppliedLaterWithoutSendingAgain)
{
    const QString path = DropSale();
    const QByteArray dropped = Harness.Folder.Read("tavro/s.ini");
    // The back office opens the job file just as the device answers, and keeps it open.
    int held = -1;
    Device.After = [&] {
        if (held < 0)
            held = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    };

    EXPECT_TRUE(RunPass().startsWith(QStringLiteral("Cannot create file \"%1\".").arg(QDir::toNativeSeparators(path))));
    EXPECT_EQ(Harness.Folder.Read("tavro/s.ini"), dropped);
    EXPECT_EQ(LastEntry().Current, Journal::State::Answered);

    ::close(held);
    Harness.Operator.LogLines.clear();
    EXPECT_EQ(RunPass(), QString());

    EXPECT_EQ(SalesReceived(), 1);
    const std::vector<std::string> issued = InvoicesIssued();
    ASSERT_EQ(issued.size(), 1u);
    const JobFile filed = JobFile::Open(Harness.Folder.File("tavro/onay/s.ini"));
    EXPECT_EQ(filed.ReadInteger("Fis", "Onay", -1), 1);
    EXPECT_EQ(filed.ReadString("Sonuc", "FaturaNo").toStdString(), issued[0]);
    EXPECT_EQ(Harness.Settings.LoadSetting(QStringLiteral("Son Fiş No"), {}, QStringLiteral("Genel")).toStdString(),
        issued[0]);
    EXPECT_TRUE(
        Harness.Operator.LogLines.contains(QStringLiteral("Kayıtlı cevap uygulandı (05.03.2026 14:07:09): s.ini")));
    EXPECT_TRUE(Harness.Operator.LogLines.contains(QStringLiteral("----- Satış Tmamlandı :) ------")));
    const Journal::Entry entry = LastEntry();
    EXPECT_EQ(entry.Current, Journal::State::Closed);
    EXPECT_EQ(entry.Reason, Journal::CloseReason::WrittenBack);
}

#ifdef __linux__
// A job waits for the disk only where a power cut would otherwise cost a sale or a result: the
// journal before sending and on the answer, the job file's new content and its place in the
// inbox (on the disk before the journal may close the job), and the close. A sale's last invoice
// number in Ayar.ini, which nothing reads back, has its content on the disk before it replaces
// the file, but the replacement is left to the system.
TEST_F(InboxJournalTest, AJobWaitsForTheDiskOnlyWhereAPowerCutWouldCostASaleOrAResult)
{
    const std::string base = QFileInfo(Harness.Folder.Path()).canonicalFilePath().toStdString();
    const auto what = [&](const std::string& path) -> std::string {
        const std::string folder = path.substr(0, path.rfind('/'));
        if (path == base + "/IsKaydi.db-wal")
            return "journal";
        if (folder == base + "/tavro/.orvento-tmp")
            return "job file";
        if (path == base + "/tavro")
            return "inbox folder";
        if (folder == base + "/.orvento-tmp")
            return "Ayar.ini";
        if (path == base)
            return "program folder";
        return path;
    };
    // The first job pairs and saves the device's address, which must survive a power cut.
    Drop(QStringLiteral("x.ini"), "XRAPOR", "[Fis]\r\nOnay=0\r\n");
    ASSERT_EQ(RunPass(), QString());

    const struct {
        const char* Name;
        std::function<void()> DropJob;
        std::vector<std::string> Synced;
    } cases[] = {
        { "sale", [&] { DropSale(); }, { "journal", "journal", "job file", "inbox folder", "Ayar.ini", "journal" } },
        { "X report", [&] { Drop(QStringLiteral("x2.ini"), "XRAPOR", "[Fis]\r\nOnay=0\r\n"); },
            { "journal", "journal", "job file", "inbox folder", "journal" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.DropJob();
        SyncedPaths::Start();
        EXPECT_EQ(RunPass(), QString());
        std::vector<std::string> synced;
        for (const std::string& path : SyncedPaths::Stop())
            synced.push_back(what(path));
        EXPECT_EQ(synced, c.Synced);
        EXPECT_EQ(Report.Filed.size(), 1);
    }
    EXPECT_EQ(LastEntry().Reason, Journal::CloseReason::WrittenBack);
}
#endif

// The device completed the sale, but its answer never came: the operator decides, every time.
TEST_F(InboxJournalTest, AJobWithoutAnAnswerWaitsForTheOperator)
{
    const QString saleQuestion = QStringLiteral(
        "\"s.ini\" işi (SATIŞ, 1.234,50 TL) 05.03.2026 14:07:09 saatinde cihaza gönderildi, cevap alınamadı. Cihaz "
        "işlemi tamamlamış olabilir; cihazı kontrol edin.");
    const struct {
        UnansweredJobChoice Answer;
        QString Logged;
        QString At; // where s.ini is afterwards, below tavro
        int Onay; // -1: as dropped
        int Sales; // CompleteSale requests the stand-in received in all
        bool Held;
    } cases[] = {
        { UnansweredJobChoice::CountAsNotDone, QStringLiteral("\"s.ini\": Yapılmadı Say seçildi."),
            QStringLiteral("red/s.ini"), 0, 1, false },
        { UnansweredJobChoice::Hold, QStringLiteral("\"s.ini\": Beklet seçildi; otomatik fiş servisi durduruldu."),
            QStringLiteral("s.ini"), -1, 1, true },
        { UnansweredJobChoice::SendAgain, QStringLiteral("\"s.ini\": Yeniden Gönder seçildi."),
            QStringLiteral("onay/s.ini"), 1, 2, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Logged.toStdString());
        // A program started afresh over an empty folder; the last one ends first, since Windows
        // removes no file a program has open.
        Poller.reset();
        QDir(Harness.Folder.File("tavro")).removeRecursively();
        const QString journal = Harness.Folder.File(QString::fromLatin1(Journal::FileName));
        QFile::remove(journal);
        ASSERT_FALSE(QFileInfo::exists(journal));
        Poller.emplace(Harness.Link, Operations);
        Harness.Operator.Questions.clear();
        const int before = SalesReceived();
        DropSale();
        const QByteArray dropped = Harness.Folder.Read("tavro/s.ini");
        Sim.SetScenario(R"({"rules":[{"endpoint":"CompleteSale","action":"complete-drop"}]})");

        EXPECT_EQ(RunPass(), QStringLiteral("REST request failed: Execution of request terminated with unknown error"));
        EXPECT_TRUE(Harness.Operator.Questions.empty()) << "the failure itself stops the service first";

        // The operator switches the service on again; a second job waits behind the first.
        Drop(QStringLiteral("z.ini"), "ZRAPOR", "[Fis]\r\nOnay=0\r\n");
        Harness.Operator.Answers = { c.Answer };
        Harness.Operator.LogLines.clear();
        EXPECT_EQ(RunPass(), QString());

        ASSERT_EQ(Harness.Operator.Questions.size(), 1u);
        EXPECT_EQ(Harness.Operator.Questions[0], saleQuestion);
        EXPECT_TRUE(Harness.Operator.LogLines.contains(c.Logged));
        EXPECT_EQ(Report.Held, c.Held);
        EXPECT_EQ(SalesReceived() - before, c.Sales);
        ASSERT_TRUE(QFileInfo::exists(Harness.Folder.File("tavro/" + c.At)));
        if (c.Onay < 0) {
            EXPECT_EQ(Harness.Folder.Read("tavro/s.ini"), dropped);
            EXPECT_TRUE(QFileInfo::exists(Harness.Folder.File("tavro/z.ini"))) << "the jobs after it wait";
        } else {
            EXPECT_EQ(JobFile::Open(Harness.Folder.File("tavro/" + c.At)).ReadInteger("Fis", "Onay", -1), c.Onay);
            EXPECT_TRUE(QFileInfo::exists(Harness.Folder.File("tavro/onay/z.ini")));
        }
    }
}

TEST_F(InboxJournalTest, ACommandWithoutAnAnswerIsNotSentAgainEither)
{
    Drop(QStringLiteral("z.ini"), "ZRAPOR", "[Fis]\r\nOnay=0\r\n");
    Sim.SetScenario(R"({"rules":[{"endpoint":"QueryReport","action":"complete-late"}]})");
    EXPECT_EQ(RunPass(), QStringLiteral("REST request failed: Execution of request terminated with unknown error"));

    EXPECT_EQ(RunPass(), QString());
    ASSERT_EQ(Harness.Operator.Questions.size(), 1u);
    EXPECT_EQ(Harness.Operator.Questions[0],
        QStringLiteral("\"z.ini\" işi (ZRAPOR) 05.03.2026 14:07:09 saatinde cihaza gönderildi, cevap alınamadı. Cihaz "
                       "işlemi tamamlamış olabilir; cihazı kontrol edin."));
    EXPECT_TRUE(Report.Held) << "nobody answered: the job is held";
    int reports = 0;
    for (const JournalEntry& entry : Sim.Journal())
        reports += entry.Target == "/QueryReport";
    EXPECT_EQ(reports, 1);
}

// A journal that cannot be written is an error like a file error: nothing is sent without it.
TEST_F(InboxJournalTest, AJournalThatCannotBeWrittenStopsTheServiceBeforeAnythingIsSent)
{
    const QString database = Harness.Folder.File(QString::fromLatin1(Journal::FileName));
    ASSERT_TRUE(QDir().mkpath(database));
    DropSale();
    const QByteArray dropped = Harness.Folder.Read("tavro/s.ini");

    EXPECT_EQ(RunPass(),
        QStringLiteral("İş kaydı yazılamadı: %1: unable to open database file")
            .arg(QDir::toNativeSeparators(database)));
    EXPECT_EQ(SalesReceived(), 0);
    EXPECT_EQ(Harness.Folder.Read("tavro/s.ini"), dropped);
}

} // namespace
