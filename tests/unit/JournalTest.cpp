#include "inbox/Journal.h"
#include "inbox/JournalledJob.h"

#include "support/LinkHarness.h"
#include "support/SyncCounter.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

using namespace orvento;
using namespace orvento::test;

namespace {

using State = Journal::State;
using Reason = Journal::CloseReason;

const QByteArray SaleBytes = "[YazarKasa]\r\nTip=SATI\xC5\x9E\r\n[Fis]\r\nAltToplam=12,5\r\n";

HttpResult Replied(long status, std::string contentType, std::string body)
{
    HttpResult result = ScriptedTransport::Json(std::move(body), std::move(contentType));
    result.StatusCode = status;
    return result;
}

HttpResult Failed(HttpResult::Outcome outcome, bool nothingSent)
{
    HttpResult result;
    result.Result = outcome;
    result.NothingSent = nothingSent;
    return result;
}

HttpRequest RequestWith(std::string body)
{
    HttpRequest request;
    request.Body = std::move(body);
    return request;
}

class JournalTest : public ::testing::Test {
protected:
    LinkHarness Harness;
    QString DatabasePath = Harness.Folder.File(QString::fromLatin1(Journal::FileName));
    Journal Store { DatabasePath, Harness.Clock };
    JobIdentity Sale = JobIdentity::Of(QStringLiteral("satis.ini"), SaleBytes);

    Journal::Entry Only()
    {
        const auto entries = Store.Entries();
        EXPECT_EQ(entries.size(), 1u);
        return entries.empty() ? Journal::Entry {} : entries.front();
    }

    void Advance(qint64 ms) { Harness.Clock.Set(Harness.Clock.Now().addMSecs(ms)); }
};

TEST_F(JournalTest, AJobIsKnownByItsNameAndItsBytesAndOutlivesTheProgram)
{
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
    const struct {
        const char* Name;
        Endpoint Where;
        HttpResult Result;
        State Expected;
        std::optional<Reason> Closed;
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
        { "a report answered with a page", Endpoint::QueryReport, Replied(200, "text/html", html), State::Closed,
            Reason::UnreadableReply },
        { "payment types answered with an array", Endpoint::PaymentMediators, Replied(200, "application/json", "[]"),
            State::Closed, Reason::UnreadableReply },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const JobIdentity job = JobIdentity::Of(QStringLiteral("job%1.ini").arg(++n), SaleBytes);
        JournalledJob exchange(Store, Harness.Link, job, QStringLiteral("SATIŞ"));
        exchange.Sending(c.Where, RequestWith("{}"));
        exchange.Received(c.Result);

        const Journal::Entry entry = Store.Entries().back();
        EXPECT_EQ(entry.Job, job);
        EXPECT_EQ(entry.Current, c.Expected);
        EXPECT_EQ(entry.Reason, c.Closed);
        EXPECT_EQ(entry.Answer.has_value(), c.Result.Result == O::Replied) << "a reply is kept whatever it says";
        if (entry.Answer) {
            EXPECT_EQ(entry.Answer->Body.toStdString(), c.Result.Body);
        }
        EXPECT_EQ(Store.FindOpen(job).has_value(), c.Expected != State::Closed);
    }
}

TEST_F(JournalTest, AnAnsweredJobAppliesTheRecordedReplyInsteadOfSending)
{
    {
        JournalledJob first(Store, Harness.Link, Sale, QStringLiteral("SATIŞ"));
        EXPECT_FALSE(first.OpenEntry());
        EXPECT_FALSE(first.RecordedReply(Endpoint::CompleteSale)) << "a new job is sent";
        first.Sending(Endpoint::CompleteSale, RequestWith("{\"a\":1}"));
        Advance(61'000); // answered a minute later, at 14:08:10
        first.Received(Replied(200, "application/json; charset=ISO-8859-9", "{\"Message\":\"\xFE\"}"));
        // The write-back fails here: the entry stays answered.
    }
    Harness.Operator.LogLines.clear();
    Advance(3'600'000);

    JournalledJob next(Store, Harness.Link, Sale, QStringLiteral("SATIŞ"));
    ASSERT_TRUE(next.OpenEntry());
    EXPECT_FALSE(next.Unanswered());
    EXPECT_FALSE(next.RecordedReply(Endpoint::CancelSale)) << "only the exchange that was answered";
    EXPECT_TRUE(Harness.Operator.LogLines.isEmpty());

    const auto recorded = next.RecordedReply(Endpoint::CompleteSale);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->Result, HttpResult::Outcome::Replied);
    EXPECT_EQ(recorded->StatusCode, 200);
    EXPECT_EQ(recorded->ContentType, "application/json; charset=ISO-8859-9");
    EXPECT_EQ(recorded->Body, "{\"Message\":\"\xFE\"}");
    EXPECT_TRUE(recorded->CertificateSha256.empty()) << "no certificate is recorded from a stored reply";
    EXPECT_EQ(Harness.Operator.LogText(), QStringLiteral("Kayıtlı cevap uygulandı (05.03.2026 14:08:10): satis.ini\n"));

    next.WrittenBack();
    EXPECT_FALSE(Store.FindOpen(Sale));
    EXPECT_EQ(Only().Reason, Reason::WrittenBack);
}

TEST_F(JournalTest, AnUnansweredJobIsSettledOnlyByTheOperator)
{
    {
        JournalledJob first(Store, Harness.Link, Sale, QStringLiteral("SATIŞ"));
        first.Sending(Endpoint::CompleteSale, RequestWith("{}"));
        first.Received(Failed(HttpResult::Outcome::Unreachable, false));
        first.WrittenBack(); // nothing was written back: the entry stays as it is
        EXPECT_TRUE(Store.FindOpen(Sale));
    }
    for (const Reason choice : { Reason::Resent, Reason::CountedNotDone }) {
        JournalledJob next(Store, Harness.Link, Sale, QStringLiteral("SATIŞ"));
        ASSERT_TRUE(next.Unanswered());
        EXPECT_EQ(next.OpenEntry()->SentAt, Harness.Clock.Now());
        EXPECT_FALSE(next.RecordedReply(Endpoint::CompleteSale));
        next.Settle(choice);
        EXPECT_FALSE(next.OpenEntry());
        EXPECT_FALSE(Store.FindOpen(Sale));
        EXPECT_EQ(Store.Entries().back().Reason, choice);
        if (choice == Reason::Resent) // sent again, and lost again
            next.Sending(Endpoint::CompleteSale, RequestWith("{}"));
    }
    EXPECT_EQ(Store.Entries().size(), 2u);
}

TEST_F(JournalTest, EntriesAreKeptThirtyDaysThenPrunedOrExpired)
{
    constexpr qint64 Day = 24LL * 60 * 60 * 1000;
    const JobIdentity closedJob = JobIdentity::Of(QStringLiteral("a.ini"), "a");
    const JobIdentity openJob = JobIdentity::Of(QStringLiteral("b.ini"), "b");
    Store.Close(Store.RecordSending(closedJob, "XRAPOR", "QueryReport", "{}"), Reason::WrittenBack);
    Store.RecordSending(openJob, "SATIŞ", "CompleteSale", "{}");

    Advance(30 * Day);
    EXPECT_TRUE(Store.FindOpen(openJob)) << "thirty days to the millisecond still count";
    Store.RecordSending(JobIdentity::Of(QStringLiteral("c.ini"), "c"), "ZRAPOR", "QueryReport", "{}");
    EXPECT_EQ(Store.Entries().size(), 3u);

    Advance(1);
    EXPECT_FALSE(Store.FindOpen(openJob)) << "an open entry expires after thirty days";
    EXPECT_EQ(Store.Entries().size(), 3u) << "pruning happens when the next job is recorded";
    Store.RecordSending(JobIdentity::Of(QStringLiteral("d.ini"), "d"), "RESTART", "RebootDevice", "{}");
    const auto kept = Store.Entries();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].Job.FileName, QStringLiteral("c.ini"));
    EXPECT_EQ(kept[1].Job.FileName, QStringLiteral("d.ini"));
}

#ifdef __linux__
// What the journal records before sending, on the answer and when it settles a job reaches the
// disk before the step it guards. The close of a job written back too: one lost to a power cut
// would hand its answer to the next job of the same name and bytes.
TEST_F(JournalTest, EveryRecordThatGuardsAStepReachesTheDiskAtOnce)
{
    Store.Close(Store.RecordSending(Sale, "XRAPOR", "QueryReport", "{}"), Reason::NothingSent); // creates the file
    auto syncsOf = [](const std::function<void()>& step) {
        const long before = SyncCount;
        step();
        return SyncCount - before;
    };
    qint64 id = 0;
    for (int job = 0; job < 3; ++job) {
        EXPECT_EQ(syncsOf([&] { id = Store.RecordSending(Sale, "SATIŞ", "CompleteSale", "{}"); }), 1);
        EXPECT_EQ(syncsOf([&] { Store.RecordReply(id, { 200, "application/json", "{}" }, State::Answered); }), 1);
        EXPECT_EQ(syncsOf([&] { Store.Close(id, Reason::WrittenBack); }), 1) << "job " << job;
        EXPECT_EQ(Store.Entries().back().Reason, Reason::WrittenBack);
    }
    for (const Reason reason : { Reason::NothingSent, Reason::DeviceFailure, Reason::UnreadableReply, Reason::Resent,
             Reason::CountedNotDone }) {
        EXPECT_EQ(syncsOf([&] { id = Store.RecordSending(Sale, "SATIŞ", "CompleteSale", "{}"); }), 1);
        EXPECT_EQ(syncsOf([&] { Store.Close(id, reason); }), 1);
    }
    EXPECT_EQ(syncsOf([&] {
        Store.RecordReply(id, { 500, "text/plain", "x" }, State::Closed, Reason::DeviceFailure);
    }),
        1);
}
#endif

TEST_F(JournalTest, AJournalThatCannotBeWrittenSaysWhereAndWhy)
{
    const QString blocked = Harness.Folder.Write(QStringLiteral("engel"), "a file, not a folder");
    const QString inside = blocked + QStringLiteral("/IsKaydi.db");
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
        EXPECT_EQ(ThrownMessage([&] { JournalledJob(broken, Harness.Link, Sale, "SATIŞ"); }), expected);
    }

    // Once the disk is usable again, the next job records as usual.
    Journal retried(inside, Harness.Clock);
    EXPECT_NE(ThrownMessage([&] { retried.FindOpen(Sale); }), QStringLiteral("<no error>"));
    ASSERT_TRUE(QFile::remove(blocked));
    ASSERT_TRUE(QDir(Harness.Folder.Path()).mkdir(QStringLiteral("engel")));
    EXPECT_EQ(ThrownMessage([&] { retried.RecordSending(Sale, "SATIŞ", "CompleteSale", "{}"); }),
        QStringLiteral("<no error>"));
    EXPECT_TRUE(retried.FindOpen(Sale));
}

} // namespace
