// PostJson with a job's journal on the link: what is on disk before the request leaves and after
// the answer, and a recorded answer applied without sending.

#include "device/PostJson.h"
#include "inbox/Journal.h"
#include "inbox/JournalledJob.h"

#include "support/LinkHarness.h"

#include <QDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace orvento;
using namespace orvento::test;

namespace {

const QString Body = QStringLiteral("{ \"Sale\": \"Çay\" }");
const QString Banner = QStringLiteral("---------------- 05.03.2026 14:07:09 İstek Gönderiliyor ----------------");

class PostJsonJournalTest : public ::testing::Test {
protected:
    PostJsonJournalTest() { Harness.UseScriptedDevice(); }

    // The journal as another program (or the next start) would find it on disk.
    std::optional<Journal::Entry> OnDisk()
    {
        Journal fresh(DatabasePath, Harness.Clock);
        return fresh.FindOpen(Job);
    }

    LinkHarness Harness;
    ScriptedTransport& Device = Harness.Device;
    QString DatabasePath = Harness.Folder.File(QString::fromLatin1(Journal::FileName));
    Journal Store { DatabasePath, Harness.Clock };
    JobIdentity Job = JobIdentity::Of(QStringLiteral("satis.ini"), "[YazarKasa]\r\nTip=SATIŞ\r\n");
    std::vector<UnrecordedReply> Unrecorded;

    JournalledJob Exchange() { return JournalledJob(Store, Harness.Link, Job, QStringLiteral("SATIŞ"), true, Unrecorded); }
};

TEST_F(PostJsonJournalTest, TheRequestIsOnDiskBeforeItLeavesAndTheAnswerBeforeItIsUsed)
{
    JournalledJob exchange = Exchange();
    Harness.Link.SetJournal(&exchange);
    std::optional<Journal::Entry> whileSending;
    Device.BeforeAnswer = [&](const HttpRequest&) { whileSending = OnDisk(); };
    Device.ThenJson("{\"HasError\":false}");

    EXPECT_EQ(PostJson(Harness.Link, Endpoint::CompleteSale, Body), QStringLiteral("{\"HasError\":false}"));

    ASSERT_TRUE(whileSending);
    EXPECT_EQ(whileSending->Current, Journal::State::Sending);
    EXPECT_EQ(whileSending->Endpoint, QStringLiteral("CompleteSale"));
    EXPECT_EQ(whileSending->Body, Body.toUtf8());
    ASSERT_EQ(Device.Requests.size(), 1u);
    EXPECT_EQ(whileSending->Body.toStdString(), Device.Requests[0].Body) << "the bytes that left";
    const auto answered = OnDisk();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->Current, Journal::State::Answered);
    EXPECT_EQ(answered->Answer->Body, QByteArray("{\"HasError\":false}"));
}

TEST_F(PostJsonJournalTest, AnExchangeEndedAfterTheRequestLeftStaysUnanswered)
{
    JournalledJob exchange = Exchange();
    Harness.Link.SetJournal(&exchange);
    // The connection ends after the request went out: no reply, and no proof it was not taken.
    Device.BeforeAnswer = [&](const HttpRequest&) { Device.Replies.clear(); };
    Device.ThenJson("{\"HasError\":false}");

    EXPECT_EQ(ThrownMessage([&] { PostJson(Harness.Link, Endpoint::CompleteSale, Body); }),
        QStringLiteral("REST request failed: Execution of request terminated with unknown error"));
    const auto entry = OnDisk();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Current, Journal::State::Sending);
    EXPECT_FALSE(entry->Answer);
}

TEST_F(PostJsonJournalTest, ARecordedAnswerIsAppliedWithoutSending)
{
    {
        JournalledJob first = Exchange();
        Harness.Link.SetJournal(&first);
        Device.Then(
            ScriptedTransport::Json("{\"Message\":\"Ka\xF0\xFDt bitti\"}", "application/json; charset=ISO-8859-9"));
        PostJson(Harness.Link, Endpoint::CompleteSale, Body);
        // The job file is not written back: the program dies here.
    }
    Harness.Operator.LogLines.clear();
    Device.Requests.clear();

    JournalledJob again = Exchange();
    Harness.Link.SetJournal(&again);
    EXPECT_EQ(PostJson(Harness.Link, Endpoint::CompleteSale, Body), QStringLiteral("{\"Message\":\"Kağıt bitti\"}"));
    EXPECT_TRUE(Device.Requests.empty()) << "nothing is sent again";
    EXPECT_EQ(Harness.Operator.LogLines,
        (QStringList {
            QString(), QStringLiteral("Kayıtlı cevap uygulandı (05.03.2026 14:07:09): satis.ini"), QString() }));
    EXPECT_EQ(again.AnsweredEntry(), OnDisk()->Id) << "open until its answer is filed";
}

TEST_F(PostJsonJournalTest, AJournalThatCannotBeWrittenStopsTheJobBeforeAnythingIsSent)
{
    JournalledJob exchange = Exchange();
    Harness.Link.SetJournal(&exchange);
    // The disk fills up after the job was looked up.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DatabasePath.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db,
            "CREATE TRIGGER Full BEFORE INSERT ON Exchanges BEGIN SELECT RAISE(FAIL, 'database or disk is full'); "
            "END",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    Device.ThenJson("{}");

    EXPECT_EQ(ThrownMessage([&] { PostJson(Harness.Link, Endpoint::CompleteSale, Body); }),
        QStringLiteral("İş kaydı yazılamadı: %1: database or disk is full")
            .arg(QDir::toNativeSeparators(DatabasePath)));
    EXPECT_TRUE(Device.Requests.empty());
    EXPECT_TRUE(Store.Entries().empty());
    // The operator sees what was about to be sent.
    EXPECT_EQ(Harness.Operator.LogLines.mid(0, 4), (QStringList { QString(), Banner, QString(), Body }));
}

TEST_F(PostJsonJournalTest, PairingAndTheOperatorsOwnRequestsAreNotRecorded)
{
    JournalledJob exchange = Exchange();
    Harness.Link.SetJournal(&exchange);
    Device.ThenJson("{}");
    PostJson(Harness.Link, Endpoint::Pairing, Body);

    Harness.Link.SetJournal(nullptr);
    Device.ThenJson("{}");
    PostJson(Harness.Link, Endpoint::QueryReport, Body);

    EXPECT_EQ(Device.Requests.size(), 2u);
    EXPECT_TRUE(Store.Entries().empty());
}

} // namespace

// Nothing stands between a job and the device but the request's own work: its entries are in the
// log, in order, but no pending event (a click, a repaint) has run when the request leaves; the
// outcome's entries let them run again.
TEST_F(PostJsonJournalTest, NoEventRunsBeforeTheRequestLeaves)
{
    JournalledJob exchange = Exchange();
    Harness.Link.SetJournal(&exchange);
    QStringList linesWhenSent;
    int eventRunsWhenSent = -1;
    Device.BeforeAnswer = [&](const HttpRequest&) {
        linesWhenSent = Harness.Operator.LogLines;
        eventRunsWhenSent = Harness.Operator.PendingEventRuns;
    };
    Device.ThenJson("{\"HasError\":false}");

    PostJson(Harness.Link, Endpoint::CompleteSale, Body);

    EXPECT_EQ(eventRunsWhenSent, 0);
    EXPECT_EQ(linesWhenSent, (QStringList { QString(), Banner, QString(), Body, QString() }));
}

// A request of megabytes: the log keeps its start, the journal and the device get all of it.
TEST_F(PostJsonJournalTest, TheJournalKeepsTheWholeOfARequestTheLogCuts)
{
    JournalledJob exchange = Exchange();
    Harness.Link.SetJournal(&exchange);
    const QString large = QStringLiteral("{ \"Items\": \"") + QString(200 * 1024, u'Ç') + QStringLiteral("\" }");
    std::optional<Journal::Entry> whileSending;
    Device.BeforeAnswer = [&](const HttpRequest&) { whileSending = OnDisk(); };
    Device.ThenJson("{\"HasError\":false}");

    PostJson(Harness.Link, Endpoint::CompleteSale, large);

    ASSERT_TRUE(whileSending);
    EXPECT_EQ(whileSending->Body, large.toUtf8());
    ASSERT_EQ(Device.Requests.size(), 1u);
    EXPECT_EQ(Device.Requests[0].Body, large.toUtf8().toStdString());
    const QStringList& lines = Harness.Operator.LogLines;
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[3], large.left(12 + 32762) + QStringLiteral(" … [satırın ilk 65536 baytı; tamamı %1 bayt]").arg(large.toUtf8().size()));
}
