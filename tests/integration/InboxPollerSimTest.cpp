// The automatic receipt service against yazarkasa-sim: job files dropped into a temporary inbox,
// sent by the real device operations and filed by what the stand-in answers.

#include "inbox/DeviceOperations.h"
#include "inbox/InboxPoller.h"
#include "jobs/JobFile.h"
#include "platform/FileSystem.h"
#include "support/HttpsPortLock.h"
#include "support/LinkHarness.h"
#include "support/NoQuietPeriod.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>

using namespace orvento;
using namespace orvento::test;

namespace {

// A job for the device at %PORT% (the first stand-in) or %PORT2% (the second).
QByteArray Job(const QByteArray& tip, const QByteArray& more = {}, const QByteArray& port = "%PORT%",
    const QByteArray& serial = "AT0000124707")
{
    return "[YazarKasa]\r\nIP=127.0.0.1\r\nPort=" + port + "\r\nSeriNo=" + serial + "\r\nTip=" + tip + "\r\n" + more;
}

const QByteArray SaleLines = "[Fis]\r\nOnay=0\r\nAltToplam=60\r\nOdemeTuru=1\r\nOdemeTutari=60\r\n"
                             "[Musteri]\r\neSenaryo=1\r\nAdi=Ayşe\r\n"
                             "[1]\r\nKalemAdi=Çay\r\nKisimNo=1\r\nMiktar=2\r\nFiyat=30\r\nBirim=ADET\r\n";

QByteArray Sale(const QByteArray& port = "%PORT%", const QByteArray& serial = "AT0000124707")
{
    return Job("SATIŞ", SaleLines, port, serial);
}

struct Outcome {
    QString at; // below tavro
    int onay;
    bool sonuc; // a Sonuc section with the stand-in's invoice number
    QString sameAs = {}; // when set: exactly the bytes dropped under this name, nothing else checked
};

struct Rig {
    LinkHarness Harness;
    DeviceOperations Operations;
    InboxPoller Poller { Harness.Link, Operations };
    std::map<QString, QByteArray> Dropped; // below tavro
    QStringList Order; // file names in the order the first pass meets them
    int Held = -1; // a descriptor a test holds the way the back office would

    Rig() { NoQuietPeriod(Harness.Folder); }

    QString Path(const QString& relative) const { return Harness.Folder.File("tavro/" + relative); }
};

class InboxPollerSimTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (HasFailure())
            std::cout << "first stand-in:\n"
                      << A.JournalText() << "\nsecond stand-in:\n"
                      << B.JournalText() << std::endl;
    }

    // What a stand-in received since `from`, its own control requests left out.
    static std::vector<JournalEntry> Received(const SimProcess& sim, size_t from)
    {
        std::vector<JournalEntry> received;
        const auto journal = sim.Journal();
        for (size_t i = from; i < journal.size(); ++i) {
            if (journal[i].Target.rfind("/_sim/", 0) != 0)
                received.push_back(journal[i]);
        }
        return received;
    }
    static std::vector<std::string> TargetsOf(const std::vector<JournalEntry>& received)
    {
        std::vector<std::string> targets;
        for (const JournalEntry& entry : received)
            targets.push_back(entry.Target);
        return targets;
    }

    SimProcess A;
    SimProcess B;
};

TEST_F(InboxPollerSimTest, JobsAreSentAndFiledByTheDevicesAnswers)
{
    using Targets = std::vector<std::string>;
    const Targets paired = { "/Pairing" };
    const Targets sale = { "/Pairing", "/CompleteSale" };
    const QString busyLine = QStringLiteral("\"s.ini\" henüz yazılıyor; sonraki turda alınacak.");

    struct Case {
        const char* what;
        std::string scenario; // rules for the first stand-in
        std::vector<std::pair<QString, QByteArray>> files; // dropped below tavro
        int passes;
        QString error; // the first pass stops with it
        std::vector<Outcome> outcomes;
        Targets first; // what each stand-in received, in order
        Targets second = {};
        std::function<void(Rig&)> before = {}; // runs before the first pass
        std::function<void(Rig&, int pass)> after = {}; // runs after each pass
    };
    const Case cases[] = {
        { "sale accepted", "", { { "s.ini", Sale() } }, 1, {}, { { "onay/s.ini", 1, true } }, sale },
        { "sale rejected",
            R"({"rules":[{"endpoint":"CompleteSale","action":"device-error","code":"E12","message":"Kart okunamadı"}]})",
            { { "s.ini", Sale() } }, 1, {}, { { "red/s.ini", 0, false } }, sale },
        { "sale without invoice", R"({"rules":[{"endpoint":"CompleteSale","action":"no-invoice"}]})",
            { { "s.ini", Sale() } }, 1, {}, { { "onay/s.ini", 0, false } }, sale },
        { "confirmed already", "", { { "s.ini", Job("SATIŞ", "[Fis]\r\nOnay=1\r\n") } }, 1, {},
            { { "red/s.ini", 0, false, "s.ini" } }, paired },
        // The completed sale waits for its name in onay, never filed as refused nor sent again.
        { "name taken", "", { { "onay/s.ini", "earlier job" }, { "s.ini", Sale() } }, 2, {},
            { { "s.ini", 1, true }, { "onay/s.ini", 0, false, "onay/s.ini" } }, sale, {}, {},
            [](Rig& rig, int pass) {
                if (pass == 0) {
                    EXPECT_TRUE(QFileInfo(rig.Path("s.ini")).isFile());
                }
            } },
        { "X report", "", { { "x.ini", Job("XRAPOR") } }, 1, {}, { { "onay/x.ini", 1, false } },
            { "/Pairing", "/QueryReport" } },
        { "cancel refused", "", { { "i.ini", Job("İPTAL") } }, 1, {}, { { "red/i.ini", 0, false } },
            { "/Pairing", "/CancelSale" } },
        { "two devices", "",
            { { "a.ini", Job("ZRAPOR", {}, "%PORT%", "AT1") }, { "b.ini", Job("ZRAPOR", {}, "%PORT2%", "AT2") } }, 1,
            {}, { { "onay/a.ini", 1, false }, { "onay/b.ini", 1, false } }, { "/QueryReport" }, { "/QueryReport" },
            [](Rig& rig) { rig.Harness.Link.Baglandi = true; },
            [](Rig& rig, int) {
                // The window shows the device of the job handled last.
                EXPECT_EQ(rig.Harness.Link.Fields().eATKodu, rig.Order.last() == "a.ini" ? "AT1" : "AT2");
            } },
        // A sale that may have reached the device without an answer it can read goes to the
        // operator at once, with no error first; nobody answers here, so it is held.
        { "dropped after sending", R"({"rules":[{"endpoint":"CompleteSale","action":"drop"}]})",
            { { "s.ini", Sale() } }, 1, {}, { { "s.ini", 0, false, "s.ini" } }, sale },
        { "device failing", R"({"rules":[{"endpoint":"CompleteSale","action":"status","status":503}]})",
            { { "s.ini", Sale() } }, 1, "HTTP/1.1 503 Service Unavailable", { { "s.ini", 0, false, "s.ini" } }, sale },
        { "reply not JSON", R"({"rules":[{"endpoint":"CompleteSale","action":"not-json","body":"<html>oops</html>"}]})",
            { { "s.ini", Sale() } }, 1, {}, { { "s.ini", 0, false, "s.ini" } }, sale },
        // Still open for writing at the first pass: it waits, and the service goes on.
        { "being written", "", { { "s.ini", Sale() }, { "x.ini", Job("XRAPOR") } }, 2, {},
            { { "onay/s.ini", 1, true }, { "onay/x.ini", 1, false } }, { "/Pairing", "/QueryReport", "/CompleteSale" },
            {}, [](Rig& rig) { rig.Held = ::open(QFile::encodeName(rig.Path("s.ini")).constData(), O_WRONLY); },
            [&](Rig& rig, int pass) {
                if (pass == 0) {
                    EXPECT_TRUE(QFileInfo(rig.Path("s.ini")).isFile());
                    ::close(rig.Held);
                }
                EXPECT_EQ(rig.Harness.Operator.LogLines.filter("henüz"), QStringList { busyLine });
            } },
        { "unknown type", "", { { "u.ini", Job("XRAPORU") } }, 1, {}, { { "red/u.ini", 0, false, "u.ini" } }, paired },
        { "leftover temporary file", "", { { ".orvento-tmp/.s.ini.5f3a.tmp", "[Fis]\r\nOn" } }, 1, {}, {}, {}, {},
            [](Rig& rig) {
                QFile file(rig.Path(".orvento-tmp/.s.ini.5f3a.tmp"));
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                file.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600), QFileDevice::FileModificationTime);
            },
            [](Rig& rig, int) { EXPECT_FALSE(QFileInfo::exists(rig.Path(".orvento-tmp/.s.ini.5f3a.tmp"))); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        A.Reset();
        B.Reset();
        if (!c.scenario.empty())
            A.SetScenario(c.scenario);
        const size_t fromA = A.Journal().size();
        const size_t fromB = B.Journal().size();
        Rig rig;
        for (const auto& [name, text] : c.files) {
            QByteArray bytes = text;
            bytes.replace("%PORT%", QByteArray::number(A.HttpPort()))
                .replace("%PORT2%", QByteArray::number(B.HttpPort()));
            rig.Harness.Folder.Write("tavro/" + name, bytes);
            rig.Dropped[name] = bytes;
        }
        for (const QString& path : FileSystem::ListFiles(rig.Path({})))
            rig.Order.append(QFileInfo(path).fileName());
        if (c.before)
            c.before(rig);

        for (int pass = 0; pass < c.passes; ++pass) {
            const QString thrown = ThrownMessage([&] { rig.Poller.RunPass(); });
            EXPECT_EQ(thrown, pass == 0 && !c.error.isEmpty() ? c.error : QStringLiteral("<no error>"));
            if (c.after)
                c.after(rig, pass);
        }

        for (const Outcome& o : c.outcomes) {
            SCOPED_TRACE(o.at.toStdString());
            ASSERT_TRUE(QFileInfo(rig.Path(o.at)).isFile());
            if (!o.sameAs.isEmpty()) {
                EXPECT_EQ(rig.Harness.Folder.Read("tavro/" + o.at), rig.Dropped[o.sameAs]);
                continue;
            }
            const JobFile job = JobFile::Open(rig.Path(o.at));
            EXPECT_EQ(job.ReadInteger("Fis", "Onay", -1), o.onay);
            EXPECT_EQ(job.ReadString("Sonuc", "FaturaNo").startsWith("ORV"), o.sonuc);
        }
        const auto toA = Received(A, fromA);
        const auto toB = Received(B, fromB);
        EXPECT_EQ(TargetsOf(toA), c.first);
        EXPECT_EQ(TargetsOf(toB), c.second);
        // Each device is addressed by its own serial number.
        for (const JournalEntry& entry : toB)
            EXPECT_NE(entry.Body.find("\"SerialNumber\": \"AT2\""), std::string::npos) << entry.Body;
    }
}

// The example jobs the reference offers, one for every Tip, as they are but for the address: here
// the stand-in listens on the IPv6 loopback, where test processes running side by side take turns
// on port 4567.
TEST(InboxPollerExamplesTest, TheDocumentedExamplesEndInOnay)
{
    HttpsPortLock lock;
    SimProcess sim(HttpsPortLock::SimArguments());
    Rig rig;
    const QDir examples(QStringLiteral(ORVENTO_TEST_DATA "/../../docs/examples"));
    const QStringList names = examples.entryList({ QStringLiteral("*.ini") }, QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 7);
    for (const QString& name : names) {
        QFile example(examples.filePath(name));
        ASSERT_TRUE(example.open(QIODevice::ReadOnly)) << name.toStdString();
        QByteArray bytes = example.readAll();
        ASSERT_TRUE(bytes.contains("\nIP=127.0.0.1\nPort=4567\nSeriNo=AT0000124707\n")) << name.toStdString();
        rig.Harness.Folder.Write(QStringLiteral("tavro/") + name, bytes.replace("IP=127.0.0.1", "IP=[::1]"));
    }

    EXPECT_EQ(ThrownMessage([&] { rig.Poller.RunPass(); }), "<no error>");

    for (const QString& name : names) {
        const JobFile answer = JobFile::Open(rig.Path(QStringLiteral("onay/") + name));
        EXPECT_EQ(answer.ReadInteger("Fis", "Onay", -1), 1) << name.toStdString();
        EXPECT_EQ(answer.ReadString("Hata", "Kod", "<none>"), "<none>") << name.toStdString();
    }
    EXPECT_TRUE(JobFile::Open(rig.Path("onay/satis.ini")).ReadString("Sonuc", "FaturaNo").startsWith("ORV"));
    EXPECT_EQ(JobFile::Open(rig.Path("onay/zrapor.ini")).ReadString("Sonuc", "ZNo"), "1");
    std::vector<std::string> targets;
    for (const JournalEntry& entry : sim.Journal()) {
        EXPECT_TRUE(entry.Tls);
        targets.push_back(entry.Target);
    }
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets,
        (std::vector<std::string> { "/CancelSale", "/CompleteSale", "/Pairing", "/PaymentMediators", "/PerformBatchEod",
            "/QueryReport", "/QueryReport", "/RebootDevice" }));
    if (HasFailure())
        std::cout << sim.JournalText() << std::endl;
}

} // namespace
