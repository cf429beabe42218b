// The automatic receipt service with its journal, against yazarkasa-sim, with a fault injected at
// the exact point: a sale is never sent twice on the program's own, and a result the device gave
// always reaches the job file.

#include "device/CurlTransport.h"
#include "inbox/DeviceOperations.h"
#include "inbox/InboxPoller.h"
#include "inbox/Journal.h"
#include "jobs/JobFile.h"
#include "platform/FileSystem.h"
#include "support/FullDisk.h"
#include "support/HeldFile.h"
#include "support/LinkHarness.h"
#include "support/NoQuietPeriod.h"
#include "support/SimProcess.h"
#include "support/SyncCounter.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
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

    QByteArray JobText(const QByteArray& tip, const QByteArray& more) const
    {
        return "[YazarKasa]\r\nIP=127.0.0.1\r\nPort=" + QByteArray::number(Sim.HttpPort())
            + "\r\nSeriNo=AT0000124707\r\nTip=" + tip + "\r\n" + more;
    }
    // Written in place, as most back offices write.
    QString Drop(const QString& name, const QByteArray& tip, const QByteArray& more)
    {
        return Harness.Folder.Write("tavro/" + name, JobText(tip, more));
    }
    // `more`: sections after the sale's own.
    QByteArray SaleText(const QByteArray& more = {}) const
    {
        return JobText("SATIŞ",
            "[Fis]\r\nOnay=0\r\nAltToplam=1234,5\r\nOdemeTuru=1\r\nOdemeTutari=1234,5\r\n[Musteri]\r\neSenaryo=1\r\n"
            "[1]\r\nKalemAdi=Çay\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=1234,5\r\nBirim=ADET\r\n"
                + more);
    }
    QString DropSale(const QString& name = QStringLiteral("s.ini"), const QByteArray& more = {})
    {
        return Harness.Folder.Write("tavro/" + name, SaleText(more));
    }
    // The back office takes a filed answer away.
    void Collect(const QString& filed)
    {
        ASSERT_TRUE(QFileInfo::exists(Harness.Folder.File(filed))) << filed.toStdString();
        ASSERT_TRUE(QFile::remove(Harness.Folder.File(filed)));
    }
    void SetRules(const QByteArray& rules)
    {
        Sim.SetScenario(("{\"rules\":[" + rules + "]}").toStdString());
    }
    // Empty sections, on LF line ends, that make the sale's answer larger than a job may be: each
    // doubles when written back.
    static QByteArray Doubling()
    {
        QByteArray sections;
        while (sections.size() < FileSystem::MaxFileSize * 9 / 16)
            sections += "[]\n";
        return sections;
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

    // The one sale the stand-in completed is filed in onay under `name` with its invoice number,
    // and its entry is closed.
    void ExpectOneSaleFiled(const QString& name)
    {
        EXPECT_EQ(SalesReceived(), 1);
        const QString filed = Harness.Folder.File("tavro/onay/" + name);
        ASSERT_TRUE(QFileInfo::exists(filed));
        const std::vector<std::string> issued = InvoicesIssued();
        ASSERT_EQ(issued.size(), 1u);
        EXPECT_EQ(JobFile::Open(filed).ReadString("Sonuc", "FaturaNo").toStdString(), issued[0]);
        EXPECT_EQ(LastEntry().Current, Journal::State::Closed);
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
    EXPECT_EQ(LastEntry().Current, Journal::State::WritingBack);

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
// journal before sending, on the answer and with the bytes about to be written back, the job
// file's new content, its move into onay or red (both folders, on the disk before the journal may
// close the job; the inbox folder's sync takes the new content's name with it), and the close. A
// sale's last invoice number in Ayar.ini, which nothing reads back, is written once the pass has
// nothing more to do, once for all the sales of a burst: its content on the disk before it
// replaces the file, the replacement left to the system.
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
        if (path == base + "/tavro/onay")
            return "onay folder";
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
        qsizetype Filed;
    } cases[] = {
        { "sale", [&] { DropSale(); },
            { "journal", "journal", "journal", "job file", "journal", "onay folder", "inbox folder", "journal",
                "Ayar.ini" },
            1 },
        { "X report", [&] { Drop(QStringLiteral("x2.ini"), "XRAPOR", "[Fis]\r\nOnay=0\r\n"); },
            { "journal", "journal", "journal", "job file", "journal", "onay folder", "inbox folder", "journal" }, 1 },
        { "two sales in one pass",
            [&] {
                DropSale(QStringLiteral("s1.ini"));
                DropSale(QStringLiteral("s2.ini"));
            },
            { "journal", "journal", "journal", "job file", "journal", "onay folder", "inbox folder", "journal", //
                "journal", "journal", "journal", "job file", "journal", "onay folder", "inbox folder", "journal",
                "Ayar.ini" },
            2 },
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
        EXPECT_EQ(Report.Filed.size(), c.Filed);
    }
    EXPECT_EQ(LastEntry().Reason, Journal::CloseReason::WrittenBack);
}
#endif

// The last invoice number waits while the next sale is on its way, and is written once the inbox
// has nothing more: a burst of sales, each in a pass of its own, writes Ayar.ini once.
TEST_F(InboxJournalTest, TheLastInvoiceNumberIsWrittenOnceTheBurstIsOver)
{
    DropSale(QStringLiteral("s1.ini"));
    Device.After = [&, dropped = false]() mutable {
        if (!std::exchange(dropped, true))
            DropSale(QStringLiteral("s2.ini")); // arrives while the first is at the device
    };
    ASSERT_EQ(RunPass(), QString());
    ASSERT_EQ(Report.Filed.size(), 1);
    const QByteArray onDisk = Harness.Folder.Read("Ayar.ini");
    EXPECT_FALSE(onDisk.contains("Son Fi")) << onDisk.toStdString();
    EXPECT_EQ(Harness.Settings.LoadSetting(QStringLiteral("Son Fiş No"), {}, QStringLiteral("Genel")).toStdString(),
        InvoicesIssued().back());

    ASSERT_EQ(RunPass(), QString());
    ASSERT_EQ(Report.Filed.size(), 1);
    ASSERT_EQ(InvoicesIssued().size(), 2u);
    EXPECT_TRUE(Harness.Folder.Read("Ayar.ini").contains("Son Fi\xC5\x9F No=" + QByteArray::fromStdString(InvoicesIssued().back())))
        << Harness.Folder.Read("Ayar.ini").toStdString();
}

// The device completed the sale, but its answer never came: the operator decides, every time, and
// is asked at once, with the cause in the log instead of an error box first.
TEST_F(InboxJournalTest, ASaleWithoutAnAnswerGoesToTheOperatorAtOnce)
{
    const QString saleQuestion = QStringLiteral(
        "\"s.ini\" işi (SATIŞ, 1.234,50 TL) 05.03.2026 14:07:09 saatinde cihaza gönderildi, cevap alınamadı. Cihaz "
        "işlemi tamamlamış olabilir; cihazı kontrol edin.\nCihazdaki son fişin saati yaklaşık 14:07 ve tutarı 1.234,50 TL "
        "ise bu satış tamamlanmış olabilir; fişteki ürünleri karşılaştırın.");
    const struct {
        UnansweredJobChoice Answer;
        QString Logged;
        QString At; // where s.ini is afterwards, below tavro
        int Onay; // -1: as dropped
        int Sales; // CompleteSale requests the stand-in received in all
        bool Held;
        QString Invoice = {}; // read on the device's receipt by the operator
        QByteArray Added = {}; // what the answer adds after the file as dropped
    } cases[] = {
        { UnansweredJobChoice::CompletedOnDevice, QStringLiteral("\"s.ini\": Cihazda tamamlandı seçildi (fatura A-17)."),
            QStringLiteral("onay/s.ini"), 1, 1, false, QStringLiteral("A-17"),
            "[Sonuc]\r\nSatisID=\r\nSatisNo=\r\nSatisGuid=\r\nFaturaNo=A-17\r\nFaturaGuid=\r\nFaturaTipi=\r\n\r\n"
            "[Elle]\r\nFaturaNo=A-17\r\nZaman=05.03.2026 14:07:09\r\n\r\n" },
        { UnansweredJobChoice::CompletedOnDevice, QStringLiteral("\"s.ini\": Cihazda tamamlandı seçildi (fatura -)."),
            QStringLiteral("onay/s.ini"), 0, 1, false },
        { UnansweredJobChoice::CountAsNotDone, QStringLiteral("\"s.ini\": Yapılmadı Say seçildi."),
            QStringLiteral("red/s.ini"), 0, 1, false, {},
            "[Hata]\r\nKaynak=Operator\r\nKod=YAPILMADI\r\nMesaj=Cevap alınamadı; operatör işi yapılmadı saydı "
            "(Yapılmadı Say).\r\n\r\n" },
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
        Harness.Operator.Answers = { { c.Answer, c.Invoice } };
        Harness.Operator.LogLines.clear();

        EXPECT_EQ(RunPass(), QString());

        ASSERT_EQ(Harness.Operator.Questions.size(), 1u);
        EXPECT_EQ(Harness.Operator.Questions[0], saleQuestion);
        EXPECT_EQ(Harness.Operator.LogLines.filter(QStringLiteral("Neden: ")).size(), 1) << "the cause is logged";
        EXPECT_TRUE(Harness.Operator.LogLines.contains(c.Logged));
        EXPECT_EQ(Report.Held, c.Held);
        EXPECT_EQ(SalesReceived() - before, c.Sales);
        ASSERT_TRUE(QFileInfo::exists(Harness.Folder.File("tavro/" + c.At)));
        if (c.Onay < 0)
            EXPECT_EQ(Harness.Folder.Read("tavro/s.ini"), dropped);
        else
            EXPECT_EQ(JobFile::Open(Harness.Folder.File("tavro/" + c.At)).ReadInteger("Fis", "Onay", -1), c.Onay);
        if (!c.Added.isEmpty()) {
            const QByteArray filed = Harness.Folder.Read("tavro/" + c.At);
            EXPECT_TRUE(filed.endsWith(c.Added)) << filed.toStdString();
        }
        if (!c.Held) {
            EXPECT_EQ(LastEntry().Current, Journal::State::Closed);
        }
        // The history's error columns show the operator's answer as the file carries it.
        const bool countedNotDone = c.Answer == UnansweredJobChoice::CountAsNotDone;
        EXPECT_EQ(LastEntry().Filed.ErrorSource, countedNotDone ? QStringLiteral("Operator") : QString());
        EXPECT_EQ(LastEntry().Filed.ErrorCode, countedNotDone ? QStringLiteral("YAPILMADI") : QString());
    }
}

// A job held again and again is summarised once in the log: "→ cevap alınamadı" once, and each
// "Beklet" on its own line.
TEST_F(InboxJournalTest, AHeldJobIsSummarisedOnce)
{
    DropSale();
    Sim.SetScenario(R"({"rules":[{"endpoint":"CompleteSale","action":"complete-drop"}]})");
    Harness.Operator.LogLines.clear();
    for (int pass = 0; pass < 3; ++pass) {
        Harness.Operator.Answers = { { UnansweredJobChoice::Hold, {} } };
        EXPECT_EQ(RunPass(), QString());
        EXPECT_TRUE(Report.Held);
    }
    EXPECT_EQ(Harness.Operator.Questions.size(), 3u);
    EXPECT_EQ(Harness.Operator.LogLines.filter(QStringLiteral("Beklet seçildi")).size(), 3);
    EXPECT_EQ(Harness.Operator.LogLines.filter(QStringLiteral("→ cevap alınamadı")).size(), 1);
}

// A sale sent again by the operator and again without an answer: the question says which attempt
// it was and that the device may hold two receipts, so that it never looks like the first one.
TEST_F(InboxJournalTest, TheQuestionForAJobSentAgainNamesTheAttempt)
{
    DropSale();
    Sim.SetScenario(R"({"rules":[{"endpoint":"CompleteSale","count":3,"action":"complete-drop"}]})");
    Harness.Operator.Answers = { { UnansweredJobChoice::SendAgain, {} }, { UnansweredJobChoice::SendAgain, {} },
        { UnansweredJobChoice::Hold, {} } };
    EXPECT_EQ(RunPass(), QString());
    ASSERT_EQ(Harness.Operator.Questions.size(), 3u);
    const QString second
        = QStringLiteral("\nBu, işin 2. gönderimiydi (daha önce Yeniden Gönder seçildi): cihazda bu iş "
                         "için iki ya da daha fazla fiş olabilir.");
    EXPECT_FALSE(Harness.Operator.Questions[0].contains(QStringLiteral("gönderimiydi")));
    EXPECT_TRUE(Harness.Operator.Questions[1].endsWith(second)) << Harness.Operator.Questions[1].toStdString();
    EXPECT_TRUE(Harness.Operator.Questions[2].contains(QStringLiteral("işin 3. gönderimiydi")));
    EXPECT_EQ(SalesReceived(), 3);
}

// A Z report, a batch end-of-day and a cancellation leave a fiscal record like a sale: without an
// answer they can read, they wait for the operator instead of being sent again. An X report, a
// reboot and a payment-types refresh leave none: a reply they cannot read closes the attempt, and
// the next pass sends them again.
TEST_F(InboxJournalTest, OnlyAJobThatLeavesNoFiscalRecordIsSentAgainWithoutAReadableAnswer)
{
    const QString late = QStringLiteral("REST request failed: Execution of request terminated with unknown error");
    const auto notJson = [](const char* endpoint) {
        return QStringLiteral(R"({"endpoint":"%1","action":"not-json","body":"<html>oops</html>"})")
            .arg(QLatin1String(endpoint));
    };
    const QString notAnObject = QStringLiteral("The device's reply is not a JSON object: \"<html>oops</html>\"");
    const struct {
        const char* Tip;
        const char* Endpoint;
        QString Rule;
        QString Failure;
        bool Fiscal;
    } cases[] = {
        { "ZRAPOR", "QueryReport", QStringLiteral(R"({"endpoint":"QueryReport","action":"complete-late"})"), late,
            true },
        { "ZRAPOR", "QueryReport", notJson("QueryReport"), notAnObject, true },
        { "TOPGUNSONU", "PerformBatchEod", notJson("PerformBatchEod"), notAnObject, true },
        { "İPTAL", "CancelSale", notJson("CancelSale"), notAnObject, true },
        { "XRAPOR", "QueryReport", notJson("QueryReport"), notAnObject, false },
        { "RESTART", "RebootDevice", notJson("RebootDevice"), notAnObject, false },
        { "ODETIP", "PaymentMediators", notJson("PaymentMediators"), notAnObject, false },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rule.toStdString());
        const auto sent = [&] {
            int requests = 0;
            for (const JournalEntry& entry : Sim.Journal())
                requests += entry.Target == std::string("/") + c.Endpoint;
            return requests;
        };
        const int before = sent();
        const QString name = QStringLiteral("f%1.ini").arg(++n);
        Drop(name, c.Tip, "[Fis]\r\nOnay=0\r\n");
        Sim.SetScenario(QStringLiteral(R"({"rules":[%1]})").arg(c.Rule).toStdString());
        Harness.Operator.Questions.clear();
        EXPECT_EQ(RunPass(), c.Failure);

        EXPECT_EQ(RunPass(), QString());
        if (c.Fiscal) {
            ASSERT_EQ(Harness.Operator.Questions.size(), 1u);
            EXPECT_EQ(Harness.Operator.Questions[0],
                QStringLiteral("\"%1\" işi (%2) 05.03.2026 14:07:09 saatinde cihaza gönderildi, cevap alınamadı. "
                               "Cihaz işlemi tamamlamış olabilir; cihazı kontrol edin.")
                    .arg(name, QString::fromUtf8(c.Tip)));
            EXPECT_TRUE(Report.Held) << "nobody answered: the job is held";
            EXPECT_EQ(sent(), before + 1);
            QFile::remove(Harness.Folder.File("tavro/" + name));
        } else {
            EXPECT_TRUE(Harness.Operator.Questions.empty());
            EXPECT_FALSE(Report.Held);
            EXPECT_EQ(sent(), before + 2);
            EXPECT_TRUE(QFile::exists(Harness.Folder.File("tavro/onay/" + name)));
        }
    }
}

// An answer whose job cannot be filed (a file of that name in onay or red) is never taken for a
// new job, by this run or the next: it waits, says so once, and is filed when the name is free.
TEST_F(InboxJournalTest, AWrittenBackAnswerWaitsForItsNameAndIsNeverSentAgain)
{
    const struct {
        const char* Name;
        const char* Rule; // for the one sale
        UnansweredJobChoice Answer;
        const char* Folder;
        int Onay;
    } cases[] = {
        { "completed", nullptr, UnansweredJobChoice::Hold, "onay", 1 },
        { "refused", R"({"endpoint":"CompleteSale","action":"device-error","code":"E12","message":"Kart okunamadı"})",
            UnansweredJobChoice::Hold, "red", 0 },
        { "completed without an invoice", R"({"endpoint":"CompleteSale","action":"no-invoice"})",
            UnansweredJobChoice::Hold, "onay", 0 },
        { "counted as not done", R"({"endpoint":"CompleteSale","action":"complete-drop"})",
            UnansweredJobChoice::CountAsNotDone, "red", 0 },
    };
    // The inbox there before the service starts, so that its making is no news to the service.
    ASSERT_TRUE(QDir().mkpath(Harness.Folder.File("tavro")));
    Poller.emplace(Harness.Link, Operations);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QStringLiteral("w%1.ini").arg(++n);
        const QString blocker = Harness.Folder.Write(QStringLiteral("tavro/%1/%2").arg(c.Folder, name), "eski");
        DropSale(name);
        Sim.SetScenario(c.Rule ? QStringLiteral(R"({"rules":[%1]})").arg(QString::fromUtf8(c.Rule)).toStdString()
                               : std::string(R"({"rules":[]})"));
        Harness.Operator.Answers = { { c.Answer, {} } };
        const int before = SalesReceived();
        Harness.Operator.LogLines.clear();
        EXPECT_EQ(RunPass(), QString());

        const QByteArray written = Harness.Folder.Read("tavro/" + name);
        EXPECT_EQ(JobFile::FromBytes(written).ReadInteger("Fis", "Onay", -1), c.Onay);
        const QString waiting
            = QStringLiteral("\"%1\" %2 klasöründe aynı adlı dosya olduğu için bekliyor.").arg(name, c.Folder);
        EXPECT_EQ(Harness.Operator.LogLines.count(waiting), 1);
        EXPECT_EQ(Poller->Arrivals().DueInMs(), std::nullopt) << "our own write-back wakes no pass";

        // Killed and started again, twice: the file is our answer, not a job.
        for (int restart = 0; restart < 2; ++restart) {
            Poller.emplace(Harness.Link, Operations);
            EXPECT_EQ(RunPass(), QString());
            EXPECT_EQ(Harness.Folder.Read("tavro/" + name), written);
        }
        EXPECT_EQ(Harness.Operator.LogLines.count(waiting), 3) << "once a run";
        EXPECT_EQ(SalesReceived() - before, 1) << "never sent again";
        EXPECT_EQ(LastEntry().Current, Journal::State::Filing);

        ASSERT_TRUE(QFile::remove(blocker));
        EXPECT_EQ(RunPass(), QString());
        EXPECT_EQ(Harness.Folder.Read(QStringLiteral("tavro/%1/%2").arg(c.Folder, name)), written);
        EXPECT_EQ(LastEntry().Current, Journal::State::Closed);
        EXPECT_EQ(SalesReceived() - before, 1);
    }
}

// A job near the largest a job may be grows past that when its answer is written back (CR LF for
// LF, an empty line after each section): stopped before it could be filed, the program still knows
// the file as its own answer instead of refusing it as too large at every pass.
TEST_F(InboxJournalTest, AnAnswerLargerThanAJobMayBeIsStillKnownAsOurs)
{
    const QString name = QStringLiteral("buyuk.ini");
    const QString blocker = Harness.Folder.Write("tavro/onay/" + name, "eski");
    DropSale(name, Doubling());
    EXPECT_EQ(RunPass(), QString());
    const QByteArray written = Harness.Folder.Read("tavro/" + name);
    EXPECT_GT(written.size(), FileSystem::MaxFileSize);
    EXPECT_EQ(JobFile::FromBytes(written).ReadInteger("Fis", "Onay", -1), 1);

    Poller.emplace(Harness.Link, Operations); // killed and started again
    EXPECT_EQ(RunPass(), QString());
    EXPECT_EQ(Harness.Folder.Read("tavro/" + name), written);
    EXPECT_EQ(SalesReceived(), 1);

    ASSERT_TRUE(QFile::remove(blocker));
    EXPECT_EQ(RunPass(), QString());
    EXPECT_EQ(Harness.Folder.Read("tavro/onay/" + name), written);
    EXPECT_EQ(LastEntry().Current, Journal::State::Closed);
    EXPECT_EQ(SalesReceived(), 1);
}

// A job filed with its answer whose close never reached the journal (killed, power lost or the
// journal held at that moment) is closed at the next pass: the same sale dropped again under the
// same name (the back office writes no receipt number) is a new sale, not answered from the old one.
TEST_F(InboxJournalTest, AJobFiledButNotClosedIsClosedBeforeTheSameSaleComesAgain)
{
    const struct {
        const char* Name;
        QByteArray More;
    } cases[] = {
        { "s.ini", {} },
        { "buyuk.ini", Doubling() }, // its answer is larger than a job may be
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QString::fromLatin1(c.Name);
        DropSale(name, c.More);
        const QByteArray dropped = Harness.Folder.Read("tavro/" + name);
        const int before = SalesReceived();
        ASSERT_EQ(RunPass(), QString());
        ASSERT_TRUE(QFileInfo::exists(Harness.Folder.File("tavro/onay/" + name)));
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(
                sqlite3_open(Harness.Folder.File(QString::fromLatin1(Journal::FileName)).toUtf8().constData(), &db),
                SQLITE_OK);
            const std::string reopen = "UPDATE Exchanges SET State = 'writing-back', ClosedAt = NULL WHERE FileName = '"
                + std::string(c.Name) + "'";
            EXPECT_EQ(sqlite3_exec(db, reopen.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        // The same sale is dropped again before the program starts again.
        Harness.Folder.Write("tavro/" + name, dropped);
        Poller.emplace(Harness.Link, Operations);
        EXPECT_EQ(RunPass(), QString());

        EXPECT_EQ(SalesReceived() - before, 2);
        const std::vector<std::string> issued = InvoicesIssued();
        ASSERT_GE(issued.size(), 2u);
        const std::string second = issued.back();
        const auto invoice = [this](const QString& file) {
            return JobFile::FromBytes(Harness.Folder.Read(file)).ReadString("Sonuc", "FaturaNo").toStdString();
        };
        EXPECT_EQ(invoice("tavro/" + name), second) << "its own answer, waiting for its name in onay";
        // The back office collects the first answer; the second follows it.
        ASSERT_TRUE(QFile::rename(Harness.Folder.File("tavro/onay/" + name), Harness.Folder.File("collected.ini")));
        EXPECT_EQ(RunPass(), QString());
        EXPECT_EQ(invoice("tavro/onay/" + name), second);
        for (const Journal::Entry& entry :
            Journal(Harness.Folder.File(QString::fromLatin1(Journal::FileName)), Harness.Clock).Entries())
            EXPECT_EQ(entry.Current, Journal::State::Closed);
        ASSERT_TRUE(QFile::remove(Harness.Folder.File("collected.ini")));
    }
}

// An answer that arrived is never thrown away while the program runs: when the journal cannot
// take it (another program holds it), it is kept, nothing else is sent, and the next pass records
// and applies it. Nobody is told that the device did not answer.
TEST_F(InboxJournalTest, AnAnswerTheJournalCouldNotTakeIsKeptAndAppliedNextPass)
{
    Poller->JobJournal().SetLockWait(100);
    Harness.Link.Baglandi = true; // the sale is the only exchange
    DropSale();
    const QByteArray dropped = Harness.Folder.Read("tavro/s.ini");
    const QString database = Harness.Folder.File(QString::fromLatin1(Journal::FileName));
    sqlite3* other = nullptr;
    Device.After = [&] {
        if (other)
            return;
        ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    const QString locked
        = QStringLiteral("İş kaydı yazılamadı: %1: database is locked").arg(QDir::toNativeSeparators(database));
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(RunPass(), locked);
        EXPECT_EQ(Harness.Folder.Read("tavro/s.ini"), dropped);
    }
    EXPECT_EQ(SalesReceived(), 1) << "nothing is sent while an answer waits for the journal";
    EXPECT_TRUE(Harness.Operator.Questions.empty());

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    Harness.Operator.LogLines.clear();
    EXPECT_EQ(RunPass(), QString());
    EXPECT_EQ(SalesReceived(), 1);
    EXPECT_TRUE(Harness.Operator.Questions.empty());
    EXPECT_EQ(Harness.Operator.LogLines.filter(QStringLiteral("Kayıtlı cevap uygulandı")).size(), 1);
    const std::vector<std::string> issued = InvoicesIssued();
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(JobFile::Open(Harness.Folder.File("tavro/onay/s.ini")).ReadString("Sonuc", "FaturaNo").toStdString(),
        issued[0]);
}

// A sale answered with a JSON object the sale cannot read (a member of the wrong kind) is no
// answer: its outcome is unknown, the operator is asked, and the reply is never replayed into the
// same error.
TEST_F(InboxJournalTest, ASaleAnsweredWithAMemberOfTheWrongKindGoesToTheOperator)
{
    DropSale();
    Sim.SetScenario(
        R"({"rules":[{"endpoint":"CompleteSale","action":"reply","status":200,"body":"{\"HasError\":false,\"Data\":null}"}]})");
    Harness.Operator.Answers = { { UnansweredJobChoice::Hold, {} } };
    EXPECT_EQ(RunPass(), QString());
    ASSERT_EQ(Harness.Operator.Questions.size(), 1u);
    EXPECT_TRUE(Harness.Operator.LogLines.contains(QStringLiteral("Neden: Invalid class typecast")));
    EXPECT_EQ(LastEntry().Current, Journal::State::Sending);

    Poller.emplace(Harness.Link, Operations);
    Harness.Operator.Answers = { { UnansweredJobChoice::CountAsNotDone, {} } };
    EXPECT_EQ(RunPass(), QString()) << "asked again after a restart, not replayed into the error";
    EXPECT_EQ(Harness.Operator.Questions.size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(Harness.Folder.File("tavro/red/s.ini")));
    EXPECT_EQ(SalesReceived(), 1);
}

// The program stopped dead at a named step of a sale's way (the throw stands in for the kill:
// nothing after the step runs), started again and stopped at a step again, then run to the end:
// the sale reaches the device at most once, and its answer reaches its file and folder.
TEST_F(InboxJournalTest, StoppedAtAnyStepsTheSaleIsSentOnceAndFiledByItsAnswer)
{
    struct Killed { };
    const char* const steps[] = { "sending", "answered", "writing-back", "written-back", "filed", "closed" };
    int n = 0;
    for (const char* first : steps) {
        for (const char* second : steps) {
            SCOPED_TRACE(std::string(first) + " then " + second);
            const QString name = QStringLiteral("k%1.ini").arg(++n);
            DropSale(name);
            const int before = SalesReceived();
            Harness.Operator.Answers = { { UnansweredJobChoice::CountAsNotDone, {} }, { UnansweredJobChoice::CountAsNotDone, {} } };
            Harness.Operator.Questions.clear();
            for (const char* step : { first, second }) {
                Poller->JobJournal().SetStepHook([&](const char* reached) {
                    if (std::string_view(reached) == step)
                        throw Killed {};
                });
                try {
                    Poller->RunPass();
                } catch (const Killed&) {
                }
                Poller.emplace(Harness.Link, Operations);
            }
            EXPECT_EQ(RunPass(), QString());
            const bool asked = !Harness.Operator.Questions.empty();
            // Asked only when the first stop came before the answer was on record.
            EXPECT_EQ(asked, std::string_view(first) == "sending");
            EXPECT_LE(SalesReceived() - before, 1);
            const QString filed = Harness.Folder.File("tavro/" + QString::fromLatin1(asked ? "red/" : "onay/") + name);
            ASSERT_TRUE(QFileInfo::exists(filed));
            EXPECT_EQ(JobFile::Open(filed).ReadInteger("Fis", "Onay", -1), asked ? 0 : 1);
            EXPECT_FALSE(QFileInfo::exists(Harness.Folder.File("tavro/" + name)));
            EXPECT_EQ(LastEntry().Current, Journal::State::Closed);
        }
    }
}

// The disk filled up at a named step of a sale's way (for the journal and for the files alike) and
// stayed full for two passes, then space was made: the sale reached the device once, no answer was
// thrown away (nobody is asked), and the answer reached its file and folder.
TEST_F(InboxJournalTest, AFullDiskAtAnyStepLosesNoAnswerAndSendsNothingTwice)
{
    FullDisk::Install();
    Poller.emplace(Harness.Link, Operations); // its journal on the wrapped file layer
    Harness.Link.Baglandi = true; // the sales are the only exchanges
    const char* const steps[] = { "sending", "answered", "writing-back", "written-back", "filed", "closed" };
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        const QString name = QStringLiteral("%1.ini").arg(QString::fromLatin1(step));
        DropSale(name);
        const QByteArray dropped = Harness.Folder.Read("tavro/" + name);
        const int before = SalesReceived();
        Poller->JobJournal().SetStepHook([&](const char* reached) {
            if (std::string_view(reached) == step)
                FullDisk::Set(true);
        });
        // The service stops, saying why; full from the close on, all that is left to write is the
        // last invoice number in Ayar.ini, which waits until it can be written.
        const QString ayarFull = "Unable to write to " + QDir::toNativeSeparators(Harness.Folder.File("Ayar.ini"));
        const QString stopped = RunPass();
        EXPECT_FALSE(stopped.isEmpty());
        EXPECT_EQ(stopped.startsWith(ayarFull), std::string_view(step) == "closed") << stopped.toStdString();
        Poller->JobJournal().SetStepHook({});
        const QString again = RunPass();
        EXPECT_FALSE(again.isEmpty());
        EXPECT_EQ(again.startsWith(ayarFull), std::string_view(step) == "closed");
        EXPECT_EQ(SalesReceived() - before, 1);
        if (QFileInfo::exists(Harness.Folder.File("tavro/" + name))) {
            const QByteArray left = Harness.Folder.Read("tavro/" + name);
            EXPECT_TRUE(left == dropped || left.contains("[Sonuc]")) << "never a torn file";
        }
        FullDisk::Set(false);

        for (int pass = 0; pass < 3 && QFileInfo::exists(Harness.Folder.File("tavro/" + name)); ++pass)
            EXPECT_EQ(RunPass(), QString());
        EXPECT_EQ(RunPass(), QString());
        EXPECT_EQ(SalesReceived() - before, 1);
        EXPECT_TRUE(Harness.Operator.Questions.empty());
        const QString filed = Harness.Folder.File("tavro/onay/" + name);
        ASSERT_TRUE(QFileInfo::exists(filed));
        EXPECT_EQ(JobFile::Open(filed).ReadString("Sonuc", "FaturaNo").toStdString(), InvoicesIssued().back());
        EXPECT_EQ(LastEntry().Current, Journal::State::Closed);
    }
}

// The back office replaced its job file while the sale was at the device: the new file is never
// overwritten with the first sale's answer; that answer goes to onay under the job's name, and
// the new file is sent as a job of its own.
TEST_F(InboxJournalTest, AJobReplacedWhileItWasAnsweredIsNotOverwritten)
{
    const QString path = DropSale();
    const QByteArray first = Harness.Folder.Read("tavro/s.ini");
    QByteArray second = first;
    second.replace("Çay", "Süt");
    Device.After = [&, done = false]() mutable {
        if (!done && SalesReceived() == 1) {
            done = true;
            Harness.Folder.Write("tavro/s.ini", second);
        }
    };
    EXPECT_EQ(RunPass(), QString());

    EXPECT_EQ(Harness.Folder.Read("tavro/s.ini"), second) << "the new job is left as the back office wrote it";
    const std::vector<std::string> issued = InvoicesIssued();
    ASSERT_EQ(issued.size(), 1u);
    const JobFile answered = JobFile::Open(Harness.Folder.File("tavro/onay/s.ini"));
    EXPECT_EQ(answered.ReadString("Sonuc", "FaturaNo").toStdString(), issued[0]);
    EXPECT_EQ(answered.ReadString("1", "KalemAdi"), QStringLiteral("Çay"));
    EXPECT_EQ(LastEntry().Current, Journal::State::Closed);

    EXPECT_EQ(RunPass(), QString());
    EXPECT_EQ(SalesReceived(), 2) << "the new job is sent";
    EXPECT_EQ(JobFile::Open(path).ReadString("Sonuc", "FaturaNo").toStdString(), InvoicesIssued().back())
        << "and waits for its name in onay with its own answer";
}

// What the back office does with a sale's file while the device works on it, and what becomes of
// the answer: only the job's own file, back under another name within a minute and in the same
// run, takes it; anything else is a job of its own, and the answer is filed under the job's name.
struct RenamedAwayCase {
    enum class During { Rename, RenameOut, OtherBytes, Copy };
    enum class Then { Nothing, RenameInLate, Restart, RestartAndBackUnderItsName };
    const char* Name;
    During While;
    qint64 WaitMs; // before the next pass
    Then After;
    int Sales;
    int InvoiceOfOld; // index into the invoices issued; -1: no onay/s.ini
    int InvoiceOfNew; // the same for onay/t.ini
};

void PrintTo(const RenamedAwayCase& c, std::ostream* out)
{
    *out << c.Name;
}

class RenamedAwayTest : public InboxJournalTest, public ::testing::WithParamInterface<RenamedAwayCase> {
protected:
    RenamedAwayTest() { Poller.emplace(Harness.Link, Operations, [this] { return Ticks; }); }

    // Runs `action` as soon as the stand-in has the sale, while its answer is held back.
    std::thread WhileAtTheDevice(std::function<void()> action)
    {
        Sim.SetScenario(R"({"rules":[{"endpoint":"CompleteSale","action":"delay","ms":1000}]})");
        return std::thread([this, action = std::move(action)] {
            for (int i = 0; i < 1000 && SalesReceived() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            action();
            Acted = true;
        });
    }

    qint64 Ticks = 1000;
    std::atomic<bool> Acted = false;
};

TEST_P(RenamedAwayTest, OnlyTheJobsOwnFileBackUnderAnotherNameInTimeTakesItsAnswer)
{
    using During = RenamedAwayCase::During;
    using Then = RenamedAwayCase::Then;
    const RenamedAwayCase& c = GetParam();
    DropSale();
    const QString old = Harness.Folder.File("tavro/s.ini");
    const QString renamed = Harness.Folder.File("tavro/t.ini");
    const QString outside = Harness.Folder.File("away.ini");
    std::thread backOffice = WhileAtTheDevice([&] {
        switch (c.While) {
        case During::Rename:
            QFile::rename(old, renamed);
            break;
        case During::RenameOut:
            QFile::rename(old, outside);
            break;
        case During::OtherBytes: {
            QByteArray other = Harness.Folder.Read("tavro/s.ini");
            other.replace("Çay", "Süt");
            QFile::remove(old);
            Harness.Folder.Write("tavro/t.ini", other);
            break;
        }
        case During::Copy:
            QFile::copy(old, renamed);
            break;
        }
    });
    EXPECT_EQ(RunPass(), QString());
    backOffice.join();
    ASSERT_TRUE(Acted);

    Ticks += c.WaitMs;
    if (c.After == Then::RenameInLate) {
        ASSERT_TRUE(QFile::rename(outside, renamed));
    }
    if (c.After == Then::RestartAndBackUnderItsName) {
        ASSERT_TRUE(QFile::rename(outside, old));
    }
    if (c.After == Then::Restart || c.After == Then::RestartAndBackUnderItsName)
        Poller.emplace(Harness.Link, Operations, [this] { return Ticks; });
    EXPECT_EQ(RunPass(), QString());
    Ticks += InboxPoller::RenamedAwayWaitMs + 1; // whatever waits is filed now
    EXPECT_EQ(RunPass(), QString());

    EXPECT_EQ(SalesReceived(), c.Sales);
    const std::vector<std::string> issued = InvoicesIssued();
    ASSERT_EQ(int(issued.size()), c.Sales);
    const QString filedOld = Harness.Folder.File("tavro/onay/s.ini");
    ASSERT_EQ(QFileInfo::exists(filedOld), c.InvoiceOfOld >= 0);
    if (c.InvoiceOfOld >= 0) {
        EXPECT_EQ(JobFile::Open(filedOld).ReadString("Sonuc", "FaturaNo").toStdString(), issued[c.InvoiceOfOld]);
    }
    const QString filedNew = Harness.Folder.File("tavro/onay/t.ini");
    ASSERT_EQ(QFileInfo::exists(filedNew), c.InvoiceOfNew >= 0);
    if (c.InvoiceOfNew >= 0) {
        EXPECT_EQ(JobFile::Open(filedNew).ReadString("Sonuc", "FaturaNo").toStdString(), issued[c.InvoiceOfNew]);
    }
    EXPECT_EQ(FileSystem::ListFiles(Harness.Folder.File("tavro")), QStringList());
    EXPECT_EQ(QDir(Harness.Folder.File("tavro/onay/.orvento-tmp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
        QStringList())
        << "no answer left waiting";
    for (const Journal::Entry& entry : Journal(Harness.Folder.File(QString::fromLatin1(Journal::FileName)), Harness.Clock).Entries())
        EXPECT_EQ(entry.Current, Journal::State::Closed) << entry.Job.FileName.toStdString();
    const QString log = Harness.Operator.LogText();
    // The answer went to the file under its new name exactly when the old name got none.
    EXPECT_EQ(log.contains(QStringLiteral(": t.ini (s.ini → t.ini)")), c.InvoiceOfOld < 0) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(BackOffice, RenamedAwayTest,
    ::testing::Values(RenamedAwayCase { "renamedAndBackWithinTheMinute", RenamedAwayCase::During::Rename, 60000,
                          RenamedAwayCase::Then::Nothing, 1, -1, 0 },
        RenamedAwayCase { "renamedOutAndInAgainAfterTheMinute", RenamedAwayCase::During::RenameOut, 60001,
            RenamedAwayCase::Then::RenameInLate, 2, 0, 1 },
        RenamedAwayCase { "renamedAndTheProgramStartedAgain", RenamedAwayCase::During::Rename, 0,
            RenamedAwayCase::Then::Restart, 2, 0, 1 },
        RenamedAwayCase { "backUnderItsOwnNameWhenTheProgramStartedAgain", RenamedAwayCase::During::RenameOut, 0,
            RenamedAwayCase::Then::RestartAndBackUnderItsName, 1, 0, -1 },
        RenamedAwayCase { "goneAndOtherBytesUnderAnotherName", RenamedAwayCase::During::OtherBytes, 0,
            RenamedAwayCase::Then::Nothing, 2, 0, 1 },
        RenamedAwayCase {
            "copiedWhileTheJobStayed", RenamedAwayCase::During::Copy, 0, RenamedAwayCase::Then::Nothing, 2, 0, 1 }),
    [](const ::testing::TestParamInfo<RenamedAwayCase>& named) { return std::string(named.param.Name); });

// Two sales alike to the byte (the back office writes no receipt number): the one whose file
// vanished at the device gives its answer to neither the other, which was there all along.
TEST_F(RenamedAwayTest, AnIdenticalJobThatWasThereBeforeIsSentOnItsOwn)
{
    DropSale("s.ini");
    DropSale("u.ini");
    QString vanished;
    Device.After = [&] {
        if (vanished.isEmpty() && SalesReceived() == 1) {
            vanished = Poller->JobJournal().Entries().back().Job.FileName;
            QFile::remove(Harness.Folder.File("tavro/" + vanished));
        }
    };
    EXPECT_EQ(RunPass(), QString());
    Ticks += InboxPoller::RenamedAwayWaitMs + 1;
    EXPECT_EQ(RunPass(), QString());

    ASSERT_FALSE(vanished.isEmpty());
    const QString other = vanished == "s.ini" ? QStringLiteral("u.ini") : QStringLiteral("s.ini");
    EXPECT_EQ(SalesReceived(), 2);
    const std::vector<std::string> issued = InvoicesIssued();
    ASSERT_EQ(issued.size(), 2u);
    EXPECT_EQ(JobFile::Open(Harness.Folder.File("tavro/onay/" + vanished)).ReadString("Sonuc", "FaturaNo").toStdString(),
        issued[0]);
    EXPECT_EQ(JobFile::Open(Harness.Folder.File("tavro/onay/" + other)).ReadString("Sonuc", "FaturaNo").toStdString(),
        issued[1]);
}

// The adopted file is taken away before its answer is written into it, across a stop: the answer
// kept for the vanished name is still filed, so the completed sale's result is in a file.
TEST_F(RenamedAwayTest, TheKeptAnswerOutlivesAStopBeforeTheAdoptedFileHoldsIt)
{
    DropSale();
    const QString old = Harness.Folder.File("tavro/s.ini"), renamed = Harness.Folder.File("tavro/t.ini");
    std::thread backOffice = WhileAtTheDevice([&] { QFile::rename(old, renamed); });
    EXPECT_EQ(RunPass(), QString());
    backOffice.join();
    ASSERT_TRUE(Acted);
    ASSERT_EQ(InvoicesIssued().size(), 1u);
    struct Killed { };
    Poller->JobJournal().SetStepHook([](const char* step) {
        if (std::string_view(step) == "writing-back")
            throw Killed {};
    });
    try {
        Poller->RunPass(); // t.ini adopted, then the stop
    } catch (const Killed&) {
    }
    Poller.emplace(Harness.Link, Operations, [this] { return Ticks; });
    ASSERT_TRUE(QFile::remove(renamed));
    EXPECT_EQ(RunPass(), QString());
    ExpectOneSaleFiled(QStringLiteral("s.ini"));
}

// At its write-back the job's file cannot be read (held by another program, or something else in
// its place for a moment): that is no new job. Its answer waits, and once the file is readable
// again with the bytes as read it takes that answer; the sale is not sent again.
TEST_F(InboxJournalTest, AJobUnreadableAtItsWriteBackTakesItsAnswerOnceReadable)
{
    // Readable again as it was read, it takes its answer; gone instead, its answer kept beside the
    // folder is filed under its name.
    for (const bool comesBack : { true, false }) {
        SCOPED_TRACE(comesBack ? "read again" : "gone");
#ifdef _WIN32
        // Not yet on Windows: the answer of a job held open and then removed is not filed by the
        // next passes there.
        if (!comesBack)
            continue;
#endif
        const QString name = comesBack ? QStringLiteral("s.ini") : QStringLiteral("g.ini");
        const QString path = DropSale(name);
        const QString aside = Harness.Folder.File("aside.ini");
        const int before = SalesReceived();
#ifdef _WIN32
        std::optional<test::HeldFile> held;
#endif
        Device.After = [&, done = false]() mutable {
            if (!done && SalesReceived() == before + 1) {
                done = true;
#ifdef _WIN32
                ASSERT_TRUE(QFile::copy(path, aside));
                held.emplace(path, test::HeldFile::Access::ReadWrite);
#else
                ASSERT_TRUE(QFile::rename(path, aside));
                ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
#endif
            }
        };
        EXPECT_NE(RunPass(), QString()) << "the service stops at the file it cannot read";
        RunPass(); // nothing decided while it cannot be read
        EXPECT_EQ(SalesReceived(), before + 1);
        EXPECT_FALSE(QFileInfo::exists(Harness.Folder.File("tavro/onay/" + name)));
#ifdef _WIN32
        held.reset(); // the job as read, under its name
        ASSERT_TRUE(QFile::remove(aside));
        if (!comesBack) {
            ASSERT_TRUE(QFile::remove(path));
        }
#else
        ASSERT_TRUE(QFile::remove(path));
        if (comesBack) {
            ASSERT_TRUE(QFile::rename(aside, path)); // the job as read, under its name again
        } else {
            ASSERT_TRUE(QFile::remove(aside));
        }
#endif
        Device.After = nullptr;
        EXPECT_EQ(RunPass(), QString());
        EXPECT_EQ(RunPass(), QString());
        EXPECT_EQ(SalesReceived(), before + 1);
        const QString filed = Harness.Folder.File("tavro/onay/" + name);
        ASSERT_TRUE(QFileInfo::exists(filed));
        EXPECT_EQ(JobFile::Open(filed).ReadString("Sonuc", "FaturaNo").toStdString(), InvoicesIssued().back());
        EXPECT_EQ(LastEntry().Current, Journal::State::Closed);
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

// The same, while the job's name is taken in onay by a result the back office has not collected:
// the first sale's answer waits for that name beside the folder (never overwritten, never lost),
// the new file is sent as a job of its own, and each answer reaches its own file.
TEST_F(InboxJournalTest, AReplacedJobsAnswerWaitsForItsNameWhenItIsTaken)
{
    DropSale();
    QByteArray second = Harness.Folder.Read("tavro/s.ini");
    second.replace("Çay", "Süt");
    Harness.Folder.Write("tavro/onay/s.ini", "[Eski]\r\n");
    Device.After = [&, done = false]() mutable {
        if (!done) {
            done = true;
            Harness.Folder.Write("tavro/s.ini", second);
        }
    };
    EXPECT_EQ(RunPass(), QString());
    EXPECT_EQ(Harness.Folder.Read("tavro/s.ini"), second);
    EXPECT_EQ(Harness.Operator.LogLines.filter(QStringLiteral("cevabı onay klasöründe aynı adlı dosya olduğu için bekliyor"))
                  .size(),
        1);

    // The new job is sent (once it is seen complete), and its answer waits for the name too.
    for (int pass = 0; pass < 5 && SalesReceived() < 2; ++pass)
        EXPECT_EQ(RunPass(), QString());
    EXPECT_EQ(SalesReceived(), 2);
    const std::vector<std::string> issued = InvoicesIssued();
    ASSERT_EQ(issued.size(), 2u);
    EXPECT_EQ(Harness.Folder.Read("tavro/onay/s.ini"), "[Eski]\r\n");

    // The back office collects its results one by one: the first sale's answer comes first.
    for (const auto& [invoice, item] : { std::pair { issued[0], "Çay" }, std::pair { issued[1], "Süt" } }) {
        ASSERT_TRUE(QFile::remove(Harness.Folder.File("tavro/onay/s.ini")));
        EXPECT_EQ(RunPass(), QString());
        const QString filed = Harness.Folder.File("tavro/onay/s.ini");
        ASSERT_TRUE(QFileInfo::exists(filed));
        EXPECT_EQ(JobFile::Open(filed).ReadString("Sonuc", "FaturaNo").toStdString(), invoice);
        EXPECT_EQ(JobFile::Open(filed).ReadString("1", "KalemAdi"), QString::fromUtf8(item));
    }
    EXPECT_EQ(SalesReceived(), 2);
    EXPECT_FALSE(QFileInfo::exists(Harness.Folder.File("tavro/s.ini")));
    for (const Journal::Entry& entry :
        Journal(Harness.Folder.File(QString::fromLatin1(Journal::FileName)), Harness.Clock).Entries())
        EXPECT_EQ(entry.Current, Journal::State::Closed);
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

// Stopped right after a completed sale was moved into onay and before its entry was closed (killed,
// or the journal held by another program then), the back office collects the answer and drops the
// same sale again under the same name: a new sale, sent, with an answer of its own.
TEST_F(InboxJournalTest, TheSameSaleDroppedAfterALostCloseIsANewSale)
{
    struct Killed { };
    const QString database = Harness.Folder.File(QString::fromLatin1(Journal::FileName));
    for (const bool held : { false, true }) {
        SCOPED_TRACE(held ? "journal held" : "killed");
        const QString name = held ? QStringLiteral("h.ini") : QStringLiteral("k.ini");
        DropSale(name);
        const QByteArray dropped = Harness.Folder.Read("tavro/" + name);
        const int before = SalesReceived();
        sqlite3* other = nullptr;
        Poller.emplace(Harness.Link, Operations);
        Poller->JobJournal().SetLockWait(100); // before the journal is opened
        Poller->JobJournal().SetStepHook([&](const char* step) {
            if (std::string_view(step) != "filed")
                return;
            if (!held)
                throw Killed {};
            ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        });
        try {
            EXPECT_EQ(RunPass().isEmpty(), !held);
        } catch (const Killed&) {
        }
        Poller->JobJournal().SetStepHook({});
        if (other) {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        const std::string first = InvoicesIssued().back();
        Collect("tavro/onay/" + name);
        Harness.Folder.Write("tavro/" + name, dropped);
        if (!held) // started again; held, the operator switches the service on again
            Poller.emplace(Harness.Link, Operations);
        Harness.Operator.LogLines.clear();
        EXPECT_EQ(RunPass(), QString());

        EXPECT_EQ(SalesReceived() - before, 2);
        const std::string second = InvoicesIssued().back();
        EXPECT_NE(second, first);
        EXPECT_EQ(JobFile::Open(Harness.Folder.File("tavro/onay/" + name)).ReadString("Sonuc", "FaturaNo").toStdString(),
            second);
        EXPECT_TRUE(Harness.Operator.LogLines.filter(QStringLiteral("Kayıtlı cevap uygulandı")).isEmpty());
        for (const Journal::Entry& entry : Journal(database, Harness.Clock).Entries())
            EXPECT_EQ(entry.Current, Journal::State::Closed) << entry.Job.FileName.toStdString();
    }
}

// An entry left open while its answer was filed, whose answer the back office then collected with
// nothing left in the inbox: closed at the next start, so the same sale dropped later is new.
TEST_F(InboxJournalTest, AnOpenEntryWhoseAnswerWasCollectedIsClosed)
{
    DropSale();
    const QByteArray dropped = Harness.Folder.Read("tavro/s.ini");
    ASSERT_EQ(RunPass(), QString());
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Harness.Folder.File(QString::fromLatin1(Journal::FileName)).toUtf8().constData(), &db),
            SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "UPDATE Exchanges SET State = 'writing-back', ClosedAt = NULL", nullptr, nullptr,
                      nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    Collect("tavro/onay/s.ini");
    Poller.emplace(Harness.Link, Operations);
    EXPECT_EQ(RunPass(), QString());
    EXPECT_EQ(LastEntry().Current, Journal::State::Closed);

    Harness.Folder.Write("tavro/s.ini", dropped);
    EXPECT_EQ(RunPass(), QString());
    EXPECT_EQ(SalesReceived(), 2);
    EXPECT_EQ(JobFile::Open(Harness.Folder.File("tavro/onay/s.ini")).ReadString("Sonuc", "FaturaNo").toStdString(),
        InvoicesIssued().back());
}

// Our own answer moved back into the inbox after its entry closed, under its own name or a new one:
// a completed sale is never sold again (filed into onay, one line in the log), a refusal is the back
// office asking again (a new attempt, its answer without the earlier refusal), and one the operator
// counted as not done goes back to the operator.
TEST_F(InboxJournalTest, AnAnswerOfOursMovedBackIsNeverSoldAgainOnItsOwn)
{
    const struct {
        const char* Name;
        QByteArray Rule;
        const char* Folder;
        const char* BackAs; // the name it is moved back under
        int SentAgain;
        int AskedAgain;
        const char* EndsIn;
        int Onay;
    } cases[] = {
        { "completed", {}, "onay", "a1.ini", 0, 0, "onay", 1 },
        { "completed, under a new name", {}, "onay", "yeni1.ini", 0, 0, "onay", 1 },
        { "completed without an invoice", R"({"endpoint":"CompleteSale","action":"no-invoice"})", "onay", "a2.ini", 0,
            0, "onay", 0 },
        { "completed without an invoice, under a new name", R"({"endpoint":"CompleteSale","action":"no-invoice"})",
            "onay", "yeni2.ini", 0, 0, "onay", 0 },
        { "refused", R"({"endpoint":"CompleteSale","action":"device-error","code":"E12","message":"Kart okunamadı"})",
            "red", "a3.ini", 1, 0, "onay", 1 },
        { "refused, under a new name",
            R"({"endpoint":"CompleteSale","action":"device-error","code":"E12","message":"Kart okunamadı"})", "red",
            "yeni3.ini", 1, 0, "onay", 1 },
        { "counted as not done", R"({"endpoint":"CompleteSale","action":"complete-drop"})", "red", "a4.ini", 0, 1,
            "red", 0 },
        { "counted as not done, under a new name", R"({"endpoint":"CompleteSale","action":"complete-drop"})", "red",
            "yeni4.ini", 0, 1, "red", 0 },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QStringLiteral("a%1.ini").arg(++n);
        const QString back = QString::fromLatin1(c.BackAs);
#ifdef _WIN32
        // Not yet on Windows: a refusal moved back under a name the inbox held earlier in the run is
        // not taken as a new attempt there; under a name never seen it is.
        if (c.SentAgain && back.startsWith(u'a'))
            continue;
#endif
        DropSale(name);
        SetRules(c.Rule);
        Harness.Operator.Answers = { { UnansweredJobChoice::CountAsNotDone, {} } };
        ASSERT_EQ(RunPass(), QString());
        const QString filed = QStringLiteral("tavro/%1/%2").arg(c.Folder, name);
        ASSERT_TRUE(QFileInfo::exists(Harness.Folder.File(filed)));
        ASSERT_EQ(LastEntry().Current, Journal::State::Closed);

        ASSERT_TRUE(QFile::rename(Harness.Folder.File(filed), Harness.Folder.File("tavro/" + back)));
        SetRules({});
        const int sent = SalesReceived();
        const size_t asked = Harness.Operator.Questions.size();
        Harness.Operator.Answers = { { UnansweredJobChoice::CountAsNotDone, {} } };
        Harness.Operator.LogLines.clear();
        EXPECT_EQ(RunPass(), QString());

        EXPECT_EQ(SalesReceived() - sent, c.SentAgain);
        EXPECT_EQ(Harness.Operator.Questions.size() - asked, size_t(c.AskedAgain));
        const QString ended = Harness.Folder.File(QStringLiteral("tavro/%1/%2").arg(c.EndsIn, back));
        ASSERT_TRUE(QFileInfo::exists(ended));
        EXPECT_FALSE(QFileInfo::exists(Harness.Folder.File("tavro/" + back)));
        const JobFile answer = JobFile::Open(ended);
        EXPECT_EQ(answer.ReadInteger("Fis", "Onay", -1), c.Onay);
        if (c.SentAgain) {
            EXPECT_EQ(answer.ReadString("Sonuc", "FaturaNo").toStdString(), InvoicesIssued().back());
            EXPECT_FALSE(answer.SectionNames().contains(QStringLiteral("Hata"))) << "one attempt, one answer";
        }
        if (std::string_view(c.Folder) == "onay") {
            EXPECT_EQ(Harness.Operator.LogLines.filter(QStringLiteral("cihaza yeniden gönderilmedi")).size(), 1);
        }
    }
}

// Every write-back first drops the sections the program itself writes: a job that arrives with an
// earlier attempt's answer in it leaves with only its own.
TEST_F(InboxJournalTest, AWriteBackCarriesOnlyThisAttemptsAnswer)
{
    const QByteArray earlier = "[Sonuc]\r\nSatisID=1\r\nFaturaNo=ESKI-1\r\n[Elle]\r\nFaturaNo=ESKI-1\r\n";
    QByteArray text = SaleText("[Hata]\r\nKaynak=Cihaz\r\nKod=E99\r\nMesaj=eski\r\n");
    text.replace("[Musteri]", earlier + "[Musteri]");
    Harness.Folder.Write("tavro/s.ini", text);
    SetRules(R"({"endpoint":"CompleteSale","action":"device-error","code":"E12","message":"Kart okunamadı"})");
    ASSERT_EQ(RunPass(), QString());
    EXPECT_EQ(Harness.Folder.Read("tavro/red/s.ini"),
        "\xEF\xBB\xBF[YazarKasa]\r\nIP=127.0.0.1\r\nPort=" + QByteArray::number(Sim.HttpPort())
            + "\r\nSeriNo=AT0000124707\r\nTip=SATIŞ\r\n\r\n"
              "[Fis]\r\nOnay=0\r\nAltToplam=1234,5\r\nOdemeTuru=1\r\nOdemeTutari=1234,5\r\n\r\n"
              "[Musteri]\r\neSenaryo=1\r\n\r\n"
              "[1]\r\nKalemAdi=Çay\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=1234,5\r\nBirim=ADET\r\n\r\n"
              "[Hata]\r\nKaynak=Cihaz\r\nKod=E12\r\nMesaj=Kart okunamadı\r\n\r\n");
}

#ifndef _WIN32
// The journal deleted while a sale is at the device: it is rebuilt from the connection still open,
// the answer is recorded there and filed as usual, and a restart sells nothing again.
TEST_F(InboxJournalTest, AJournalDeletedWhileASaleIsAtTheDeviceIsRebuiltAndTheAnswerKept)
{
    const QString database = Harness.Folder.File(QString::fromLatin1(Journal::FileName));
    DropSale();
    Device.After = [&] {
        if (SalesReceived() == 1)
            QFile::remove(database);
    };
    EXPECT_EQ(RunPass(), QString());
    Device.After = nullptr;
    ExpectOneSaleFiled(QStringLiteral("s.ini"));
    EXPECT_EQ(Harness.Operator.LogLines.filter(QStringLiteral("İş kaydı yeniden oluşturuldu")).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(database));

    // Started again: the journal still knows the sale.
    Poller.emplace(Harness.Link, Operations);
    EXPECT_EQ(RunPass(), QString());
    EXPECT_EQ(SalesReceived(), 1);
    EXPECT_TRUE(Harness.Operator.Questions.empty());
}

// A refusal being filed when the program stopped, its file unreadable for a while at the next start
// (another program holding it, something else in its place): nothing is decided until it can be
// read, and then it is filed as refused, not taken for the back office asking again.
TEST_F(InboxJournalTest, AnAnswerBeingFiledThatCannotBeReadYetIsNotDecidedOn)
{
    struct Killed { };
    DropSale();
    SetRules(R"({"endpoint":"CompleteSale","action":"device-error","code":"E12","message":"Kart okunamadı"})");
    Poller->JobJournal().SetStepHook([](const char* step) {
        if (std::string_view(step) == "filing")
            throw Killed {};
    });
    try {
        RunPass();
    } catch (const Killed&) {
    }
    const QString path = Harness.Folder.File("tavro/s.ini");
    const QString aside = Harness.Folder.File("aside.ini");
    ASSERT_TRUE(QFile::rename(path, aside));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    Poller.emplace(Harness.Link, Operations);
    RunPass();
    EXPECT_EQ(LastEntry().Current, Journal::State::Filing);

    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(aside, path));
    EXPECT_EQ(RunPass(), QString());
    EXPECT_EQ(SalesReceived(), 1);
    EXPECT_EQ(JobFile::Open(Harness.Folder.File("tavro/red/s.ini")).ReadString("Hata", "Kod"), QStringLiteral("E12"));
    EXPECT_EQ(LastEntry().Current, Journal::State::Closed);
}

// The same, when the journal cannot be rebuilt (a folder took its place): the answer is written into
// its job file and filed before the service stops, so a restart finds nothing to send again.
TEST_F(InboxJournalTest, AnAnswerInHandReachesItsFileWhenTheJournalCannotBeRebuilt)
{
    const QString database = Harness.Folder.File(QString::fromLatin1(Journal::FileName));
    DropSale();
    Device.After = [&] {
        if (SalesReceived() == 1 && QFileInfo(database).isFile()) {
            QFile::remove(database);
            QDir().mkpath(database + "/x");
        }
    };
    EXPECT_EQ(RunPass(),
        QStringLiteral("İş kaydı yazılamadı: %1: dosya program çalışırken silindi ya da yerine başka bir dosya kondu. "
                       "Cevabı alınmamış işleri cihazdan kontrol edip programı yeniden başlatın.")
            .arg(QDir::toNativeSeparators(database)));
    Device.After = nullptr;
    EXPECT_EQ(JobFile::Open(Harness.Folder.File("tavro/onay/s.ini")).ReadString("Sonuc", "FaturaNo").toStdString(),
        InvoicesIssued().back());
    EXPECT_FALSE(QFileInfo::exists(Harness.Folder.File("tavro/s.ini")));

    ASSERT_TRUE(QDir(database).removeRecursively());
    Poller.emplace(Harness.Link, Operations);
    EXPECT_EQ(RunPass(), QString());
    EXPECT_EQ(SalesReceived(), 1);
}
#endif

// A sale written in place again under the name of a sale just completed and filed, holding all of
// it: the first may have been taken while it was still being written. It waits for the operator,
// who files it in red or sends it as a new sale; anything else under that name is a new sale.
TEST_F(InboxJournalTest, ASaleThatGrewAfterItWasTakenWaitsForTheOperator)
{
    ASSERT_TRUE(QDir().mkpath(Harness.Folder.File("tavro")));
    qint64 now = 0;
    Poller.emplace(Harness.Link, Operations, [&] { return now; });
    const QByteArray grown = SaleText("[2]\r\nKalemAdi=Süt\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=0,5\r\n");
    QByteArray otherSale = SaleText();
    otherSale.replace("Fiyat=1234,5", "Fiyat=1234,6");
    const struct {
        const char* Name;
        QByteArray Second;
        bool RenamedIn;
        qint64 Later;
        std::optional<GrownJobChoice> Answer; // asked, and answered so
        qint64 AtDevice = 0; // how long the first sale took at the device
    } cases[] = {
        { "filed in red", grown, false, 1000, GrownJobChoice::FileRefused },
        { "sent as a new sale", grown, false, 1000, GrownJobChoice::SendAsNew },
        { "the same bytes again", SaleText(), false, 1000, GrownJobChoice::FileRefused },
        { "renamed in", grown, true, 1000, std::nullopt },
        { "after ten seconds", grown, false, InboxPoller::GrownJobWindowMs + 1, std::nullopt },
        { "ten seconds from the filing, not the taking", grown, false, 1000, GrownJobChoice::FileRefused,
            2 * InboxPoller::GrownJobWindowMs },
        { "another sale", otherSale, false, 1000, std::nullopt },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QStringLiteral("g%1.ini").arg(++n);
#ifdef _WIN32
        // Windows announces a file moved in from another folder as created, so there it counts as
        // written in place and is asked about like one.
        if (c.RenamedIn)
            continue;
#endif
        DropSale(name);
        Device.After = [&] { now += c.AtDevice; };
        ASSERT_EQ(RunPass(), QString());
        Device.After = nullptr;
        Collect("tavro/onay/" + name);
        const int sent = SalesReceived();
        now += c.Later;
        if (c.RenamedIn) {
            Harness.Folder.Write(name, c.Second);
            ASSERT_TRUE(QFile::rename(Harness.Folder.File(name), Harness.Folder.File("tavro/" + name)));
        } else {
            Harness.Folder.Write("tavro/" + name, c.Second);
        }
        Harness.Operator.GrownQuestions.clear();
        if (c.Answer)
            Harness.Operator.GrownAnswers = { *c.Answer };
        EXPECT_EQ(RunPass(), QString());

        ASSERT_EQ(Harness.Operator.GrownQuestions.size(), c.Answer ? 1u : 0u);
        const bool refused = c.Answer == GrownJobChoice::FileRefused;
        EXPECT_EQ(SalesReceived() - sent, refused ? 0 : 1);
        const QString filed = Harness.Folder.File(QStringLiteral("tavro/%1/%2").arg(refused ? "red" : "onay", name));
        ASSERT_TRUE(QFileInfo::exists(filed));
        const JobFile answer = JobFile::Open(filed);
        if (refused) {
            EXPECT_EQ(Harness.Operator.GrownQuestions[0],
                QStringLiteral("\"%1\" satışı cihazda tamamlanıp onay klasörüne taşındıktan hemen sonra aynı adla "
                               "yeniden yazıldı ve önceki satışın bütün bilgilerini içeriyor. Önceki satış dosya daha "
                               "yazılırken alınmış olabilir: cihazdaki fişi kontrol edin, eksik olabilir.\nBu dosya "
                               "yeni bir satış mı?")
                    .arg(name));
            EXPECT_EQ(answer.ReadString("Hata", "Kaynak"), QStringLiteral("Orvento"));
            EXPECT_EQ(answer.ReadString("Hata", "Kod"), QStringLiteral("YAZILIYOR"));
            EXPECT_EQ(answer.ReadInteger("Fis", "Onay", -1), 0);
        } else {
            EXPECT_EQ(answer.ReadString("Sonuc", "FaturaNo").toStdString(), InvoicesIssued().back());
        }
    }
}

} // namespace
