// SendSale against yazarkasa-sim over HTTP and HTTPS: the body on the wire, the job file and
// Ayar.ini afterwards, and what the device's answers and failures do to them.

#include "operations/Sale.h"
#include "operations/SaleBody.h"

#include "device/DeviceReply.h"
#include "jobs/JobFile.h"
#include "support/HttpsPortLock.h"
#include "support/LinkHarness.h"
#include "support/SimProcess.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

using namespace orvento;
using namespace orvento::test;

namespace {

// SendSale writes these two lines to the operator log as they stand. The log expectations below
// compare them character for character, so any change to the text must be made here as well.
const QString Completed = QStringLiteral("----- Satış Tmamlandı :) ------");
const QString Failed = QStringLiteral("-----Satış Yapılamadı------");
// Matches only a lowercase version-4 UUID: the third group starts with 4 and the fourth with 8, 9,
// a or b. The same value in uppercase would fail the match.
const QRegularExpression Guid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

// The one warning the realistic sale brings: its fourth payment is negative.
QString MarketWarning(const QString& fileName)
{
    // fileName is the job file's bare name as the warning prints it, e.g. "satis1.ini", not its
    // full path.
    return QStringLiteral("UYARI : ") + fileName + QStringLiteral(": [Fis] OdemeTutari3=-5: eksi ödeme gönderilmedi");
}

// The log after the request lines (the sale's warnings come before them).
QStringList AfterRequest(const QStringList& lines)
{
    // The request block is the banner, a blank line, the body and another blank line, so the
    // result starts four lines after the banner. In the HTTP pass's log the banner sits at index
    // 3, so mid(7) gives Completed and the blank line after it.
    const qsizetype banner = lines.indexOf(
        QStringLiteral("---------------- 05.03.2026 14:07:09 İstek Gönderiliyor ----------------"));
    // A missing banner gives a one-line marker instead of an empty list. A sale that never logged
    // a request therefore cannot pass a check that expects nothing after the request.
    return banner < 0 ? QStringList { QStringLiteral("<no request>") } : lines.mid(banner + 4);
}

QByteArray ReadData(const char* name)
{
    // ORVENTO_TEST_DATA is a path fixed at build time; name is relative to its "sale" folder, e.g.
    // "tavro/satis1.ini" is a destination and "market.ini" a source here.
    QFile file(QStringLiteral(ORVENTO_TEST_DATA "/sale/") + QLatin1String(name));
    // Throwing stops the test with the missing file's name, instead of comparing later results
    // against empty bytes.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing test data ") + name);
    return file.readAll();
}

// The device's invoice numbers: "ORV", the year, nine digits counting from 1 since the last reset.
QRegularExpression InvoiceNumber(int count)
{
    // arg(count, 9, 10, '0') pads to nine digits, so InvoiceNumber(2) is ^ORV[0-9]{4}000000002$
    // and any four digits pass for the year.
    return QRegularExpression(QStringLiteral("^ORV[0-9]{4}%1$").arg(count, 9, 10, QLatin1Char('0')));
}

class SendSaleTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The journal is printed only on failure and only while a sim is still held.
        // CompletesASaleOverHttpAndHttps drops its sim at the end of each pass, so it prints one
        // only when an ASSERT ended a pass early.
        if (HasFailure() && Sim)
            std::cout << "yazarkasa-sim journal:\n" << Sim->JournalText() << std::endl;
    }

    std::vector<JournalEntry> Sales() const
    {
        // Keeps only entries whose target is exactly "/CompleteSale". Control requests, other
        // endpoints and any target with a query string are left out.
        std::vector<JournalEntry> sales;
        for (auto& entry : Sim->Journal())
            if (entry.Target == "/CompleteSale")
                sales.push_back(std::move(entry));
        return sales;
    }

    // Each test creates its own sim; the fixture holds it so that TearDown can reach it.
    std::unique_ptr<SimProcess> Sim;
};

TEST_F(SendSaleTest, CompletesASaleOverHttpAndHttps)
{
    // Each pass builds a new harness and a new sim. Device numbers such as SatisID 100001 and
    // SatisNo 1 therefore restart in both passes.
    for (const bool https : { false, true }) {
        SCOPED_TRACE(https ? "https" : "http");
        LinkHarness harness;
        std::unique_ptr<HttpsPortLock> lock;
        // The HTTPS pass starts the sim with the lock's arguments and points the link through
        // PointAtHttpsDevice rather than at a port read from the sim. The lock lives until the end
        // of the pass, after the sim has been reset.
        if (https) {
            lock = std::make_unique<HttpsPortLock>();
            Sim = std::make_unique<SimProcess>(HttpsPortLock::SimArguments());
            harness.PointAtHttpsDevice();
        } else {
            Sim = std::make_unique<SimProcess>();
            harness.PointAt(Sim->HttpPort());
        }
        // The same birim.ini goes to the twin below, so the expected body and the sent body are
        // built from the same input.
        harness.Folder.Write(QStringLiteral("birim.ini"), ReadData("birim.ini"));
        const QString path = harness.Folder.Write(QStringLiteral("tavro/satis1.ini"), ReadData("market.ini"));
        JobFile job = JobFile::Open(path);

        // The body this very job gives on a link in the same state, built without sending.
        LinkHarness twin;
        // The link's fields are copied before SendSale runs, because a send moves them on (the
        // next sale's TransactionSequence is one higher). Copying afterwards would predict the
        // wrong body. value_or gives an empty text when building fails, and that cannot equal a
        // real body.
        twin.Link.SetFieldsQuietly(harness.Link.Fields());
        twin.Folder.Write(QStringLiteral("birim.ini"), ReadData("birim.ini"));
        const QString expectedBody = BuildSaleBody(twin.Link, job).value_or(QString());

        // SendSale returns true when the exchange reports an error, so false here means the sale
        // went through.
        EXPECT_FALSE(SendSale(harness.Link, job));

        const auto sales = Sales();
        ASSERT_EQ(sales.size(), 1u);
        EXPECT_EQ(sales[0].Body, expectedBody.toStdString());
        EXPECT_EQ(sales[0].Tls, https);
        EXPECT_EQ(sales[0].Header("Content-type"), "application/json");

        // The device's numbers are its own (a GUID, the year): check their form, then the whole
        // file byte for byte with them in place.
        const JobFile written = JobFile::Open(path);
        // The file is reopened from disk so these reads see what SendSale wrote, not the job
        // object opened before the send.
        const auto sonuc = [&](const char* key) { return written.ReadString("Sonuc", QLatin1String(key)); };
        EXPECT_EQ(sonuc("SatisID"), QStringLiteral("100001"));
        EXPECT_EQ(sonuc("SatisNo"), QStringLiteral("1"));
        EXPECT_TRUE(Guid.match(sonuc("SatisGuid")).hasMatch()) << sonuc("SatisGuid").toStdString();
        EXPECT_TRUE(InvoiceNumber(1).match(sonuc("FaturaNo")).hasMatch()) << sonuc("FaturaNo").toStdString();
        EXPECT_TRUE(Guid.match(sonuc("FaturaGuid")).hasMatch()) << sonuc("FaturaGuid").toStdString();
        QByteArray expectedFile = ReadData("market.completed.ini");
        // replace() swaps each device value in the reference file for the one this run received.
        // After that the whole file must match byte for byte.
        expectedFile.replace("6f1c2a7e-3b4d-4e5f-8a9b-0c1d2e3f4a5b", sonuc("SatisGuid").toUtf8());
        expectedFile.replace("ORV2026000000001", sonuc("FaturaNo").toUtf8());
        expectedFile.replace("0b8e3c52-8f0e-4d6a-9a51-3c2f1e7d9b40", sonuc("FaturaGuid").toUtf8());
        EXPECT_EQ(harness.Folder.Read(QStringLiteral("tavro/satis1.ini")), expectedFile);

        // The empty default makes a setting that was never written read as "", which cannot equal
        // an invoice number.
        EXPECT_EQ(harness.Settings.LoadSetting(QStringLiteral("Son Fiş No"), QString(), QStringLiteral("Genel")),
            sonuc("FaturaNo"));
        // The full log is the warning, two blank lines, the request block with the exact body
        // sent, and the completion line.
        EXPECT_EQ(harness.Operator.LogLines,
            QStringList({ MarketWarning(QStringLiteral("satis1.ini")), QString(), QString(),
                QStringLiteral("---------------- 05.03.2026 14:07:09 İstek Gönderiliyor ----------------"), QString(),
                expectedBody, QString(), Completed, QString() }));
        // The sim is stopped before the pass ends, so it is gone before the port lock is released.
        Sim.reset();
    }
}

TEST_F(SendSaleTest, DeviceAnswersDecideFlagAndFile)
{
    // All cases share one sim. Reset before each case restarts the invoice counter, so the delayed
    // case expects ...000000001 and the two-document case expects ...000000002.
    Sim = std::make_unique<SimProcess>();
    const struct {
        const char* Name;
        const char* Rule;
        bool HasError;
        int Onay;
        QStringList Log; // after the request lines
        const char* FaturaNo; // pattern of the invoice number written, nullptr: no Sonuc section
        const char* FaturaTipi;
    } cases[] = {
        { "device error",
            R"({"endpoint":"CompleteSale","action":"device-error","code":"E12","message":"Kart okunamadı"})", true, 0,
            { Failed, QString(), QStringLiteral("HATA : E12 = Kart okunamadı"), QString() }, nullptr, nullptr },
        { "no invoice", R"({"endpoint":"CompleteSale","action":"no-invoice"})", false, 0, { Failed, QString() },
            nullptr, nullptr },
        // The slip takes number 1 and the invoice number 2: the last document is the one kept.
        { "two documents", R"({"endpoint":"CompleteSale","action":"two-documents"})", false, 1,
            { Completed, QString() }, "000000002", "e-Arşiv Fatura" },
        { "answer after a delay", R"({"endpoint":"CompleteSale","action":"delay","ms":300})", false, 1,
            { Completed, QString() }, "000000001", "e-Arşiv Fatura" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Sim->Reset();
        // The one rule is wrapped into a scenario document; each rule answers one request.
        Sim->SetScenario(std::string(R"({"rules":[)") + c.Rule + "]}");
        LinkHarness harness;
        harness.PointAt(Sim->HttpPort());
        const QString path = harness.Folder.Write(QStringLiteral("satis.ini"), ReadData("market.ini"));
        JobFile job = JobFile::Open(path);

        // The return value follows the device's HasError, not whether an invoice came back. The
        // no-invoice case returns false yet still logs the failure and writes no Sonuc section.
        EXPECT_EQ(SendSale(harness.Link, job), c.HasError);

        const JobFile written = JobFile::Open(path);
        // The -1 default tells a missing Onay apart from a written 0.
        EXPECT_EQ(written.ReadInteger(QStringLiteral("Fis"), QStringLiteral("Onay"), -1), c.Onay);
        EXPECT_EQ(AfterRequest(harness.Operator.LogLines), c.Log);
        const QString invoice = written.ReadString(QStringLiteral("Sonuc"), QStringLiteral("FaturaNo"));
        if (c.FaturaNo) {
            // Only the counter part is compared, because the year in the invoice number varies.
            EXPECT_TRUE(invoice.endsWith(QLatin1String(c.FaturaNo))) << invoice.toStdString();
            EXPECT_EQ(written.ReadString(QStringLiteral("Sonuc"), QStringLiteral("FaturaTipi")),
                QString::fromUtf8(c.FaturaTipi));
            EXPECT_EQ(harness.Settings.LoadSetting(QStringLiteral("Son Fiş No"), QString(), QStringLiteral("Genel")),
                invoice);
        } else {
            EXPECT_FALSE(written.SectionNames().contains(QStringLiteral("Sonuc")));
            // Each case has a new harness, so this counts only the balloon raised by this case's
            // failure.
            EXPECT_EQ(harness.Operator.Balloons.size(), 1u);
        }
    }
}

TEST_F(SendSaleTest, SalesInARowTakeTheNextSequenceAndInvoiceNumbers)
{
    Sim = std::make_unique<SimProcess>();
    LinkHarness harness;
    // One sim and one harness serve both sales, so both the device's counters and the link's
    // sequence carry over. The job file is rewritten from market.ini each time, so the second sale
    // starts from an unsent file.
    harness.PointAt(Sim->HttpPort());
    for (int sale = 1; sale <= 2; ++sale) {
        SCOPED_TRACE(sale);
        const QString path = harness.Folder.Write(QStringLiteral("satis.ini"), ReadData("market.ini"));
        JobFile job = JobFile::Open(path);
        EXPECT_FALSE(SendSale(harness.Link, job));
        const QString invoice = JobFile::Open(path).ReadString(QStringLiteral("Sonuc"), QStringLiteral("FaturaNo"));
        EXPECT_TRUE(InvoiceNumber(sale).match(invoice).hasMatch()) << invoice.toStdString();
        EXPECT_EQ(
            harness.Settings.LoadSetting(QStringLiteral("Son Fiş No"), QString(), QStringLiteral("Genel")), invoice);
    }
    const auto sales = Sales();
    ASSERT_EQ(sales.size(), 2u);
    // The body is matched with its exact spacing: the link's sequence goes 2, then 3, one step per
    // sale sent.
    EXPECT_NE(sales[0].Body.find("\"TransactionSequence\": 2,"), std::string::npos);
    EXPECT_NE(sales[1].Body.find("\"TransactionSequence\": 3,"), std::string::npos);
}

// A failed exchange leaves the job file exactly as the back office wrote it, for the next try.
TEST_F(SendSaleTest, FailuresLeaveTheJobFileUntouched)
{
    // The expected text comes from running DeviceReply::Parse on the same body, so this case
    // follows Parse's own wording.
    const auto replyError = [](const QString& text) { return ThrownMessage([&] { DeviceReply::Parse(text); }); };
    const struct {
        const char* Name;
        const char* Rule;
        QString Message;
    } cases[] = {
        { "dropped", R"({"endpoint":"CompleteSale","action":"drop"})",
            QStringLiteral("REST request failed: Execution of request terminated with unknown error") },
        { "503", R"({"endpoint":"CompleteSale","action":"status","status":503,"reason":"Service Unavailable"})",
            QStringLiteral("HTTP/1.1 503 Service Unavailable") },
        { "HTML", R"({"endpoint":"CompleteSale","action":"not-json","body":"<html>oops</html>"})",
            replyError(QStringLiteral("<html>oops</html>")) },
        { "Data a list", R"({"endpoint":"CompleteSale","action":"reply","body":"{\"HasError\":false,\"Data\":[]}"})",
            QStringLiteral("Invalid class typecast") },
    };
    // One sim is started for all cases without a reset. Every case fails, so no invoice number is
    // used up.
    Sim = std::make_unique<SimProcess>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Sim->SetScenario(std::string(R"({"rules":[)") + c.Rule + "]}");
        LinkHarness harness;
        harness.PointAt(Sim->HttpPort());
        const QString path = harness.Folder.Write(QStringLiteral("satis.ini"), ReadData("market.ini"));
        JobFile job = JobFile::Open(path);

        // SendSale throws in every case; ThrownMessage returns the text, e.g. the bare status line
        // for the 503 case.
        EXPECT_EQ(ThrownMessage([&] { SendSale(harness.Link, job); }), c.Message);

        // The file must equal the fixture byte for byte: no Sonuc section, no changed Onay.
        EXPECT_EQ(harness.Folder.Read(QStringLiteral("satis.ini")), ReadData("market.ini"));
        EXPECT_EQ(harness.Settings.LoadSetting(
                      QStringLiteral("Son Fiş No"), QStringLiteral("<none>"), QStringLiteral("Genel")),
            QStringLiteral("<none>"));
        // An empty list means the request block was logged and nothing followed it. On failure the
        // whole log is printed.
        EXPECT_EQ(AfterRequest(harness.Operator.LogLines), QStringList()) << harness.Operator.LogText().toStdString();
    }
}

} // namespace
