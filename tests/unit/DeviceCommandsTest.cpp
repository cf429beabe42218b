// The five device commands against a scripted device: the bodies and endpoints byte for byte, the
// has-error flag and Onay, pairing first, and what a failure leaves untouched.

#include "operations/DeviceCommands.h"

#include "device/DeviceLink.h"
#include "jobs/JobFile.h"

#include "support/LinkHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace orvento;
using namespace orvento::test;

namespace {

// The transaction handle as the device receives it, with the final comma or without it.
QString Handle(int sequence, bool comma)
{
    // Bodies are compared byte for byte, so the spacing inside this literal is part of the
    // expectation. Handle(2, true) ends with a comma so the command's own field can follow it. The
    // reboot and pairing bodies instead use Handle(n, false) plus a closing brace.
    return QStringLiteral(R"({ "TransactionHandle": {   "SerialNumber": "AT0000124707",   )"
                          R"("TransactionDate": "2026-03-05T14:07:09.042",   "TransactionSequence": %1,   )"
                          R"("Fingerprint": "KORVEN" })")
               .arg(sequence)
        + (comma ? QStringLiteral(",") : QString());
}

// What PostJson logs for one request.
QStringList RequestLines(const QString& body)
{
    // The five lines are blank, dated banner, blank, body, blank. The banner's date matches the
    // one in Handle. Tests that look only at the outcome skip these five with mid(5).
    return { QString(), QStringLiteral("---------------- 05.03.2026 14:07:09 İstek Gönderiliyor ----------------"),
        QString(), body, QString() };
}

// A job file with Onay=0 and an extra key, EkBilgi, which the write-back must carry over
// unchanged. Every test writes it fresh as is.ini.
const QByteArray XReportJob = "[YazarKasa]\r\nTip=XRAPOR\r\n[Fis]\r\nOnay=0\r\nEkBilgi=kalsın\r\n";

// XReportJob after its write-back with this Onay.
QByteArray WrittenBack(int onay)
{
    // The write-back adds a UTF-8 byte order mark and a blank line after each section, keeps
    // EkBilgi, and changes only Onay. The tests expect 1 after a reply without error and 0 after
    // one with error.
    return "\xEF\xBB\xBF[YazarKasa]\r\nTip=XRAPOR\r\n\r\n[Fis]\r\nOnay=" + QByteArray::number(onay)
        + "\r\nEkBilgi=kalsın\r\n\r\n";
}

using Command = std::function<bool(DeviceLink&, JobFile*)>;

// One row of the command table: how to invoke the command with a link and an optional job file,
// the endpoint it must hit, the exact body, and the line logged after a reply without error.
struct CommandCase {
    const char* Name;
    Command Send;
    const char* Url;
    QString Body;
    QString SuccessLine;
};

// The three cancel rows differ only in the invoice number. The second row shows the escaping: a
// quote and a backslash are escaped, a tab becomes \t, and the blanks and Ş pass as they are. An
// empty number still yields an empty InvoiceNo field. Every body here carries sequence 2, the
// first request on a fresh harness.
std::vector<CommandCase> Commands()
{
    return {
        { "cancel", [](DeviceLink& l, JobFile* j) { return SendCancelSale(l, j, QStringLiteral("ORV2026000000001")); },
            "http://127.0.0.1:4568/CancelSale",
            Handle(2, true)
                + QStringLiteral(R"(  "Sale": {"InvoiceNo": "ORV2026000000001","ReceiptInformation": )"
                                 R"({"ReceiptImageEnabled": true,"ReceiptWidth": "80mm"}}})"),
            QStringLiteral("---Satış İptal  İsteği Gönderildi---") },
        { "cancel, number with blanks, quote, backslash and Turkish letters",
            [](DeviceLink& l, JobFile* j) { return SendCancelSale(l, j, QStringLiteral(" Ş\"1\\2\t ")); },
            "http://127.0.0.1:4568/CancelSale",
            Handle(2, true)
                + QStringLiteral(R"(  "Sale": {"InvoiceNo": " Ş\"1\\2\t ","ReceiptInformation": )"
                                 R"({"ReceiptImageEnabled": true,"ReceiptWidth": "80mm"}}})"),
            QStringLiteral("---Satış İptal  İsteği Gönderildi---") },
        { "cancel, empty number (a job file without SatisNo)",
            [](DeviceLink& l, JobFile* j) { return SendCancelSale(l, j, QString()); },
            "http://127.0.0.1:4568/CancelSale",
            Handle(2, true)
                + QStringLiteral(R"(  "Sale": {"InvoiceNo": "","ReceiptInformation": )"
                                 R"({"ReceiptImageEnabled": true,"ReceiptWidth": "80mm"}}})"),
            QStringLiteral("---Satış İptal  İsteği Gönderildi---") },
        { "X report", &SendXReport, "http://127.0.0.1:4568/QueryReport",
            Handle(2, true) + QStringLiteral(R"("ReportData": {"ReportType": "XReport"}})"),
            QStringLiteral("---XRapor İsteği Gönderildi---") },
        { "Z report", &SendZReport, "http://127.0.0.1:4568/QueryReport",
            Handle(2, true) + QStringLiteral(R"("ReportData": {"ReportType": "ZReport"}})"),
            QStringLiteral("---ZRapor İsteği Gönderildi---") },
        { "batch end-of-day", &SendBatchEod, "http://127.0.0.1:4568/PerformBatchEod",
            Handle(2, true)
                + QStringLiteral(R"("Sale": {"AdditionalInfo": {"print": true,"receiptImage": true,)"
                                 R"("useSummary": true,"receiptWidth": "58mm"}}})"),
            QStringLiteral("---Toplu Gün Sonu İsteği Gönderildi---") },
        { "reboot", &SendReboot, "http://127.0.0.1:4568/RebootDevice", Handle(2, false) + QStringLiteral("}"),
            QStringLiteral("---Cihaza Yeniden Başlatma İsteği Gönderildi---") },
    };
}

// Each command runs twice: once from a job file and once from a button, which passes no job. Both
// runs face a device that answers with HasError false.
TEST(DeviceCommandsTest, EachCommandSendsItsBodyToItsEndpointAndLogsItsLine)
{
    for (const auto& c : Commands()) {
        SCOPED_TRACE(c.Name);
        for (const bool withJob : { false, true }) {
            SCOPED_TRACE(withJob ? "job file" : "button");
            LinkHarness h;
            h.UseScriptedDevice().ThenJson(R"({"HasError":false,"ErrorCode":0,"Message":"Tamam","Data":null})");
            // The link is already marked with Baglandi, so no pairing request comes before the
            // command and exactly one request is recorded.
            h.Link.Baglandi = true;
            const QString path = h.Folder.Write("is.ini", XReportJob);
            JobFile job = JobFile::Open(path);

            // The return value is the has-error flag, so a reply with HasError false gives false.
            EXPECT_FALSE(c.Send(h.Link, withJob ? &job : nullptr));

            ASSERT_EQ(h.Device.Requests.size(), 1u);
            EXPECT_EQ(h.Device.Requests[0].Url, c.Url);
            // toStdString gives UTF-8, so this comparison checks the Turkish letters and the
            // escapes byte for byte.
            EXPECT_EQ(h.Device.Requests[0].Body, c.Body.toStdString());
            EXPECT_EQ(h.Operator.LogLines, RequestLines(c.Body) + QStringList({ c.SuccessLine, QString() }));
            // Only a job file that was passed in is rewritten. With no job, the file on disk keeps
            // its original bytes.
            EXPECT_EQ(h.Folder.Read("is.ini"), withJob ? WrittenBack(1) : XReportJob);
        }
    }
}

// The flag comes from HasError only when it converts; anything else counts as no error.
TEST(DeviceCommandsTest, FlagAndOnayFollowHasErrorWhenItConverts)
{
    // ErrorCode and Message fill the error line. When they are missing, the line keeps its
    // separators with nothing between them, as in errorLinesBare.
    const QStringList errorLines17 = { QStringLiteral("----------------Hata Alındı ----------------"), QString(),
        QStringLiteral("HATA KODU :17 = Kağıt bitti"), QString() };
    const QStringList errorLinesBare = { QStringLiteral("----------------Hata Alındı ----------------"), QString(),
        QStringLiteral("HATA KODU : = "), QString() };
    const QStringList success = { QStringLiteral("---ZRapor İsteği Gönderildi---"), QString() };
    // The reason a refused job carries back.
    const QByteArray hata17 = "[Hata]\r\nKaynak=Cihaz\r\nKod=17\r\nMesaj=Kağıt bitti\r\n\r\n";
    // The same block with empty Kod and Mesaj, for replies that carry neither.
    const QByteArray hataBare = "[Hata]\r\nKaynak=Cihaz\r\nKod=\r\nMesaj=\r\n\r\n";
    // These replies count as errors: a HasError of literal true, of "true" as a string in any
    // letter case, or of a nonzero number. These do not: an unrecognised string, null, a name in
    // another letter case, or a duplicate whose first member is false.
    const struct {
        const char* Reply;
        bool HasError;
        QStringList Outcome;
        // A [Sonuc] section with ZNo comes only from a number or string ZNo in a Data object, and
        // only when there is no error. Its CR and LF become spaces, so "0042\r\n[Fis]" stays on
        // one line.
        QByteArray Added = {}; // after the job's own sections
    } cases[] = {
        { R"({"HasError":true,"ErrorCode":17,"Message":"Kağıt bitti"})", true, errorLines17, hata17 },
        { R"({"ErrorCode":17,"Message":"Kağıt bitti"})", false, success },
        { R"({"HasError":"True"})", true, errorLinesBare, hataBare },
        { R"({"HasError":"tRUE","ErrorCode":null})", true, errorLinesBare, hataBare },
        { R"({"HasError":1})", true, errorLinesBare, hataBare },
        // A Z report's number, when the device gives one in a Data object; anything else is passed over.
        { R"({"HasError":false,"Data":{"ZNo":42}})", false, success, "[Sonuc]\r\nZNo=42\r\n\r\n" },
        { R"({"HasError":false,"Data":{"ZNo":"0042\r\n[Fis]"}})", false, success,
            "[Sonuc]\r\nZNo=0042  [Fis]\r\n\r\n" },
        { R"({"HasError":false,"Data":{"ZNo":null}})", false, success },
        { R"({"HasError":false,"Data":{"ZNo":{"No":1}}})", false, success },
        { R"({"HasError":false,"Data":{"zno":1}})", false, success },
        { R"({"HasError":false,"Data":[{"ZNo":1}]})", false, success },
        { R"({"HasError":false,"Data":"ZNo"})", false, success },
        { R"({"HasError":false,"Data":7})", false, success },
        { R"({"HasError":true,"Data":{"ZNo":42}})", true, errorLinesBare, hataBare },
        { R"({"HasError":"evet","ErrorCode":17,"Message":"Kağıt bitti"})", false, success },
        { R"({"HasError":null})", false, success },
        { R"({"HasError":false,"ErrorCode":17,"Message":"Kağıt bitti"})", false, success },
        { R"({"hasError":true})", false, success },
        { R"({"HasError":false,"HasError":true})", false, success },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reply);
        for (const bool withJob : { false, true }) {
            LinkHarness h;
            h.UseScriptedDevice().ThenJson(c.Reply);
            h.Link.Baglandi = true;
            const QString path = h.Folder.Write("is.ini", XReportJob);
            JobFile job = JobFile::Open(path);

            // The Z report is the command whose reply can add a [Sonuc] section here. Its result
            // must equal the case's flag, both with and without a job.
            EXPECT_EQ(SendZReport(h.Link, withJob ? &job : nullptr), c.HasError);

            // mid(5) skips the five request lines, leaving only the outcome lines.
            EXPECT_EQ(h.Operator.LogLines.mid(5), c.Outcome);
            // Onay becomes 0 on error and 1 otherwise. Any [Sonuc] section comes after the job's
            // rewritten sections.
            EXPECT_EQ(h.Folder.Read("is.ini"), withJob ? WrittenBack(c.HasError ? 0 : 1) + c.Added : XReportJob);
        }
    }
}

// A transport failure or a reply that is not a JSON object ends the command after the request
// lines: no outcome line, and the job file keeps its bytes.
TEST(DeviceCommandsTest, FailuresThrowBeforeAnythingIsWritten)
{
    // This reply fails even though its body is a valid empty object, so the status is checked
    // before the body.
    HttpResult serverError = ScriptedTransport::Json("{}");
    serverError.StatusCode = 500;
    serverError.ReasonPhrase = "Internal Server Error";
    // A 404 with a plain-text body reaches the JSON check, whose message quotes the body.
    HttpResult notFound = ScriptedTransport::Json("Not Found", "text/plain");
    notFound.StatusCode = 404;
    const struct {
        const char* Name;
        std::optional<HttpResult> Reply; // none: the device does not answer
        QString Message;
    } cases[] = {
        { "unreachable", std::nullopt,
            QStringLiteral("REST request failed: Execution of request terminated with unknown error") },
        { "500", serverError, QStringLiteral("HTTP/1.1 500 Internal Server Error") },
        { "404 text", notFound, QStringLiteral("The device's reply is not a JSON object: \"Not Found\"") },
        { "array", ScriptedTransport::Json("[]"), QStringLiteral("The device's reply is not a JSON object: \"[]\"") },
        { "empty", ScriptedTransport::Json(""),
            QStringLiteral("The device's reply is empty; a JSON object was expected.") },
        { "object and more", ScriptedTransport::Json(R"({"HasError":true} x)"),
            QStringLiteral(R"(The device's reply is not a JSON object: "{\"HasError\":true} x")") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        LinkHarness h;
        // With no reply scripted, the request fails in transport, which gives the unreachable
        // message.
        h.UseScriptedDevice();
        if (c.Reply)
            h.Device.Then(*c.Reply);
        h.Link.Baglandi = true;
        const QString path = h.Folder.Write("is.ini", XReportJob);
        JobFile job = JobFile::Open(path);

        // SendBatchEod stands in for the commands here. The message of the error it throws must
        // match the case.
        EXPECT_EQ(ThrownMessage([&] { SendBatchEod(h.Link, &job); }), c.Message);

        ASSERT_EQ(h.Device.Requests.size(), 1u);
        // Only the request lines are logged, since each failure comes before any outcome line.
        EXPECT_EQ(h.Operator.LogLines, RequestLines(QString::fromStdString(h.Device.Requests[0].Body)));
        EXPECT_EQ(h.Folder.Read("is.ini"), XReportJob);
        // Onay is still 0 in the in-memory JobFile, so nothing was set on the job before the
        // failure.
        EXPECT_EQ(job.ReadInteger("Fis", "Onay", -1), 0) << "not even in memory";
    }
}

// Unpaired, a command pairs first; what pairing says does not stop it, and the two requests take
// consecutive sequence numbers.
TEST(DeviceCommandsTest, PairsFirstWhileUnpairedAndGoesOnWhateverPairingSays)
{
    // Pairing logs its own dated banner without the request-sending text, then its sent line, and
    // only then its request lines.
    const QStringList pairingBanner
        = { QString(), QStringLiteral("---------------- 05.03.2026 14:07:09 ----------------"), QString(), QString(),
              QStringLiteral("----------------Eşleşme Json Gönderildi ----------------"), QString() };
    const struct {
        const char* PairingReply;
        QStringList PairingOutcome;
        bool Paired;
    } cases[] = {
        { R"({"HasError":false})", { QStringLiteral("PAVO :AT0000124707 Cihazla Eşleşildi"), QString() }, true },
        { R"({"HasError":true,"ErrorCode":5,"Message":"Hata"})",
            { QStringLiteral("----------------Eşleşmede Hata Alındı ----------------"), QString(),
                QStringLiteral("HATA KODU :5 = Hata"), QString() },
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.PairingReply);
        LinkHarness h;
        // Link.Baglandi is left as the harness made it, so the command pairs first. The second
        // scripted reply answers the reboot.
        h.UseScriptedDevice().ThenJson(c.PairingReply).ThenJson(R"({"HasError":false})");

        // The reboot returns false because its own reply has no error, even when pairing failed.
        EXPECT_FALSE(SendReboot(h.Link, nullptr));

        // Baglandi ends up true only when the pairing reply had no error.
        EXPECT_EQ(h.Link.Baglandi, c.Paired);
        ASSERT_EQ(h.Device.Requests.size(), 2u);
        EXPECT_EQ(h.Device.Requests[0].Url, "http://127.0.0.1:4568/Pairing");
        // Pairing takes sequence 2 and the reboot takes 3. Each body is a handle closed with a
        // brace.
        EXPECT_EQ(h.Device.Requests[0].Body, (Handle(2, false) + u'}').toStdString());
        EXPECT_EQ(h.Device.Requests[1].Url, "http://127.0.0.1:4568/RebootDevice");
        const QString rebootBody = Handle(3, false) + u'}';
        EXPECT_EQ(h.Device.Requests[1].Body, rebootBody.toStdString());
        // The expected log order is: pairing banner, pairing request, pairing outcome, reboot
        // request, reboot line.
        EXPECT_EQ(h.Operator.LogLines,
            pairingBanner + RequestLines(Handle(2, false) + u'}') + c.PairingOutcome + RequestLines(rebootBody)
                + QStringList({ QStringLiteral("---Cihaza Yeniden Başlatma İsteği Gönderildi---"), QString() }));
    }
}

// With no reply scripted, the pairing request fails. The exception ends the X report before its
// own request is sent, and the job file stays as written.
TEST(DeviceCommandsTest, APairingThatCannotReachTheDeviceEndsTheCommand)
{
    LinkHarness h;
    h.UseScriptedDevice();
    const QString path = h.Folder.Write("is.ini", XReportJob);
    JobFile job = JobFile::Open(path);

    EXPECT_EQ(ThrownMessage([&] { SendXReport(h.Link, &job); }),
        QStringLiteral("REST request failed: Execution of request terminated with unknown error"));

    ASSERT_EQ(h.Device.Requests.size(), 1u);
    EXPECT_EQ(h.Device.Requests[0].Url, "http://127.0.0.1:4568/Pairing");
    EXPECT_EQ(h.Folder.Read("is.ini"), XReportJob);
}

} // namespace
