// What the real transport lets the journal conclude about a job's request: nothing reached the
// device (safe to send again), or it may have (the operator decides).

#include "device/PostJson.h"
#include "inbox/Journal.h"
#include "inbox/JournalledJob.h"

#include "support/LinkHarness.h"
#include "support/LoopbackSocket.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace orvento;
using namespace orvento::test;

namespace {

const QString SaleBody = QStringLiteral(
    R"({ "TransactionHandle": {   "SerialNumber": "AT0000124707",   "TransactionDate": "2026-03-05T14:07:09.042",   )"
    R"("TransactionSequence": 2,   "Fingerprint": "KORVEN" }, "Sale": { "RefererApp": "KORVEN", "AddedSaleItems": [], )"
    R"("PaymentInformations": [] }})");

TEST(JournalTransportTest, OnlyAFailureBeforeTheRequestLeftLetsTheJobBeSentAgain)
{
    LinkHarness harness;
    harness.Link.TimeoutMs = 1000; // the client's limit, for the reply held past it
    SimProcess sim;
    // One store serves all cases; each case adds its own job, so the newest entry belongs to the
    // case just run.
    Journal store(harness.Folder.File(QString::fromLatin1(Journal::FileName)), harness.Clock);

    const struct {
        const char* Name;
        const char* Rule; // for the stand-in's next CompleteSale; null: none
        bool Closed; // the port is closed
        Journal::State Expected;
    } cases[] = {
        { "connection refused", nullptr, true, Journal::State::Closed },
        { "read, then dropped", "drop", false, Journal::State::Sending },
        { "completed, then dropped", "complete-drop", false, Journal::State::Sending },
        { "completed, answered after the client's limit", "complete-late", false, Journal::State::Sending },
        { "the device's own failure", "status", false, Journal::State::Closed },
        { "answered", nullptr, false, Journal::State::Answered },
    };
    // Numbers the job files satis1.ini, satis2.ini and so on, so every case gets a distinct
    // identity.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Rule)
            sim.SetScenario(std::string(R"({"rules":[{"endpoint":"CompleteSale","action":")") + c.Rule + "\"}]}");
        // A closed loopback port makes the connection fail before any request bytes leave.
        harness.PointAt(c.Closed ? ClosedLoopbackPort() : sim.HttpPort());
        const JobIdentity job = JobIdentity::Of(QStringLiteral("satis%1.ini").arg(++n), "job");
        std::vector<UnrecordedReply> unrecorded;
        JournalledJob exchange(store, harness.Link, job, QStringLiteral("SATIŞ"), true, unrecorded);
        // The link reports each stage of the exchange to the journalled job; the journal is
        // detached again before the next case builds its own.
        harness.Link.SetJournal(&exchange);
        // Failing cases throw; the error is ignored because the verdict is read from the journal
        // entry.
        try {
            PostJson(harness.Link, Endpoint::CompleteSale, SaleBody);
        } catch (const Error&) {
        }
        harness.Link.SetJournal(nullptr);
        // Checking Job first confirms that back() is this case's entry.
        const Journal::Entry entry = store.Entries().back();
        EXPECT_EQ(entry.Job, job);
        EXPECT_EQ(entry.Current, c.Expected);
    }
    if (::testing::Test::HasFailure())
        std::cout << "yazarkasa-sim journal:\n" << sim.JournalText() << std::endl;
}

} // namespace
