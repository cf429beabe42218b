/*
 * Tests Journal, an SQLite file with a write-ahead log that records every exchange of a job with
 * the device, and JournalledJob, which drives one job's exchange through it. A job is known by its
 * file name together with the SHA-256 of its bytes. An entry is recorded before sending and then
 * moves through Sending, Answered and WritingBack to Closed with a close reason. FindOpen and
 * FindWriteBack look entries up, and Entries lists them all. The fixture's members depend on one
 * another in declaration order: the harness supplies the folder and clock, the database path comes
 * from the folder, and Store is opened on that path.
 */
#include "inbox/Journal.h"
#include "inbox/JournalledJob.h"

#include "support/JournalFiles.h"
#include "support/LinkHarness.h"
#include "support/SyncCounter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>


using namespace orvento;
using namespace orvento::test;

namespace {

using State = Journal::State;
using Reason = Journal::CloseReason;

// A minimal sale job; the fixture's Sale identity is built from these bytes under satis.ini, and
// several tests form other identities by changing only the name or only the bytes.
const QByteArray SaleBytes = "[YazarKasa]\r\nTip=SATI\xC5\x9E\r\n[Fis]\r\nAltToplam=12,5\r\n";

// Overrides the status of a JSON result, so a case can pair any status with any content type and
// body, including HTML under 200.
HttpResult Replied(long status, std::string contentType, std::string body)
{
    HttpResult result = ScriptedTransport::Json(std::move(body), std::move(contentType));
    result.StatusCode = status;
    return result;
}

// A result that carries no reply; nothingSent marks a failure known to have happened before the
// request left.
HttpResult Failed(HttpResult::Outcome outcome, bool nothingSent)
{
    HttpResult result;
    result.Result = outcome;
    result.NothingSent = nothingSent;
    return result;
}

// Only the body is set; the journal cases below do not depend on the rest of the request.
HttpRequest RequestWith(std::string body)
{
    HttpRequest request;
    request.Body = std::move(body);
    return request;
}

class JournalTest : public ::testing::Test {
protected:
    LinkHarness Harness;
    // Declared after Harness and before Store, so the folder exists when the path is formed and
    // the path exists when Store is built.
    QString DatabasePath = Harness.Folder.File(QString::fromLatin1(Journal::FileName));
    Journal Store { DatabasePath, Harness.Clock };
    JobIdentity Sale = JobIdentity::Of(QStringLiteral("satis.ini"), SaleBytes);
    // Handed by reference to every JournalledJob the fixture makes; these tests never inspect it.
    std::vector<UnrecordedReply> Unrecorded;

    // Every job made here has type SATIŞ; fiscal defaults to true, as for a sale.
    JournalledJob Exchange(const JobIdentity& job, bool fiscal = true)
    {
        return JournalledJob(Store, Harness.Link, job, QStringLiteral("SATIŞ"), fiscal, Unrecorded);
    }

    // Expects exactly one entry. When there are none it returns a default Entry, so the test
    // reports the failed expectation instead of reading past an empty vector.
    Journal::Entry Only()
    {
        const auto entries = Store.Entries();
        EXPECT_EQ(entries.size(), 1u);
        return entries.empty() ? Journal::Entry {} : entries.front();
    }

    // Moves the shared clock by ms; a negative ms moves it back, which the expiry test uses.
    void Advance(qint64 ms) { Harness.Clock.Set(Harness.Clock.Now().addMSecs(ms)); }
};

TEST_F(JournalTest, AJobIsKnownByItsNameAndItsBytesAndOutlivesTheProgram)
{
    // Constructing Store creates no file; the first lookup creates it.
    EXPECT_FALSE(QFileInfo::exists(DatabasePath)) << "nothing is created before the journal is used";
    EXPECT_FALSE(Store.FindOpen(Sale));
    ASSERT_TRUE(QFileInfo::exists(DatabasePath));

    const QByteArray body = "{\"Sale\": \"\xC5\x9E\"}";
    const qint64 id = Store.RecordSending(Sale, QStringLiteral("SATIŞ"), QStringLiteral("CompleteSale"), body);
    EXPECT_TRUE(QFileInfo::exists(DatabasePath + QStringLiteral("-wal"))) << "commits go through the write-ahead log";

    // Another job file of the same name, or the same bytes under another name, is another job.
    EXPECT_FALSE(Store.FindOpen(JobIdentity::Of(QStringLiteral("satis.ini"), SaleBytes + "\r\n")));
    EXPECT_FALSE(Store.FindOpen(JobIdentity::Of(QStringLiteral("satis2.ini"), SaleBytes)));

    // A program started afresh finds what the one before recorded.
    Journal restarted(DatabasePath, Harness.Clock);
    const auto found = restarted.FindOpen(JobIdentity::Of(QStringLiteral("satis.ini"), QByteArray(SaleBytes)));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Id, id);
    // 32 bytes is the length of a SHA-256 digest.
    EXPECT_EQ(found->Job.Sha256.size(), 32);
    EXPECT_EQ(found->Type, QStringLiteral("SATIŞ"));
    EXPECT_EQ(found->Endpoint, QStringLiteral("CompleteSale"));
    EXPECT_EQ(found->Body, body);
    EXPECT_EQ(found->SentAt, Harness.Clock.Now());
    EXPECT_EQ(found->Current, State::Sending);
    EXPECT_FALSE(found->Answer);

    // A reply in another charset is kept byte for byte.
    Advance(1500);
    const Journal::Reply reply { 200, "application/json; charset=ISO-8859-9", "{\"Message\":\"Ka\xF0\xFDt\"}" };
    // Written through one instance and read through the other: both see the same file.
    restarted.RecordReply(id, reply, State::Answered);
    const auto answered = Store.FindOpen(Sale);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->Current, State::Answered);
    ASSERT_TRUE(answered->Answer);
    EXPECT_EQ(answered->Answer->Status, 200);
    EXPECT_EQ(answered->Answer->ContentType, reply.ContentType);
    EXPECT_EQ(answered->Answer->Body, reply.Body);
    EXPECT_EQ(answered->AnsweredAt, Harness.Clock.Now());

    Store.Close(id, Reason::WrittenBack);
    EXPECT_FALSE(Store.FindOpen(Sale));
    // A closed entry is no longer found by FindOpen, but Entries still lists it with its reason,
    // time and reply.
    const Journal::Entry closed = Only();
    EXPECT_EQ(closed.Current, State::Closed);
    EXPECT_EQ(closed.Reason, Reason::WrittenBack);
    EXPECT_EQ(closed.ClosedAt, Harness.Clock.Now());
    EXPECT_EQ(closed.Answer->Body, reply.Body) << "kept for looking back";
}

// What came back decides whether the job may be sent again, must be applied, or is unknown.
TEST_F(JournalTest, WhatCameBackDecidesTheEntry)
{
    using O = HttpResult::Outcome;
    const std::string html = "<html>Hata</html>";
    const std::string object = "{\"HasError\":false}";
    // Rules the table pins: a failure before the request left, or a certificate mismatch, closes
    // as NothingSent; a loss after it left stays Sending; 5xx closes as DeviceFailure; a JSON
    // object is Answered even under 404; an unreadable reply stays Sending for a fiscal job but
    // closes as UnreadableReply otherwise. The Z and X report rows share QueryReport and differ
    // only in Fiscal.
    const struct {
        const char* Name;
        Endpoint Where;
        HttpResult Result;
        State Expected;
        std::optional<Reason> Closed;
        bool Fiscal = true; // a sale, a cancel, a Z report, a batch end-of-day
    } cases[] = {
        { "refused: nothing reached the device", Endpoint::CompleteSale, Failed(O::Unreachable, true), State::Closed,
            Reason::NothingSent },
        { "another certificate: refused in the handshake", Endpoint::CompleteSale,
            Failed(O::CertificateMismatch, false), State::Closed, Reason::NothingSent },
        { "dropped or timed out after the request left", Endpoint::CompleteSale, Failed(O::Unreachable, false),
            State::Sending, std::nullopt },
        { "a command dropped after the request left", Endpoint::QueryReport, Failed(O::Unreachable, false),
            State::Sending, std::nullopt },
        { "redirected too often", Endpoint::CompleteSale, Failed(O::TooManyRedirects, false), State::Sending,
            std::nullopt },
        { "the device's own failure", Endpoint::CompleteSale, Replied(500, "text/plain", "boom"), State::Closed,
            Reason::DeviceFailure },
        { "503 for a command", Endpoint::PerformBatchEod, Replied(503, "text/plain", ""), State::Closed,
            Reason::DeviceFailure },
        { "a JSON object", Endpoint::CompleteSale, Replied(200, "application/json", object), State::Answered,
            std::nullopt },
        { "a JSON object with 404", Endpoint::CancelSale, Replied(404, "application/json", object), State::Answered,
            std::nullopt },
        { "499 is still a reply", Endpoint::CompleteSale, Replied(499, "text/html", html), State::Sending,
            std::nullopt },
        { "a sale answered with a page: outcome unknown", Endpoint::CompleteSale, Replied(200, "text/html", html),
            State::Sending, std::nullopt },
        { "a sale answered with an empty body", Endpoint::CompleteSale, Replied(200, "application/json", ""),
            State::Sending, std::nullopt },
        { "an X report answered with a page", Endpoint::QueryReport, Replied(200, "text/html", html), State::Closed,
            Reason::UnreadableReply, false },
        { "a Z report answered with a page: outcome unknown", Endpoint::QueryReport, Replied(200, "text/html", html),
            State::Sending, std::nullopt },
        { "a batch end-of-day answered with an empty body", Endpoint::PerformBatchEod,
            Replied(200, "application/json", ""), State::Sending, std::nullopt },
        { "payment types answered with an array", Endpoint::PaymentMediators, Replied(200, "application/json", "[]"),
            State::Closed, Reason::UnreadableReply, false },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A distinct file name per case keeps earlier cases' open entries apart, so the last entry
        // is this case's.
        const JobIdentity job = JobIdentity::Of(QStringLiteral("job%1.ini").arg(++n), SaleBytes);
        JournalledJob exchange = Exchange(job, c.Fiscal);
        // Sending records the entry before Received classifies the result.
        exchange.Sending(c.Where, RequestWith("{}"));
        exchange.Received(c.Result);

        const Journal::Entry entry = Store.Entries().back();
        EXPECT_EQ(entry.Job, job);
        EXPECT_EQ(entry.Current, c.Expected);
        EXPECT_EQ(entry.Reason, c.Closed);
        // The reply is kept exactly when the device replied, whatever its status or body.
        EXPECT_EQ(entry.Answer.has_value(), c.Result.Result == O::Replied) << "a reply is kept whatever it says";
        if (entry.Answer) {
            EXPECT_EQ(entry.Answer->Body.toStdString(), c.Result.Body);
        }
        // The entry stays findable as open exactly when it was not closed.
        EXPECT_EQ(Store.FindOpen(job).has_value(), c.Expected != State::Closed);
    }
}

TEST_F(JournalTest, AnAnsweredJobAppliesTheRecordedReplyInsteadOfSending)
{
    {
        JournalledJob first = Exchange(Sale);
        EXPECT_FALSE(first.OpenEntry());
        EXPECT_FALSE(first.RecordedReply(Endpoint::CompleteSale)) << "a new job is sent";
        first.Sending(Endpoint::CompleteSale, RequestWith("{\"a\":1}"));
        // The answer time set here, not the current time, is what the applied-reply log line
        // quotes.
        Advance(61'000); // answered a minute later, at 14:08:10
        first.Received(Replied(200, "application/json; charset=ISO-8859-9", "{\"Message\":\"\xFE\"}"));
        // The write-back fails here: the entry stays answered.
    }
    // Cleared so the checks below show that opening the entry, or asking with another endpoint,
    // logs nothing.
    Harness.Operator.LogLines.clear();
    // An hour passes before the job is seen again, so the log line must take its time from
    // AnsweredAt.
    Advance(3'600'000);

    JournalledJob next = Exchange(Sale);
    ASSERT_TRUE(next.OpenEntry());
    EXPECT_FALSE(next.Unanswered());
    EXPECT_FALSE(next.RecordedReply(Endpoint::CancelSale)) << "only the exchange that was answered";
    EXPECT_TRUE(Harness.Operator.LogLines.isEmpty());

    // The stored status, content type and body come back byte for byte, and applying them is what
    // logs the line.
    const auto recorded = next.RecordedReply(Endpoint::CompleteSale);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->Result, HttpResult::Outcome::Replied);
    EXPECT_EQ(recorded->StatusCode, 200);
    EXPECT_EQ(recorded->ContentType, "application/json; charset=ISO-8859-9");
    EXPECT_EQ(recorded->Body, "{\"Message\":\"\xFE\"}");
    EXPECT_TRUE(recorded->CertificateSha256.empty()) << "no certificate is recorded from a stored reply";
    EXPECT_EQ(Harness.Operator.LogText(), QStringLiteral("Kayıtlı cevap uygulandı (05.03.2026 14:08:10): satis.ini\n"));

    ASSERT_TRUE(next.AnsweredEntry());

    // The bytes about to be written back are on record first. Until the job is filed, the file
    // with those bytes is this job's answer, and the file as dropped is still this job.
    const QByteArray written = SaleBytes + "[Sonuc]\r\nFaturaNo=1\r\n";
    const JobIdentity writtenJob = JobIdentity::Of(Sale.FileName, written);
    // Records the digest of the bytes about to be written, and their folder, before they are
    // written; the entry moves to WritingBack.
    Store.RecordWriteBack(*next.AnsweredEntry(), writtenJob.Sha256, QStringLiteral("onay"), Reason::WrittenBack);
    // FindWriteBack matches the file name with the written digest, so neither the dropped bytes
    // nor another name match.
    const auto ours = Store.FindWriteBack(writtenJob);
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->Folder, QStringLiteral("onay"));
    EXPECT_EQ(ours->Current, State::WritingBack);
    EXPECT_FALSE(Store.FindWriteBack(Sale)) << "the bytes as dropped are no write-back of ours";
    EXPECT_FALSE(Store.FindWriteBack(JobIdentity::Of(QStringLiteral("other.ini"), written)));
    // Until the entry is closed, the dropped job still finds it, and the reply is applied again
    // instead of sending.
    ASSERT_TRUE(Store.FindOpen(Sale));
    EXPECT_TRUE(Exchange(Sale).RecordedReply(Endpoint::CompleteSale)) << "applied again while not filed";
    EXPECT_EQ(Store.PendingWriteBacks().size(), 1u);

    Store.Close(ours->Id, Reason::WrittenBack);
    EXPECT_FALSE(Store.FindOpen(Sale)) << "a closed job's bytes dropped again are a new job";
    EXPECT_FALSE(Store.FindWriteBack(writtenJob));
    EXPECT_TRUE(Store.PendingWriteBacks().empty());
    EXPECT_EQ(Only().Reason, Reason::WrittenBack);
}

TEST_F(JournalTest, AnUnansweredJobIsSettledOnlyByTheOperator)
{
    {
        JournalledJob first = Exchange(Sale);
        first.Sending(Endpoint::CompleteSale, RequestWith("{}"));
        // A loss after the request left leaves the entry Sending with no reply, so there is
        // nothing to write back.
        first.Received(Failed(HttpResult::Outcome::Unreachable, false));
        EXPECT_TRUE(first.SentWithoutAnswer());
        EXPECT_FALSE(first.AnsweredEntry()) << "nothing to write back";
        EXPECT_TRUE(Store.FindOpen(Sale));
    }
    // Sent again by the operator, and lost again.
    JournalledJob next = Exchange(Sale);
    ASSERT_TRUE(next.Unanswered());
    // The clock has not moved since sending, so SentAt equals the current time.
    EXPECT_EQ(next.OpenEntry()->SentAt, Harness.Clock.Now());
    EXPECT_FALSE(next.RecordedReply(Endpoint::CompleteSale));
    // Resend closes the entry as Resent, so the Sending that follows records a new entry instead
    // of reusing the lost one.
    next.Resend();
    EXPECT_FALSE(next.OpenEntry());
    EXPECT_FALSE(Store.FindOpen(Sale));
    EXPECT_EQ(Store.Entries().back().Reason, Reason::Resent);
    next.Sending(Endpoint::CompleteSale, RequestWith("{}"));

    // Counted as not done: the operator's answer is written back like the device's.
    JournalledJob last = Exchange(Sale);
    ASSERT_TRUE(last.Unanswered());
    // The operator's verdict makes the open entry the answered one, with CountedNotDone as its
    // write-back reason.
    last.SettledByOperator(Reason::CountedNotDone);
    ASSERT_EQ(last.AnsweredEntry(), last.OpenEntry()->Id);
    EXPECT_EQ(last.WriteBackReason(), Reason::CountedNotDone);
    EXPECT_TRUE(Store.FindOpen(Sale)) << "open until the answer is filed";
    // The resent entry and the new one.
    EXPECT_EQ(Store.Entries().size(), 2u);
}

// No clock decides that a job which may have reached the device is new: open entries stay
// whatever the clock does, and only closed ones go, thirty days after closing.
TEST_F(JournalTest, OpenEntriesNeverExpireAndClosedOnesGoThirtyDaysAfterClosing)
{
    // One day in milliseconds.
    constexpr qint64 Day = 24LL * 60 * 60 * 1000;
    const JobIdentity closedJob = JobIdentity::Of(QStringLiteral("a.ini"), "a");
    const JobIdentity openJob = JobIdentity::Of(QStringLiteral("b.ini"), "b");
    // The closed job's entry is closed two days after sending; the open job's entry is never
    // closed.
    const qint64 closing = Store.RecordSending(closedJob, "XRAPOR", "QueryReport", "{}");
    Store.RecordSending(openJob, "SATIŞ", "CompleteSale", "{}");
    Advance(2 * Day);
    Store.Close(closing, Reason::WrittenBack); // closed two days after it was sent

    const struct {
        const char* Step;
        qint64 By;
        size_t Kept; // after the next record
    } steps[] = {
        { "back 400 days (a clock set right)", -400 * Day, 3 },
        { "forward to thirty days after the close, to the millisecond", 430 * Day, 4 },
        { "one millisecond more", 1, 4 }, // the closed one goes, the new one is kept
        { "forward 31 days", 31 * Day, 5 },
    };
    // Pruning happens when a record is made. Closed at start+2d: going back 400 days removes
    // nothing (3 kept); +430 days lands exactly 30 days after the close, still kept (4); one more
    // millisecond removes it while the new entry is added (4); the entries recorded here are open,
    // so 31 more days keep them all (5).
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Step);
        Advance(step.By);
        EXPECT_TRUE(Store.FindOpen(openJob));
        Store.RecordSending(JobIdentity::Of(QString::fromLatin1(step.Step), "c"), "RESTART", "RebootDevice", "{}");
        EXPECT_EQ(Store.Entries().size(), step.Kept);
    }
    // With the closed entry gone, openJob is the earliest entry left.
    const auto kept = Store.Entries();
    EXPECT_EQ(kept.front().Job, openJob);
    for (const Journal::Entry& entry : kept)
        EXPECT_NE(entry.Job, closedJob);
}

#ifdef __linux__
// What the journal records before sending, on the answer and when it settles a job reaches the
// disk before the step it guards. The close of a job written back too: one lost to a power cut
// would hand its answer to the next job of the same name and bytes.
TEST_F(JournalTest, EveryRecordThatGuardsAStepReachesTheDiskAtOnce)
{
    // Makes the file first, so creating it adds no syncs to the counts below.
    Store.Close(Store.RecordSending(Sale, "XRAPOR", "QueryReport", "{}"), Reason::NothingSent); // creates the file
    // Counts the increase of SyncCount across one step.
    auto syncsOf = [](const std::function<void()>& step) {
        const long before = SyncCount;
        step();
        return SyncCount - before;
    };
    qint64 id = 0;
    // Repeated three times, so one sync per step holds beyond the first job as well.
    for (int job = 0; job < 3; ++job) {
        EXPECT_EQ(syncsOf([&] { id = Store.RecordSending(Sale, "SATIŞ", "CompleteSale", "{}"); }), 1);
        EXPECT_EQ(syncsOf([&] { Store.RecordReply(id, { 200, "application/json", "{}" }, State::Answered); }), 1);
        EXPECT_EQ(syncsOf([&] { Store.RecordWriteBack(id, QByteArray(32, 'w'), "onay", Reason::WrittenBack); }), 1);
        EXPECT_EQ(syncsOf([&] { Store.Close(id, Reason::WrittenBack); }), 1) << "job " << job;
        EXPECT_EQ(Store.Entries().back().Reason, Reason::WrittenBack);
    }
    // Every other close reason also costs exactly one sync.
    for (const Reason reason : { Reason::NothingSent, Reason::DeviceFailure, Reason::UnreadableReply, Reason::Resent,
             Reason::CountedNotDone }) {
        EXPECT_EQ(syncsOf([&] { id = Store.RecordSending(Sale, "SATIŞ", "CompleteSale", "{}"); }), 1);
        EXPECT_EQ(syncsOf([&] { Store.Close(id, reason); }), 1);
    }
    // A reply that closes the entry in the same call is recorded with a single sync.
    EXPECT_EQ(syncsOf([&] {
        Store.RecordReply(id, { 500, "text/plain", "x" }, State::Closed, Reason::DeviceFailure);
    }),
        1);
}
#endif

// A journal written by the program before the write-back was a step of its own is upgraded in
// place: what it knew is still known, and its open entries keep counting.
TEST_F(JournalTest, AJournalOfTheFirstVersionIsUpgradedInPlace)
{
    // An answered sale in the schema FirstJournalTable creates, with SentAt and AnsweredAt set to
    // 1 and 2.
    const QByteArray insert = "INSERT INTO Exchanges (FileName, Sha256, JobType, Endpoint, Body, SentAt, State, Status,"
                              " ContentType, Reply, AnsweredAt) VALUES ('satis.ini', CAST('"
        + Sale.Sha256.toHex()
        + "' AS BLOB), 'SATIŞ', 'CompleteSale', X'7B7D', 1, 'answered', 200, 'application/json', '{}', 2)";
    // RunOnJournal returns an empty string on success; the partial indexes cover open and closed
    // rows apart.
    ASSERT_EQ(RunOnJournal(DatabasePath,
                  QByteArray(FirstJournalTable)
                      + "CREATE INDEX OpenByJob ON Exchanges(FileName, Sha256) WHERE State <> 'closed';"
                        "CREATE INDEX ClosedByTime ON Exchanges(ClosedAt) WHERE State = 'closed';"
                        "CREATE INDEX OpenBySentAt ON Exchanges(SentAt) WHERE State <> 'closed';"
                      + insert),
        QString());

    // The first lookup upgrades the file and still finds the row, never closed.
    const auto found = Store.FindOpen(Sale);
    ASSERT_TRUE(found) << "an entry a year old that was never closed still counts";
    EXPECT_EQ(found->Current, State::Answered);
    EXPECT_EQ(found->Answer->Body, "{}");
    // A row from before has no written digest; recording a write-back gives it one, and
    // FindWriteBack then finds it by that digest.
    EXPECT_TRUE(found->WrittenSha256.isEmpty());
    Store.RecordWriteBack(found->Id, QByteArray(32, 'w'), QStringLiteral("onay"), Reason::WrittenBack);
    EXPECT_EQ(Store.FindWriteBack(JobIdentity { Sale.FileName, QByteArray(32, 'w') })->Id, found->Id);

    EXPECT_EQ(JournalVersion(DatabasePath), Journal::SchemaVersion);
    // A journal of a later version is left as it is.
    ASSERT_EQ(RunOnJournal(DatabasePath, "PRAGMA user_version = 99"), QString());
    Journal older(DatabasePath, Harness.Clock);
    EXPECT_EQ(ThrownMessage([&] { older.FindOpen(Sale); }),
        QStringLiteral("İş kaydı okunamadı: %1: programın daha yeni bir sürümünce yazılmış (sürüm 99); bu sürüm onu "
                       "değiştirmez.")
            .arg(QDir::toNativeSeparators(DatabasePath)));
}

// The journal a shop has today (version 1, made by the program before this one) and the first,
// unversioned one are upgraded in place: what they hold is kept, and the record of each job's
// outcome is kept from then on.
TEST_F(JournalTest, EarlierJournalsGainTheJobRecordInPlace)
{
    // The schemas build on each other: each adds its columns to the one before.
    const QByteArray first = FirstJournalTable;
    const QByteArray versionOne = first + VersionOneColumns;
    const QByteArray versionTwo = versionOne + VersionTwoColumns;
    // One open answered sale and one closed job, written with only the columns the first schema
    // has.
    const QByteArray rows = "INSERT INTO Exchanges (FileName, Sha256, JobType, Endpoint, Body, SentAt, State, Status,"
                            " ContentType, Reply, AnsweredAt) VALUES ('satis.ini', CAST('"
        + Sale.Sha256.toHex()
        + "' AS BLOB), 'SATIŞ', 'CompleteSale', X'7B7D', 1, 'answered', 200, 'application/json', '{}', 2);"
          "INSERT INTO Exchanges (FileName, Sha256, JobType, Endpoint, Body, SentAt, State, ClosedAt, CloseReason)"
          " VALUES ('x.ini', 'aa', 'XRAPOR', 'XReport', X'', 3, 'closed', 4, 'written-back');";
    // Each schema starts from an empty folder, with the database and its write-ahead log removed.
    for (const QByteArray& schema : { first, versionOne, versionTwo }) {
        // Labels the trace by the user_version text each schema contains.
        SCOPED_TRACE(schema.contains("user_version = 2") ? "version 2"
                : schema.contains("user_version") ? "version 1"
                                                   : "unversioned");
        QFile::remove(DatabasePath);
        QFile::remove(DatabasePath + QStringLiteral("-wal"));
        ASSERT_EQ(RunOnJournal(DatabasePath, schema + rows), QString());

        Journal upgraded(DatabasePath, Harness.Clock);
        const auto found = upgraded.FindOpen(Sale);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->Answer->Body, "{}");
        // An upgraded row becomes a job of its own: its JobId is its own Id, and its Filed outcome
        // is empty.
        EXPECT_EQ(found->JobId, found->Id) << "an entry of before stands for a job of its own";
        EXPECT_EQ(found->Filed, Journal::Outcome {});
        // An amount and a result, with the other three outcome fields empty.
        const Journal::Outcome filed { 12.5, QStringLiteral("A-1"), {}, {}, {} };
        upgraded.RecordWriteBack(
            found->Id, QByteArray(32, 'w'), QStringLiteral("onay"), Reason::WrittenBack, {}, filed);
        upgraded.Close(found->Id, Reason::WrittenBack);
        const auto entries = upgraded.Entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].Filed, filed);
        EXPECT_EQ(entries[1].Job.FileName, QStringLiteral("x.ini"));
        EXPECT_EQ(entries[1].Reason, Reason::WrittenBack);

        EXPECT_EQ(JournalVersion(DatabasePath), Journal::SchemaVersion);
        // A sale's warnings are kept from then on.
        const QStringList warnings { QStringLiteral("UYARI 1"), QStringLiteral("UYARI 2") };
        // Entries recorded after the upgrade keep their warnings; rows from before have none.
        const qint64 next = upgraded.RecordSending(JobIdentity::Of(QStringLiteral("y.ini"), "y"), QStringLiteral("SATIŞ"),
            QStringLiteral("CompleteSale"), "{}", 1.0, warnings);
        EXPECT_EQ(upgraded.Entries().back().Id, next);
        EXPECT_EQ(upgraded.Entries().back().Warnings, warnings);
        EXPECT_TRUE(upgraded.Entries().front().Warnings.isEmpty());
    }
}

// Every attempt of one job shares its record: sent again after no answer (the operator's
// "Yeniden Gönder"), after a transfer that failed, or with nothing answered; the same file with
// the same bytes dropped after the first was filed is a job of its own, and so is each job filed unsent.
TEST_F(JournalTest, TheAttemptsOfOneJobShareItsRecord)
{
    // The amount is stored when sending, before any answer.
    const qint64 first = Store.RecordSending(Sale, QStringLiteral("SATIŞ"), QStringLiteral("CompleteSale"), "{}", 12.5);
    Store.Close(first, Reason::Resent);
    const qint64 second
        = Store.RecordSending(Sale, QStringLiteral("SATIŞ"), QStringLiteral("CompleteSale"), "{}", 12.5);
    // The 503 reply closes the second attempt as DeviceFailure in the same call.
    Store.RecordReply(second, { 503, {}, {} }, State::Closed, Reason::DeviceFailure);
    const qint64 third = Store.RecordSending(Sale, QStringLiteral("SATIŞ"), QStringLiteral("CompleteSale"), "{}", 12.5);
    Store.RecordReply(third, { 200, "application/json", "{}" }, State::Answered);
    Store.RecordWriteBack(third, QByteArray(32, 'w'), QStringLiteral("onay"), Reason::WrittenBack, {},
        Journal::Outcome { 12.5, QStringLiteral("A-1"), {}, {}, {} });
    Store.Close(third, Reason::WrittenBack);
    // The same file and bytes after the third attempt was written back and closed start a new job.
    const qint64 again = Store.RecordSending(Sale, QStringLiteral("SATIŞ"), QStringLiteral("CompleteSale"), "{}", 12.5);
    // RecordNotSent makes an entry that is already closed, with its folder and outcome, and never
    // open.
    Store.RecordNotSent(JobIdentity::Of(QStringLiteral("z.ini"), "z"), QStringLiteral("?"), QStringLiteral("red"),
        Journal::Outcome { std::nullopt, {}, QStringLiteral("Orvento"), QStringLiteral("TIP"), QStringLiteral("m") });

    const auto entries = Store.Entries();
    ASSERT_EQ(entries.size(), 5u);
    // The resent, failed and answered attempts all carry the first attempt's id as their JobId.
    for (int i : { 0, 1, 2 })
        EXPECT_EQ(entries[i].JobId, first) << i;
    EXPECT_EQ(entries[0].Filed.Amount, 12.5) << "the amount is there before any answer";
    EXPECT_EQ(entries[2].Filed.Result, QStringLiteral("A-1"));
    EXPECT_EQ(entries[3].JobId, again);
    EXPECT_EQ(entries[4].JobId, entries[4].Id);
    EXPECT_EQ(entries[4].Current, State::Closed);
    EXPECT_EQ(entries[4].Reason, Reason::NotSent);
    EXPECT_EQ(entries[4].Folder, QStringLiteral("red"));
    EXPECT_EQ(entries[4].Filed.ErrorCode, QStringLiteral("TIP"));
    EXPECT_FALSE(Store.FindOpen(JobIdentity::Of(QStringLiteral("z.ini"), "z")))
        << "nothing open for a job filed unsent";
}

#ifdef __linux__
// The journal is what the program knows about jobs that may have reached the device: one deleted
// or replaced while the program runs stops the service for the rest of the run, instead of a
// fresh empty one letting an unanswered sale look new.
TEST_F(JournalTest, AJournalDeletedOrReplacedWhileRunningStopsEverythingUntilRestart)
{
    const QString lost = QStringLiteral("İş kaydı yazılamadı: %1: dosya program çalışırken silindi ya da yerine başka "
                                        "bir dosya kondu. Cevabı alınmamış işleri cihazdan kontrol edip programı "
                                        "yeniden başlatın.")
                             .arg(QDir::toNativeSeparators(DatabasePath));
    const struct {
        const char* Name;
        std::function<void(const QString&)> Lose;
    } cases[] = {
        { "deleted", [](const QString& path) { QFile::remove(path); } },
        { "replaced by a copy",
            [](const QString& path) {
                // The copy puts the same contents under the same path, yet this still counts as
                // replaced.
                QFile::copy(path, path + ".copy");
                QFile::remove(path);
                QFile::rename(path + ".copy", path);
            } },
        { "its write-ahead log deleted", [](const QString& path) { QFile::remove(path + "-wal"); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case uses its own database file, named after the case, so one lost file does not
        // affect the next.
        Journal running(Harness.Folder.File(QStringLiteral("%1.db").arg(c.Name)), Harness.Clock);
        running.RecordSending(Sale, "SATIŞ", "CompleteSale", "{}");
        c.Lose(running.Path());
        // The message was built with the fixture's path; this case's file appears in it as an
        // absolute native path.
        const QString expected = QString(lost).replace(QDir::toNativeSeparators(DatabasePath),
            QDir::toNativeSeparators(QFileInfo(running.Path()).absoluteFilePath()));
        // Once the loss is noticed, every later call throws the same message for the rest of the
        // run.
        EXPECT_EQ(ThrownMessage([&] { running.CheckStillOurs(); }), expected);
        EXPECT_EQ(ThrownMessage([&] { running.FindOpen(Sale); }), expected) << "and for the rest of the run";
        EXPECT_EQ(ThrownMessage([&] { running.RecordSending(Sale, "SATIŞ", "CompleteSale", "{}"); }), expected);
    }
}
#endif

TEST_F(JournalTest, AJournalThatCannotBeWrittenSaysWhereAndWhy)
{
    // A plain file named engel stands where the journal's folder would be, so the database inside
    // it cannot be opened.
    const QString blocked = Harness.Folder.Write(QStringLiteral("engel"), "a file, not a folder");
    const QString inside = blocked + QStringLiteral("/IsKaydi.db");
    // 4096 bytes of 'x' are not a database.
    const QString garbage = Harness.Folder.Write(QStringLiteral("bozuk.db"), QByteArray(4096, 'x'));
    const struct {
        QString Path;
        QString Reason;
    } cases[] = {
        { inside, QStringLiteral("unable to open database file") },
        { garbage, QStringLiteral("file is not a database") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        Journal broken(c.Path, Harness.Clock);
        const QString expected
            = QStringLiteral("İş kaydı yazılamadı: %1: %2").arg(QDir::toNativeSeparators(c.Path), c.Reason);
        EXPECT_EQ(ThrownMessage([&] { broken.RecordSending(Sale, "SATIŞ", "CompleteSale", "{}"); }), expected);
        EXPECT_EQ(ThrownMessage([&] { broken.FindOpen(Sale); }), expected) << "opening is writing";
        // Constructing a JournalledJob touches the journal, so it throws the same message.
        EXPECT_EQ(
            ThrownMessage([&] { JournalledJob(broken, Harness.Link, Sale, "SATIŞ", true, Unrecorded); }), expected);
    }

    // Once the disk is usable again, the next job records as usual.
    Journal retried(inside, Harness.Clock);
    // ThrownMessage gives "<no error>" when the call throws nothing.
    EXPECT_NE(ThrownMessage([&] { retried.FindOpen(Sale); }), QStringLiteral("<no error>"));
    ASSERT_TRUE(QFile::remove(blocked));
    ASSERT_TRUE(QDir(Harness.Folder.Path()).mkdir(QStringLiteral("engel")));
    EXPECT_EQ(ThrownMessage([&] { retried.RecordSending(Sale, "SATIŞ", "CompleteSale", "{}"); }),
        QStringLiteral("<no error>"));
    EXPECT_TRUE(retried.FindOpen(Sale));
}

} // namespace
