// SendSale against a scripted device: what reaches the job file, Ayar.ini, the log and the tray
// for each kind of answer, and what a failure leaves untouched.

#include "operations/Sale.h"

#include "device/DeviceReply.h"
#include "jobs/JobFile.h"
#include "support/LinkHarness.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace orvento {
namespace {

using test::LinkHarness;
using test::ScriptedTransport;
using test::ThrownMessage;

// Log lines that close a failed and a completed sale; they are compared exactly as written,
// spelling included.
const QString Failed = QStringLiteral("-----Satış Yapılamadı------");
const QString Completed = QStringLiteral("----- Satış Tmamlandı :) ------");
// Sentinel stored as the last invoice before each case, so an untouched setting can be told apart
// from one set to an empty text.
const QString NoLastInvoice = QStringLiteral("<none>");

// Fixture reader; a missing file throws with its name.
QByteArray ReadData(const char* name)
{
    QFile file(QStringLiteral(ORVENTO_TEST_DATA "/sale/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing test data ") + name);
    return file.readAll();
}

// A small sale as the back office drops it, and as it is written back: Onay set, then the Sonuc
// lines (if any) in a section of their own at the end. Nothing in it asks for a warning: no items
// and no payments add up to its total of 0.
const QByteArray SmallJob
    = "[YazarKasa]\r\nTip=SATIŞ\r\n[Fis]\r\nOnay = 0\r\nAltToplam=0\r\n[Musteri]\r\neSenaryo=1\r\n";

// The rewrite adds a UTF-8 byte order mark, writes Onay = 0 as Onay=0 with its new value, and ends
// each section with a blank line.
QByteArray SmallJobWrittenBack(int onay, const QByteArray& sonucLines = {})
{
    QByteArray bytes = "\xEF\xBB\xBF[YazarKasa]\r\nTip=SATIŞ\r\n\r\n[Fis]\r\nOnay=" + QByteArray::number(onay)
        + "\r\nAltToplam=0\r\n\r\n[Musteri]\r\neSenaryo=1\r\n\r\n";
    // Sonuc appears only when lines are given, after all the job's own sections.
    if (!sonucLines.isEmpty())
        bytes += "[Sonuc]\r\n" + sonucLines + "\r\n";
    return bytes;
}

// The reason a refused job carries back, in a section of its own after the others.
QByteArray Hata(const char* source, const QByteArray& code, const QByteArray& message)
{
    // Kaynak is Cihaz for refusals the device sent, and the program's own name for refusals made
    // before sending, as the later tests show. The section ends with a blank line like the others.
    return QByteArray("[Hata]\r\nKaynak=") + source + "\r\nKod=" + code + "\r\nMesaj=" + message + "\r\n\r\n";
}

// Keys in the order a fresh Sonuc section gets them. The cases below fill them from Id,
// SaleNumber, SaleUid, InvoiceNo, DocumentNo and the Type's Name.
QByteArray Sonuc(const QByteArray& id, const QByteArray& number, const QByteArray& guid, const QByteArray& invoice,
    const QByteArray& document, const QByteArray& type)
{
    return QByteArray("SatisID=") + id + "\r\nSatisNo=" + number + "\r\nSatisGuid=" + guid + "\r\nFaturaNo=" + invoice
        + "\r\nFaturaGuid=" + document + "\r\nFaturaTipi=" + type + "\r\n";
}

class SaleOutcomeTest : public ::testing::Test {
protected:
    SaleOutcomeTest() { Harness.UseScriptedDevice(); }

    QString WriteJob(const QByteArray& bytes)
    {
        // The job lives in a tavro subfolder; log lines still name it as satis1.ini.
        return Harness.Folder.Write(QStringLiteral("tavro/satis1.ini"), bytes);
    }
    QByteArray JobBytes() const { return Harness.Folder.Read(QStringLiteral("tavro/satis1.ini")); }
    QString LastInvoice() const
    {
        // Reads "Son Fiş No" from the Genel section, giving the sentinel when it is absent.
        return Harness.Settings.LoadSetting(QStringLiteral("Son Fiş No"), NoLastInvoice, QStringLiteral("Genel"));
    }

    // Runs SendSale on the job file at path, as the poller does.
    bool Send(const QString& path)
    {
        // SendSale returns true for a device error or a refusal before sending. A reply without an
        // error flag gives false even when no invoice came back.
        JobFile job = JobFile::Open(path);
        return SendSale(Harness.Link, job);
    }

    // What the log holds after the request lines PostJson writes.
    QStringList OutcomeLines() const
    {
        // With no warnings first, PostJson writes five lines: a blank, the header, a blank, the
        // body and a blank. A shorter log yields a marker list that fails the comparison.
        const QStringList& lines = Harness.Operator.LogLines;
        return lines.size() >= 5 ? lines.mid(5) : QStringList { QStringLiteral("<no request lines>") };
    }

    LinkHarness Harness;
};

TEST_F(SaleOutcomeTest, CompletedSaleWritesTheDevicesNumbersBack)
{
    // Written first so the units in the sent body match the fixture.
    Harness.Folder.Write(QStringLiteral("birim.ini"), ReadData("birim.ini"));
    const QString path = WriteJob(ReadData("market.ini"));
    size_t hintsWhenSent = 0;
    // Records how many tray hints exist at the moment the request reaches the device.
    Harness.Device.BeforeAnswer = [&](const HttpRequest&) { hintsWhenSent = Harness.Operator.TrayHints.size(); };
    Harness.Device.ThenJson(
        R"({"HasError":false,"ErrorCode":0,"Message":"Satış tamamlandı","Data":{"Id":100001,"SaleNumber":1,)"
        R"("SaleUid":"6f1c2a7e-3b4d-4e5f-8a9b-0c1d2e3f4a5b","FinancialDocuments":[{"InvoiceNo":"ORV2026000000001",)"
        R"("DocumentNo":"0b8e3c52-8f0e-4d6a-9a51-3c2f1e7d9b40","Type":{"Id":2,"Name":"e-Arşiv Fatura"}}]}})");

    // false: the device reported no error.
    EXPECT_FALSE(Send(path));

    // The written-back file, byte order mark and Sonuc included, must equal the completed fixture
    // byte for byte.
    EXPECT_EQ(JobBytes(), ReadData("market.completed.ini"));
    EXPECT_EQ(LastInvoice(), QStringLiteral("ORV2026000000001"));
    ASSERT_EQ(Harness.Device.Requests.size(), 1u);
    EXPECT_EQ(Harness.Device.Requests[0].Url, "http://127.0.0.1:4568/CompleteSale");
    const QString body = QString::fromStdString(Harness.Device.Requests[0].Body);
    EXPECT_TRUE(body.contains(QStringLiteral(R"("TotalPrice": 1350,)"))) << body.toStdString();
    // The negative payment OdemeTutari3=-5 is left out of the body and warned about before the
    // request lines. That is why the log opens with the warning and a blank.
    EXPECT_EQ(Harness.Operator.LogLines,
        QStringList({ QStringLiteral("UYARI : satis1.ini: [Fis] OdemeTutari3=-5: eksi ödeme gönderilmedi"), QString(),
            QString(), QStringLiteral("---------------- 05.03.2026 14:07:09 İstek Gönderiliyor ----------------"),
                QString(), body, QString(), Completed, QString() }));
    EXPECT_EQ(hintsWhenSent, 1u) << "the hint is set before the request leaves";
    // Exactly one hint, showing the subtotal in Turkish format; a completed sale shows no balloon.
    EXPECT_EQ(Harness.Operator.TrayHints,
        std::vector<QString> { QStringLiteral("Orvento Connection vs.1.02.01(Son İşlem : 1.370,43") });
    EXPECT_TRUE(Harness.Operator.Balloons.empty());
}

// Texts longer than the files take: 1025 characters, one of them a pair of surrogates at the cut.
const std::string LongId(1025, 'I');
// 1023 letters, then a character outside the Basic Multilingual Plane (two UTF-16 units), then x.
// The cut keeps the pair whole and drops only the x.
const std::string LongGuid = std::string(1023, 'g') + "\U0001F642x";
// 8000 characters, cut to CutInvoice's 1024; the cut value is also what the last-invoice setting
// receives.
const std::string LongInvoice(8000, 'F');
const std::string LongTexts = R"({"HasError":false,"Data":{"Id":")" + LongId + R"(","SaleUid":")" + LongGuid
    + R"(","FinancialDocuments":[{"InvoiceNo":")" + LongInvoice + R"(","DocumentNo":"D-1"}]}})";
const QByteArray CutInvoice(1024, 'F');
// A refusal whose message the file cannot hold whole; the log and the balloon show all of it.
const std::string LongMessage(1500, 'm');
// A 1500-character message: the log and the balloon carry all of it, while the Hata section gets
// the first 1024.
const std::string LongRefusal = R"({"HasError":true,"ErrorCode":"E1","Message":")" + LongMessage + R"("})";

// HasError counts as an error when it is true, "true" or 1, and as no error when it does not
// convert ("yes"). On success, the last document with a non-empty InvoiceNo supplies FaturaNo,
// FaturaGuid and FaturaTipi. Without such a document the sale logs Failed, shows ErrorCode and
// Message in a balloon and leaves Onay at 0. Line breaks and NUL in device texts become blanks, so
// each value stays on one INI line; \r\n gives two blanks.
TEST_F(SaleOutcomeTest, EachAnswerGivesItsFlagFileLogAndBalloon)
{
    using Balloon = std::pair<QString, QString>;
    // Reply numbers keep their written form (12.50, 1e3), null becomes empty, and a numeric type
    // name 2.50 is written as 2,5. Shown is empty when no balloon may appear.
    const struct {
        const char* Name;
        const char* Reply;
        bool HasError;
        QByteArray File; // the job as written back
        QStringList Log; // after the request lines
        std::optional<Balloon> Shown;
        QString LastInvoice;
    } cases[] = {
        { "device error", R"({"HasError":true,"ErrorCode":"E12","Message":"Kart okunamadı","Data":null})", true,
            SmallJobWrittenBack(0) + Hata("Cihaz", "E12", "Kart okunamadı"),
            { Failed, QString(), QStringLiteral("HATA : E12 = Kart okunamadı"), QString() },
            Balloon { QStringLiteral("HATA : E12"), QStringLiteral("Kart okunamadı") }, NoLastInvoice },
        { "HasError as text, numeric code; Data of a failed sale is not read",
            R"({"HasError":"true","ErrorCode":17,"Message":"x","Data":"?"})", true,
            SmallJobWrittenBack(0) + Hata("Cihaz", "17", "x"),
            { Failed, QString(), QStringLiteral("HATA : 17 = x"), QString() },
            Balloon { QStringLiteral("HATA : 17"), QStringLiteral("x") }, NoLastInvoice },
        { "HasError 1, no code or message", R"({"HasError":1})", true, SmallJobWrittenBack(0) + Hata("Cihaz", "", ""),
            { Failed, QString(), QStringLiteral("HATA :  = "), QString() }, Balloon { QStringLiteral("HATA : "), {} },
            NoLastInvoice },
        { "two documents: the second one's numbers",
            R"({"HasError":false,"ErrorCode":0,"Message":"Tamam","Data":{"Id":"S-1","SaleNumber":"7","SaleUid":"u-1",)"
            R"("FinancialDocuments":[{"InvoiceNo":"F-1","DocumentNo":"D-1","Type":{"Name":"Bilgi Fişi"}},)"
            R"({"InvoiceNo":"F-2","DocumentNo":"D-2","Type":{"Name":"e-Fatura"}}]}})",
            false, SmallJobWrittenBack(1, Sonuc("S-1", "7", "u-1", "F-2", "D-2", "e-Fatura")), { Completed, QString() },
            std::nullopt, QStringLiteral("F-2") },
        { "a later document without Type leaves the type name empty",
            R"({"HasError":false,"Data":{"Id":1,"FinancialDocuments":[{"InvoiceNo":"F-1","DocumentNo":"D-1",)"
            R"("Type":{"Name":"Mali Fiş"}},{"InvoiceNo":"F-2"}]}})",
            false, SmallJobWrittenBack(1, Sonuc("1", "", "", "F-2", "", "")), { Completed, QString() }, std::nullopt,
            QStringLiteral("F-2") },
        { "a last document without invoice number: the last one that has one, all its values",
            R"({"HasError":false,"ErrorCode":"0","Message":"Tamam","Data":{"Id":1,"FinancialDocuments":[)"
            R"({"InvoiceNo":"F-1","DocumentNo":"D-1","Type":{"Name":"Bilgi Fişi"}},)"
            R"({"InvoiceNo":"F-2","DocumentNo":"D-2","Type":{"Name":"e-Fatura"}},)"
            R"({"InvoiceNo":"","DocumentNo":"D-3","Type":{"Name":"Slip"}},{"DocumentNo":"D-4"}]}})",
            false, SmallJobWrittenBack(1, Sonuc("1", "", "", "F-2", "D-2", "e-Fatura")), { Completed, QString() },
            std::nullopt, QStringLiteral("F-2") },
        { "no document with an invoice number: no invoice",
            R"({"HasError":false,"ErrorCode":"0","Message":"Belge yok","Data":{"Id":1,)"
            R"("FinancialDocuments":[{"DocumentNo":"D-1"},{"InvoiceNo":""}]}})",
            false, SmallJobWrittenBack(0), { Failed, QString() },
            Balloon { QStringLiteral("HATA : 0"), QStringLiteral("Belge yok") }, NoLastInvoice },
        { "only an Id: no invoice, no Sonuc",
            R"({"HasError":false,"ErrorCode":0,"Message":"Mali belge oluşturulamadı","Data":{"Id":5}})", false,
            SmallJobWrittenBack(0), { Failed, QString() },
            Balloon { QStringLiteral("HATA : 0"), QStringLiteral("Mali belge oluşturulamadı") }, NoLastInvoice },
        { "no Data at all", R"({"HasError":false})", false, SmallJobWrittenBack(0), { Failed, QString() },
            Balloon { QStringLiteral("HATA : "), {} }, NoLastInvoice },
        { "HasError that does not convert counts as no error",
            R"({"HasError":"yes","Data":{"FinancialDocuments":[{"InvoiceNo":"F-9"}]}})", false,
            SmallJobWrittenBack(1, Sonuc("", "", "", "F-9", "", "")), { Completed, QString() }, std::nullopt,
            QStringLiteral("F-9") },
        { "numbers as written, null as empty, a type name as a value's text",
            R"({"HasError":false,"Data":{"Id":12.50,"SaleNumber":1e3,"SaleUid":null,)"
            R"("FinancialDocuments":[{"InvoiceNo":12345,"DocumentNo":true,"Type":{"Name":2.50}}]}})",
            false, SmallJobWrittenBack(1, Sonuc("12.50", "1e3", "", "12345", "true", "2,5")), { Completed, QString() },
            std::nullopt, QStringLiteral("12345") },
        { "a Type that is no object has no name",
            R"({"HasError":false,"Data":{"FinancialDocuments":[{"InvoiceNo":"F-1","Type":"e-Arşiv"}]}})", false,
            SmallJobWrittenBack(1, Sonuc("", "", "", "F-1", "", "")), { Completed, QString() }, std::nullopt,
            QStringLiteral("F-1") },
        { "line breaks and NUL in device texts become blanks",
            R"({"HasError":false,"Data":{"Id":"1\r\n[Fis]\r\nOnay=1","SaleUid":"a\u0000b",)"
            R"("FinancialDocuments":[{"InvoiceNo":"F-1\r\n[Device]\r\neIpAdres=10.0.0.9","Type":{"Name":"e\nArşiv"}}]}})",
            false,
            SmallJobWrittenBack(
                1, Sonuc("1  [Fis]  Onay=1", "", "a b", "F-1  [Device]  eIpAdres=10.0.0.9", "", "e Arşiv")),
            { Completed, QString() }, std::nullopt, QStringLiteral("F-1  [Device]  eIpAdres=10.0.0.9") },
        { "device texts are cut to 1024 characters, a pair of surrogates kept whole, and said once",
            LongTexts.c_str(), false,
            SmallJobWrittenBack(1,
                Sonuc(QByteArray(1024, 'I'), "", QByteArray(1023, 'g') + "\U0001F642", CutInvoice, "D-1", "")),
            { QStringLiteral("Cihazdan gelen metin 1024 karakterden uzun; kısaltılarak yazıldı: satis1.ini: SatisID, "
                             "SatisGuid, FaturaNo"),
                QString(), Completed, QString() },
            std::nullopt, QString::fromLatin1(CutInvoice) },
        { "a refusal's message is cut to 1024 characters in the file only", LongRefusal.c_str(), true,
            SmallJobWrittenBack(0) + Hata("Cihaz", "E1", QByteArray(1024, 'm')),
            { Failed, QString(), QStringLiteral("HATA : E1 = ") + QString::fromStdString(LongMessage), QString() },
            Balloon { QStringLiteral("HATA : E1"), QString::fromStdString(LongMessage) }, NoLastInvoice },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears the log, hints and balloons left by the previous case.
        Harness.Operator = {};
        // Resets the setting so each case's expected last invoice is its own doing.
        Harness.Settings.SaveSetting(QStringLiteral("Son Fiş No"), NoLastInvoice, QStringLiteral("Genel"));
        // Queues this case's reply for the next request.
        Harness.Device.ThenJson(c.Reply);
        // Rewritten every case, because the previous case's write-back changed the file.
        const QString path = WriteJob(SmallJob);

        EXPECT_EQ(Send(path), c.HasError);

        EXPECT_EQ(JobBytes(), c.File);
        EXPECT_EQ(OutcomeLines(), c.Log);
        if (c.Shown) {
            EXPECT_EQ(Harness.Operator.Balloons, std::vector<Balloon> { *c.Shown });
        } else {
            EXPECT_TRUE(Harness.Operator.Balloons.empty());
        }
        EXPECT_EQ(LastInvoice(), c.LastInvoice);
        // The device address in Ayar.ini is the one the request went to, whatever the device said.
        EXPECT_EQ(Harness.Settings.LoadDeviceFields(), Harness.Link.Fields());
        // In every case the job's three sections keep their order, followed by Sonuc and then Hata
        // when present.
        EXPECT_EQ(JobFile::Open(path).SectionNames(),
            QStringList({ "YazarKasa", "Fis", "Musteri" })
                + (c.File.contains("[Sonuc]") ? QStringList { "Sonuc" } : QStringList {})
                + (c.File.contains("[Hata]") ? QStringList { "Hata" } : QStringList {}));
    }
}

// A Sonuc section from an earlier attempt is kept as it was when the sale fails, and a completed
// sale overwrites its keys in place.
TEST_F(SaleOutcomeTest, AnEarlierSonucIsKeptOnFailureAndUpdatedOnSuccess)
{
    // An earlier attempt's Sonuc holds a key the sale writes (FaturaNo) and one it does not (Not).
    const QByteArray job = SmallJob + "[Sonuc]\r\nFaturaNo=ESKİ-1\r\nNot=önceki deneme\r\n";
    const QByteArray kept = SmallJobWrittenBack(0, "FaturaNo=ESKİ-1\r\nNot=önceki deneme\r\n");
    // On success FaturaNo takes the new value where it stood and Not stays. The keys the section
    // lacked follow in Sonuc order, and Onay becomes 1 only then. A reply without an invoice
    // leaves the old section and Onay=0.
    const struct {
        const char* Reply;
        QByteArray File;
    } cases[] = {
        { R"({"HasError":true,"ErrorCode":"E12","Message":"Kart okunamadı"})",
            kept + Hata("Cihaz", "E12", "Kart okunamadı") },
        { R"({"HasError":false,"Data":{"Id":5}})", kept },
        { R"({"HasError":false,"Data":{"Id":5,"FinancialDocuments":[{"InvoiceNo":"F-2"}]}})",
            SmallJobWrittenBack(1,
                "FaturaNo=F-2\r\nNot=önceki deneme\r\nSatisID=5\r\nSatisNo=\r\nSatisGuid=\r\n"
                "FaturaGuid=\r\nFaturaTipi=\r\n") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reply);
        Harness.Device.ThenJson(c.Reply);
        // Only the file is compared here; the job is rewritten from the same bytes for each reply.
        Send(WriteJob(job));
        EXPECT_EQ(JobBytes(), c.File);
    }
}

// Nothing reaches the job file or Ayar.ini's Genel section when the exchange fails or the reply
// cannot be read: the file stays in the inbox exactly as the back office wrote it.
TEST_F(SaleOutcomeTest, FailuresThrowBeforeAnythingIsWritten)
{
    // The expected texts for unreadable replies come from DeviceReply::Parse itself, so the test
    // follows the parser's wording.
    const auto replyError = [](const QString& text) { return ThrownMessage([&] { DeviceReply::Parse(text); }); };
    // The 500 fails on its status line; the 404 below has its body parsed and fails there instead.
    HttpResult serverError = ScriptedTransport::Json("boom", "text/plain");
    serverError.StatusCode = 500;
    serverError.ReasonPhrase = "Internal Server Error";
    HttpResult notFound = ScriptedTransport::Json("Not Found", "text/plain");
    notFound.StatusCode = 404;
    notFound.ReasonPhrase = "Not Found";
    // A reply without a Data key is a failed sale with no throw (see the previous test). A Data
    // that is null or a text throws this message, and so does a document list or document of the
    // wrong JSON kind.
    const QString typecast = QStringLiteral("Invalid class typecast");
    const struct {
        const char* Name;
        HttpResult Reply;
        QString Message;
    } cases[] = {
        { "unreachable", HttpResult {},
            QStringLiteral("REST request failed: Execution of request terminated with unknown error") },
        { "status 500", serverError, QStringLiteral("HTTP/1.1 500 Internal Server Error") },
        { "404 with a text", notFound, replyError(QStringLiteral("Not Found")) },
        { "top-level array", ScriptedTransport::Json("[]"), replyError(QStringLiteral("[]")) },
        { "empty reply", ScriptedTransport::Json(""), replyError(QString()) },
        { "Data a text", ScriptedTransport::Json(R"({"HasError":false,"Data":"x"})"), typecast },
        { "Data null", ScriptedTransport::Json(R"({"HasError":false,"Data":null})"), typecast },
        { "FinancialDocuments an object",
            ScriptedTransport::Json(R"({"Data":{"Id":1,"FinancialDocuments":{"InvoiceNo":"F-1"}}})"), typecast },
        { "a document that is no object",
            ScriptedTransport::Json(R"({"Data":{"FinancialDocuments":[{"InvoiceNo":"F-1"},null]}})"), typecast },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh harness per case, so each starts with an empty log, the sentinel-free settings
        // and its own file.
        LinkHarness harness;
        harness.UseScriptedDevice().Then(c.Reply);
        // Here the job sits directly in the folder, not in the fixture's tavro subfolder.
        const QString path = harness.Folder.Write(QStringLiteral("satis1.ini"), SmallJob);
        JobFile job = JobFile::Open(path);

        // SendSale must throw rather than return, with exactly this message.
        EXPECT_EQ(ThrownMessage([&] { SendSale(harness.Link, job); }), c.Message);

        // Byte-for-byte original: no byte order mark, no Onay change, no Hata section.
        EXPECT_EQ(harness.Folder.Read(QStringLiteral("satis1.ini")), SmallJob);
        EXPECT_EQ(harness.Settings.LoadSetting(QStringLiteral("Son Fiş No"), NoLastInvoice, QStringLiteral("Genel")),
            NoLastInvoice);
        // Only the five request lines: nothing is logged after the exchange fails.
        EXPECT_EQ(harness.Operator.LogLines.size(), 5u) << harness.Operator.LogText().toStdString();
        EXPECT_TRUE(harness.Operator.Balloons.empty());
    }
    // Makes sure Parse really throws on "[]", so the top-level array case compares two actual
    // error messages.
    EXPECT_NE(replyError(QStringLiteral("[]")), QStringLiteral("<no error>"));
}

TEST_F(SaleOutcomeTest, ACustomerTypeThatIsNoWholeNumberIsRefusedUnsent)
{
    // The log line and the Hata message quote the raw eSenaryo value with JSON escapes (tab as \t,
    // quote as \", backslash as \\). A missing eSenaryo is quoted as "". Kod is ESENARYO.
    const struct {
        QByteArray Musteri;
        QString Logged;
    } cases[] = {
        { "[Musteri]\r\neSenaryo=bireysel\r\n", QStringLiteral(R"("bireysel")") },
        { "[Musteri]\r\neSenaryo=\r\n", QStringLiteral(R"("")") },
        { "[Musteri]\r\nAdi=Ali\r\n", QStringLiteral(R"("")") },
        { "[Musteri]\r\neSenaryo=1,5\r\n", QStringLiteral(R"("1,5")") },
        { "[Musteri]\r\neSenaryo=1 2\r\n", QStringLiteral(R"("1 2")") },
        { "[Musteri]\r\neSenaryo=1}, \"x\\\": {\r\n", QStringLiteral(R"("1}, \"x\\\": {")") },
        { "[Musteri]\r\neSenaryo=1\t2\r\n", QStringLiteral(R"("1\t2")") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Musteri.toStdString());
        LinkHarness harness;
        harness.UseScriptedDevice();
        const QString path
            = harness.Folder.Write(QStringLiteral("satis 7.ini"), "[Fis]\r\nOnay=0\r\nAltToplam=10\r\n" + c.Musteri);
        JobFile job = JobFile::Open(path);

        // true: the job counts as failed even though nothing was sent.
        EXPECT_TRUE(SendSale(harness.Link, job));

        EXPECT_TRUE(harness.Device.Requests.empty());
        // The refusal spent no sequence number.
        EXPECT_EQ(harness.Link.SequenceCounter, 1);
        EXPECT_EQ(harness.Operator.LogLines,
            QStringList(
                { QStringLiteral("HATA : satis 7.ini: Müşteri tipi (eSenaryo) geçersiz: ") + c.Logged, QString() }));
        // The rewrite keeps Onay=0, adds the byte order mark and blank lines, and appends the Hata
        // section last.
        EXPECT_EQ(harness.Folder.Read(QStringLiteral("satis 7.ini")),
            "\xEF\xBB\xBF[Fis]\r\nOnay=0\r\nAltToplam=10\r\n\r\n" + c.Musteri + "\r\n"
                + Hata("Orvento", "ESENARYO", "Müşteri tipi (eSenaryo) geçersiz: " + c.Logged.toUtf8()));
        // The tray hint is set only on the way to sending, so a refused job leaves none and shows
        // no balloon.
        EXPECT_TRUE(harness.Operator.TrayHints.empty());
        EXPECT_TRUE(harness.Operator.Balloons.empty());
    }
}

// An amount that cannot be read by the user's decimal separator would be sent as 0: a sale of the
// wrong sum on a fiscal document. It is refused unsent; empty and missing amounts still read as 0.
TEST_F(SaleOutcomeTest, AnAmountThatCannotBeReadIsRefusedUnsent)
{
    // Each amount the body uses is read with the link's decimal separator. Only the first
    // unreadable one, in body order, is reported. Items come before payments, so with
    // OdemeTutari=x ahead of [1] in the file the log still names Miktar="y". The section is named
    // as spelled, and the value is quoted with JSON escapes.
    const QByteArray head = "[YazarKasa]\r\nTip=SATIŞ\r\n[Musteri]\r\neSenaryo=1\r\n";
    const struct {
        const char* Name;
        RegionalSettings Regional;
        QByteArray Amounts; // the job's Fis and item sections
        QString Refused; // the log line after "HATA : satis.ini: ", empty when sent
    } cases[] = {
        { "a full stop under Turkish settings", RegionalSettings::Turkish(), "[Fis]\r\nAltToplam=55.50\r\n",
            QStringLiteral(R"(Tutar okunamadı: [Fis] AltToplam="55.50" (ondalık ayırıcı ","))") },
        { "a comma under English settings", RegionalSettings::English(), "[Fis]\r\nAltToplam=55,50\r\n",
            QStringLiteral(R"(Tutar okunamadı: [Fis] AltToplam="55,50" (ondalık ayırıcı "."))") },
        { "grouping is no number either", RegionalSettings::Turkish(), "[Fis]\r\nAltToplam=1.234,50\r\n",
            QStringLiteral(R"(Tutar okunamadı: [Fis] AltToplam="1.234,50" (ondalık ayırıcı ","))") },
        { "the discount", RegionalSettings::Turkish(), "[Fis]\r\nAltToplam=5\r\nIndirimTutari=1 TL\r\n",
            QStringLiteral(R"(Tutar okunamadı: [Fis] IndirimTutari="1 TL" (ondalık ayırıcı ","))") },
        { "the last payment", RegionalSettings::Turkish(), "[Fis]\r\nAltToplam=5\r\nOdemeTutari4=5.0\r\n",
            QStringLiteral(R"(Tutar okunamadı: [Fis] OdemeTutari4="5.0" (ondalık ayırıcı ","))") },
        { "an item's price, as the section is spelled", RegionalSettings::Turkish(),
            "[Fis]\r\nAltToplam=5\r\n[01]\r\nMiktar=1\r\nFiyat=2.5\r\n",
            QStringLiteral(R"(Tutar okunamadı: [01] Fiyat="2.5" (ondalık ayırıcı ","))") },
        { "an item's quantity, with a quotation mark", RegionalSettings::Turkish(),
            "[Fis]\r\nAltToplam=5\r\n[1]\r\nMiktar=2\"\r\n",
            QStringLiteral(R"(Tutar okunamadı: [1] Miktar="2\"" (ondalık ayırıcı ","))") },
        { "the first unreadable one in body order", RegionalSettings::Turkish(),
            "[Fis]\r\nOdemeTutari=x\r\n[1]\r\nMiktar=y\r\n",
            QStringLiteral(R"(Tutar okunamadı: [1] Miktar="y" (ondalık ayırıcı ","))") },
        { "empty and missing amounts read as 0 and are sent", RegionalSettings::Turkish(),
            "[Fis]\r\nAltToplam=\r\nOdemeTutari=12,5\r\n[1]\r\nKalemAdi=Su\r\n", QString() },
        { "keys the body does not use are not looked at", RegionalSettings::Turkish(),
            "[Fis]\r\nAltToplam=5\r\nOdemeTuru=nakit\r\n[0]\r\nFiyat=x\r\n[1]\r\nKisimNo=a\r\n", QString() },
        { "a repeated item section of the same contents reads its first", RegionalSettings::Turkish(),
            "[Fis]\r\nAltToplam=5\r\n[1]\r\nFiyat=2\r\n[ 1 ]\r\nfiyat=2\r\n", QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        LinkHarness harness;
        harness.UseScriptedDevice().ThenJson(
            R"({"HasError":false,"Data":{"FinancialDocuments":[{"InvoiceNo":"F-1"}]}})");
        // Set before SendSale so this case's decimal separator governs every amount.
        harness.Link.Regional = c.Regional;
        const QByteArray bytes = head + c.Amounts;
        const QString path = harness.Folder.Write(QStringLiteral("satis.ini"), bytes);
        JobFile job = JobFile::Open(path);

        const bool hasError = SendSale(harness.Link, job);

        // An empty Refused marks a job that must be sent, once.
        if (c.Refused.isEmpty()) {
            EXPECT_FALSE(hasError);
            EXPECT_EQ(harness.Device.Requests.size(), 1u);
            continue;
        }
        EXPECT_TRUE(hasError);
        EXPECT_TRUE(harness.Device.Requests.empty());
        // The refusal spent no sequence number.
        EXPECT_EQ(harness.Link.SequenceCounter, 1);
        EXPECT_EQ(
            harness.Operator.LogLines, QStringList({ QStringLiteral("HATA : satis.ini: ") + c.Refused, QString() }));
        const JobFile answer = JobFile::Open(path);
        // The refusal leaves Onay at 0 and writes Kaynak, Kod TUTAR and the same message as the
        // log into a Hata section that ends the file.
        EXPECT_EQ(answer.ReadString(QStringLiteral("Fis"), QStringLiteral("Onay")), QStringLiteral("0"));
        EXPECT_EQ(answer.ReadString(QStringLiteral("Hata"), QStringLiteral("Kaynak")), QStringLiteral("Orvento"));
        EXPECT_EQ(answer.ReadString(QStringLiteral("Hata"), QStringLiteral("Kod")), QStringLiteral("TUTAR"));
        EXPECT_EQ(answer.ReadString(QStringLiteral("Hata"), QStringLiteral("Mesaj")), c.Refused);
        EXPECT_EQ(answer.SectionNames().last(), QStringLiteral("Hata"));
    }
}

} // namespace
} // namespace orvento
