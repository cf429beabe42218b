// Pairing against yazarkasa-sim: the log lines, when it sends, and what sets Baglandi.

#include "device/PairDevice.h"
#include "device/DeviceReply.h"
#include "support/ExpectedLog.h"
#include "support/HttpsPortLock.h"
#include "support/SimFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace orvento;
using namespace orvento::test;

namespace {

// The body PairDevice should send, taking its date from the harness clock with milliseconds;
// TransactionSequence 2 matches the SequenceCounter the tests expect after a handle is built,
// against 1 when none is.
const QString PairingBody = QStringLiteral(R"({ "TransactionHandle": {   "SerialNumber": "AT0000124707",   )"
                                           R"("TransactionDate": "2026-03-05T14:07:09.042",   )"
                                           R"("TransactionSequence": 2,   "Fingerprint": "KORVEN" }})");

// What every PairDevice logs first, paired or not.
const QStringList PairingBanner = {
    QString(),
    QStringLiteral("---------------- 05.03.2026 14:07:09 ----------------"),
    QString(),
    QString(),
    QStringLiteral("----------------Eşleşme Json Gönderildi ----------------"),
    QString(),
};

// Then, when it sends, what PostJson logs.
const QStringList RequestLines = RequestLog(PairingBody);

// The outcome line after a successful pairing, naming the harness's default serial number.
const QStringList PairedLines = { QStringLiteral("PAVO :AT0000124707 Cihazla Eşleşildi"), QString() };

class PairDeviceTest : public SimFixture {
protected:
    // Counts only journal entries aimed at /Pairing; each comparison adds 1 or 0, so requests to
    // other targets leave the count alone.
    static size_t PairingRequests(const SimProcess& sim)
    {
        size_t count = 0;
        for (const auto& entry : sim.Journal())
            count += entry.Target == "/Pairing";
        return count;
    }
};

TEST_F(PairDeviceTest, PairsOverHttpAndHttps)
{
    // Runs the same checks once over plain HTTP and once over HTTPS, each with its own harness, so
    // no log lines, settings or pins carry over between passes.
    for (const bool https : { false, true }) {
        SCOPED_TRACE(https ? "https" : "http");
        LinkHarness harness;
        // The HTTPS port lock is taken only on the https pass and released when the pointer goes
        // out of scope at the end of that pass.
        std::unique_ptr<HttpsPortLock> lock;
        if (https)
            lock = std::make_unique<HttpsPortLock>();
        // Over HTTPS the sim takes the lock's arguments and the harness points at [::1]:4567; over
        // HTTP the harness is pointed at whatever port the sim reports.
        SimProcess& sim = StartSim(https ? HttpsPortLock::SimArguments() : std::vector<std::string>());
        if (https)
            harness.PointAtHttpsDevice();
        else
            harness.PointAt(sim.HttpPort());

        PairDevice(harness.Link);

        EXPECT_TRUE(harness.Link.Baglandi);
        EXPECT_EQ(harness.Link.SequenceCounter, 2);
        EXPECT_EQ(harness.Operator.LogLines, PairingBanner + RequestLines + PairedLines);
        // The device fields end up in the settings as part of pairing.
        EXPECT_EQ(harness.Settings.LoadDeviceFields(), harness.Link.Fields());
        const auto journal = sim.Journal();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal[0].Target, "/Pairing");
        EXPECT_EQ(journal[0].Body, PairingBody.toStdString());
        EXPECT_EQ(journal[0].Tls, https);
        // Stops this pass's sim before the next pass starts another one.
        sim.Stop();
    }
}

TEST_F(PairDeviceTest, AlreadyPairedLogsTheBannerAndSendsNothing)
{
    const SimProcess& sim = StartSimOverHttp();
    // Already paired beforehand, so PairDevice should log the banner and stop there.
    Harness.Link.Baglandi = true;

    PairDevice(Harness.Link);

    EXPECT_TRUE(Harness.Link.Baglandi);
    EXPECT_EQ(Harness.Operator.LogLines, PairingBanner);
    EXPECT_EQ(Harness.Link.SequenceCounter, 1) << "no handle is built";
    EXPECT_EQ(Harness.Settings.LoadDeviceFields(), Harness.Link.Fields()) << "the fields are saved all the same";
    EXPECT_EQ(PairingRequests(sim), 0u);
}

TEST_F(PairDeviceTest, ADeviceErrorLeavesItUnpairedAndTheNextCallTriesAgain)
{
    SimProcess& sim = StartSimOverHttp();
    // The second PairDevice call below pairs, so this rule answers only the first Pairing request.
    sim.SetScenario(R"({"rules":[{"endpoint":"Pairing","action":"device-error","code":"5","message":"Hata"}]})");

    PairDevice(Harness.Link);

    EXPECT_FALSE(Harness.Link.Baglandi);
    const QStringList errorLines = { QStringLiteral("----------------Eşleşmede Hata Alındı ----------------"),
        QString(), QStringLiteral("HATA KODU :5 = Hata"), QString() };
    EXPECT_EQ(Harness.Operator.LogLines, PairingBanner + RequestLines + errorLines);

    PairDevice(Harness.Link);
    EXPECT_TRUE(Harness.Link.Baglandi);
    // Only the last two lines are compared, because by now the log also holds both banners, both
    // request logs and the error lines.
    EXPECT_EQ(Harness.Operator.LogLines.mid(Harness.Operator.LogLines.size() - 2), PairedLines);
    EXPECT_EQ(PairingRequests(sim), 2u);
}

// A failure of the transport or a reply that is no JSON object ends pairing with an error after
// the request lines, writes no outcome line and leaves Baglandi as it was.
TEST_F(PairDeviceTest, FailuresLeaveBaglandiUnchanged)
{
    // The expected messages for the text and HTML replies come from DeviceReply::Parse itself, so
    // the test checks that PairDevice passes on the parser's error rather than a fixed wording.
    const auto replyError = [](const QString& text) { return ThrownMessage([&] { DeviceReply::Parse(text); }); };
    const struct {
        const char* Name;
        std::string Rule;
        QString Message;
    } cases[] = {
        { "503", R"({"endpoint":"Pairing","action":"status","status":503,"reason":"Service Unavailable"})",
            QStringLiteral("HTTP/1.1 503 Service Unavailable") },
        { "dropped", R"({"endpoint":"Pairing","action":"drop"})",
            QStringLiteral("REST request failed: Execution of request terminated with unknown error") },
        { "404 text", R"({"endpoint":"Pairing","action":"not-found-text"})", replyError(QStringLiteral("Not Found")) },
        { "HTML", R"({"endpoint":"Pairing","action":"not-json","body":"<html>oops</html>"})",
            replyError(QStringLiteral("<html>oops</html>")) },
    };
    // One sim serves all cases; each case replaces the scenario and starts from a fresh harness.
    SimProcess& sim = StartSim();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        LinkHarness harness;
        harness.PointAt(sim.HttpPort());
        sim.SetScenario(R"({"rules":[)" + c.Rule + "]}");

        EXPECT_EQ(ThrownMessage([&] { PairDevice(harness.Link); }), c.Message);
        EXPECT_FALSE(harness.Link.Baglandi);
        EXPECT_EQ(harness.Operator.LogLines, PairingBanner + RequestLines);
    }
    // Keeps the 404 text case meaningful: if Parse accepted "Not Found", that case would expect
    // "<no error>" and still pass.
    EXPECT_NE(cases[2].Message, QStringLiteral("<no error>"));
}

} // namespace
