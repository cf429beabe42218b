// What the program sends and writes back for the integrator's example jobs and a table of varied
// sales, recorded byte for byte in tests/data/golden: a change to the bodies or the answers of
// jobs that no new rule touches shows here. To record again on purpose, run the test with
// ORVENTO_RECORD_GOLDEN=1 and read the difference before committing it.

#include "inbox/DeviceOperations.h"
#include "jobs/JobFile.h"
#include "jobs/JobFileKeys.h"
#include "support/LinkHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>

namespace orvento {
namespace {

using test::LinkHarness;

// Each case records two files here, named after the job file: "<name>.body" and "<name>.answer".
// The trailing slash lets a name be appended directly.
const QString GoldenFolder = QStringLiteral(ORVENTO_TEST_DATA "/golden/");
// Every *.ini in this folder is run as an example job, so adding a file there adds a recorded
// case.
const QString ExamplesFolder = QStringLiteral(ORVENTO_TEST_DATA "/../../docs/examples/");

// This is the default device reply: a completed sale with one financial document. It is used by
// every sale case that names no reply of its own, and by each example job that is not a
// payment-types job.
const std::string Completed
    = R"({"HasError":false,"ErrorCode":0,"Message":"","Data":{"Id":100001,"SaleNumber":7,"SaleUid":"u-7",)"
      R"("FinancialDocuments":[{"InvoiceNo":"ORV2026000000007","DocumentNo":"d-7","Type":{"Id":2,"Name":"e-Arşiv Fatura"}}],)"
      R"("ZNo":"12"}})";
// This reply lists payment mediators. It is given to any example whose bytes contain "ODETIP".
const std::string Mediators = R"({"HasError":false,"Data":{"PaymentMediators":[{"Id":1,"Name":"NAKİT"},)"
                              R"({"Id":2,"Name":"KREDİ KARTI"}]}})";

// Run writes this file as birim.ini in the base folder before each job. The unit names used by the
// sales are looked up in it; XYZ and kilo are not in it.
const QByteArray UnitFile = "[Birim]\r\nADET=C62\r\nKG=KGM\r\nLITRE=LTR\r\n";

// A sale job: the device section, then the given text.
QByteArray Sale(const char* rest)
{
    // The device section uses CRLF line ends and names the local address. The scripted device
    // answers whatever address a job names.
    return QByteArray("[YazarKasa]\r\nIP=127.0.0.1\r\nPort=4568\r\nSeriNo=AT0000124707\r\nTip=SATIŞ\r\n") + rest;
}

// Name becomes part of the job file name and, with it, of both recorded file names.
struct GoldenCase {
    const char* Name;
    QByteArray Job;
    std::string Reply = Completed;
    // When true, Run switches the link to the English regional settings before sending. The
    // "english-separators" case uses this with amounts written with full stops.
    bool English = false; // the user's decimal separator is a full stop
};

// Sales of every shape the body and the answer have, none of them touched by the rules for
// repeated item sections, the invoice of an earlier document or the Turkish capitals of a unit.
std::vector<GoldenCase> Sales()
{
    // This customer section is appended to each sale that passes no third argument to the sale
    // lambda.
    const char* customer = "[Musteri]\r\neSenaryo=1\r\nAdi=Ayşe\r\nSoyadi=Yılmaz\r\n";
    // A sale is assembled as [Fis] with Onay=0, then the given receipt keys, the customer section
    // and the items. Sale then puts the device section in front.
    const auto sale = [&](const char* fis, const char* items, const char* musteri = nullptr) {
        return Sale((QByteArray("[Fis]\r\nOnay=0\r\n") + fis + (musteri ? musteri : customer) + items).constData());
    };
    // The quantities and prices add up to the AltToplam=60 of the cases that use these items: 2 ×
    // 15 + 0,75 × 40 = 30 + 30. The 0,75 is written with a decimal comma.
    const char* twoItems = "[1]\r\nKalemAdi=Çay\r\nKisimNo=1\r\nMiktar=2\r\nFiyat=15\r\nBirim=ADET\r\n"
                           "[2]\r\nKalemAdi=Peynir\r\nKisimNo=8\r\nMiktar=0,75\r\nFiyat=40\r\nBirim=KG\r\n";
    // Most cases vary one thing around the same items. "layout-as-written" is raw bytes instead,
    // with stray lines, odd spacing and case, comment-like lines and LF line ends.
    // "extended-precision" repeats the operands of FormatAmountTest's extended-arithmetic rows.
    // "device-refuses", "no-invoice" and "two-documents" change only the reply.
    return {
        { "plain", sale("AltToplam=60\r\nOdemeTuru=1\r\nOdemeTutari=60\r\n", twoItems) },
        { "discount", sale("AltToplam=60\r\nIndirimTutari=5,5\r\nOdemeTuru=1\r\nOdemeTutari=54,5\r\n", twoItems) },
        { "negative-discount", sale("AltToplam=60\r\nIndirimTutari=-2,5\r\nOdemeTuru=1\r\nOdemeTutari=62,5\r\n", twoItems) },
        { "no-payment", sale("AltToplam=60\r\n", twoItems) },
        { "five-payments",
            sale("AltToplam=60\r\nOdemeTuru=1\r\nOdemeTutari=10\r\nOdemeTuru1=2\r\nOdemeTutari1=20\r\nOdemeTuru2=3\r\n"
                 "OdemeTutari2=5\r\nOdemeTuru3=4\r\nOdemeTutari3=15\r\nOdemeTuru4=5\r\nOdemeTutari4=10\r\n",
                twoItems) },
        { "negative-and-zero-payments",
            sale("AltToplam=60\r\nOdemeTuru=1\r\nOdemeTutari=-10\r\nOdemeTuru1=2\r\nOdemeTutari1=0\r\nOdemeTuru2=3\r\n"
                 "OdemeTutari2=60\r\n",
                twoItems) },
        { "missing-department",
            sale("AltToplam=30\r\nOdemeTuru=1\r\nOdemeTutari=30\r\n",
                "[1]\r\nKalemAdi=Çay\r\nMiktar=2\r\nFiyat=15\r\nBirim=ADET\r\n") },
        { "units-missing-lower-blank",
            sale("AltToplam=40\r\nOdemeTuru=1\r\nOdemeTutari=40\r\n",
                "[1]\r\nKalemAdi=A\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=10\r\nBirim=XYZ\r\n"
                "[2]\r\nKalemAdi=B\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=10\r\nBirim=kg \r\n"
                "[3]\r\nKalemAdi=C\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=10\r\nBirim=kilo\r\n"
                "[4]\r\nKalemAdi=D\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=10\r\n") },
        { "no-items", sale("AltToplam=10\r\nOdemeTuru=1\r\nOdemeTutari=10\r\n", "") },
        { "section-names",
            sale("AltToplam=30\r\nOdemeTuru=1\r\nOdemeTutari=30\r\n",
                "[$A]\r\nKalemAdi=Hex\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=10\r\n"
                "[01]\r\nKalemAdi=Zero one\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=10\r\n"
                "[0]\r\nKalemAdi=Not an item\r\nMiktar=1\r\nFiyat=99\r\n"
                "[-1]\r\nKalemAdi=Not an item\r\nMiktar=1\r\nFiyat=99\r\n"
                "[1]\r\nKalemAdi=One\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=10\r\n") },
        { "identical-repeated-item",
            sale("AltToplam=20\r\nOdemeTuru=1\r\nOdemeTutari=20\r\n",
                "[1]\r\nKalemAdi=Çay\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=10\r\n"
                "[1]\r\nKalemAdi=Çay\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=10\r\n") },
        { "escapes",
            sale("AltToplam=10\r\nOdemeTuru=1\r\nOdemeTutari=10\r\nEkBilgi=Say \"hi\" \\ bye\r\n",
                "[1]\r\nKalemAdi=Tab\there \"quoted\" back\\slash\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=10\r\n",
                "[Musteri]\r\neSenaryo=2\r\nAdi=O\"Brien\r\nUnvani=A\\B Ltd.\r\nEMail1=a@b.c\r\n") },
        { "full-customer",
            sale("AltToplam=10\r\nOdemeTuru=1\r\nOdemeTutari=10\r\n",
                "[1]\r\nKalemAdi=X\r\nKisimNo=18\r\nMiktar=1\r\nFiyat=10\r\nBirim=LITRE\r\n",
                "[Musteri]\r\neSenaryo=007\r\nAdi=Ali\r\nSoyadi=Kaya\r\nUnvani=Kaya AŞ\r\nVergiDairesi=Kadıköy\r\n"
                "TC_VN=12345678901\r\nCepTelefonu1=05321234567\r\nEMail1=ali@example.com\r\nAdresUlkesi=Türkiye\r\n"
                "AdresIli=İstanbul\r\nAdresIlcesi=Kadıköy\r\n") },
        { "extended-precision",
            sale("AltToplam=98959837728918,77\r\nIndirimTutari=3,116\r\nOdemeTuru=1\r\nOdemeTutari=98959837728915,654\r\n",
                "[1]\r\nKalemAdi=Big\r\nKisimNo=1\r\nMiktar=9,737\r\nFiyat=2380203170,15\r\n"
                "[2]\r\nKalemAdi=Third\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=0,333333333333333333\r\n"
                "[3]\r\nKalemAdi=Tiny\r\nKisimNo=1\r\nMiktar=0,00001\r\nFiyat=1E15\r\n") },
        { "layout-as-written",
            QByteArray("; written by hand\r\nstray line\r\n[ YazarKasa ]\r\nip = 127.0.0.1\r\nTip=SATIŞ\r\n\r\n"
                       "[fis]\r\nonay = 0\r\naltToplam = 10\r\nodemeturu=1\r\nodemetutari=10\r\nno equals sign here\r\n"
                       "Onay=1 ; second onay\r\n[musteri]\r\nESENARYO=1\r\n# not a comment\r\n"
                       "[1]\nKalemAdi=Unix line ends\nKisimNo=1\nMiktar=1\nFiyat=10\n") },
        { "earlier-answer-updated",
            sale("AltToplam=10\r\nOdemeTuru=1\r\nOdemeTutari=10\r\n",
                "[1]\r\nKalemAdi=X\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=10\r\n[Sonuc]\r\nSatisID=old\r\nFaturaNo=OLD-1\r\n"
                "Other=kept\r\n") },
        { "device-refuses",
            sale("AltToplam=10\r\nOdemeTuru=1\r\nOdemeTutari=10\r\n",
                "[1]\r\nKalemAdi=X\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=10\r\n"),
            R"({"HasError":true,"ErrorCode":"E12","Message":"Kart okunamadı"})" },
        { "no-invoice",
            sale("AltToplam=10\r\nOdemeTuru=1\r\nOdemeTutari=10\r\n",
                "[1]\r\nKalemAdi=X\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=10\r\n"),
            R"({"HasError":false,"ErrorCode":"0","Message":"Fatura yok","Data":{"Id":5,"FinancialDocuments":[{"DocumentNo":"d"}]}})" },
        { "two-documents",
            sale("AltToplam=10\r\nOdemeTuru=1\r\nOdemeTutari=10\r\n",
                "[1]\r\nKalemAdi=X\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=10\r\n"),
            R"({"HasError":false,"Data":{"Id":"9","SaleNumber":"3","SaleUid":"g","FinancialDocuments":[)"
            R"({"InvoiceNo":"F-1","DocumentNo":"D-1","Type":{"Name":"Fiş"}},)"
            R"({"InvoiceNo":"F-2","DocumentNo":"D-2","Type":{"Name":"e-Fatura"}}]}})" },
        { "english-separators",
            sale("AltToplam=12.5\r\nIndirimTutari=0.5\r\nOdemeTuru=1\r\nOdemeTutari=12\r\n",
                "[1]\r\nKalemAdi=X\r\nKisimNo=1\r\nMiktar=2.5\r\nFiyat=5\r\nBirim=ADET\r\n"),
            Completed, true },
        { "negative-quantity-return",
            sale("AltToplam=-10\r\nOdemeTuru=1\r\nOdemeTutari=0\r\n",
                "[1]\r\nKalemAdi=İade\r\nKisimNo=1\r\nMiktar=-1\r\nFiyat=10\r\nBirim=ADET\r\n") },
        { "hex-department-and-many-items",
            sale("AltToplam=6\r\nOdemeTuru=$A\r\nOdemeTutari=6\r\n",
                "[1]\r\nKalemAdi=a\r\nKisimNo=$10\r\nMiktar=1\r\nFiyat=1\r\n"
                "[2]\r\nKalemAdi=b\r\nKisimNo=-1\r\nMiktar=1\r\nFiyat=1\r\n"
                "[3]\r\nKalemAdi=c\r\nKisimNo=x\r\nMiktar=1\r\nFiyat=1\r\n"
                "[4]\r\nKalemAdi=d\r\nKisimNo=0\r\nMiktar=1\r\nFiyat=1\r\n"
                "[5]\r\nKalemAdi=e\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=1\r\nBirim=Adet\r\n"
                "[6]\r\nKalemAdi=f\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=1\r\nBirim=litre\r\n") },
        { "amounts-below-a-cent",
            sale("AltToplam=10,004\r\nOdemeTuru=1\r\nOdemeTutari=10\r\n",
                "[1]\r\nKalemAdi=X\r\nKisimNo=1\r\nMiktar=3\r\nFiyat=3,3346666\r\n") },
    };
}

// A missing file gives a text naming its path rather than an empty array. Without this, an empty
// recording, such as a body with no requests, would match a golden file that does not exist.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing " + path.toUtf8() + ">");
}

// The outcome of one job: the body sent and the file as written back.
struct Recorded {
    // Each request sent adds its URL and body, each followed by a newline, in the order sent. A
    // change of endpoint therefore shows here as well as a change of body.
    QByteArray Body;
    // This is the whole job file as it stands after the operation, including anything the program
    // wrote back into it.
    QByteArray Answer;
};

// Each job gets a fresh harness and temporary folder, so no reply, file or setting carries over
// from one case to the next.
Recorded Run(const QString& name, const QByteArray& jobBytes, const std::string& reply, bool english)
{
    LinkHarness h;
    if (english)
        h.Link.Regional = RegionalSettings::English();
    // The scripted device is given this one reply.
    h.UseScriptedDevice().ThenJson(reply);
    h.Link.Baglandi = true;
    // The unit file has to be in place before the job is opened and sent.
    h.Folder.Write(QStringLiteral("birim.ini"), UnitFile);
    JobFile job = JobFile::Open(h.Folder.Write(QStringLiteral("tavro/") + name, jobBytes));
    DeviceOperations device;
    // The job's own Tip in the YazarKasa section picks the operation. A Tip matching none of these
    // branches sends nothing, so Body stays empty and Answer is the file as dropped.
    const QString tip = job.ReadString(JobFileKeys::YazarKasa, JobFileKeys::Tip);
    if (tip == JobFileKeys::SaleTip)
        device.SendSale(h.Link, job);
    else if (tip == QStringLiteral("İPTAL"))
        device.SendCancelSale(h.Link, &job, job.ReadString(JobFileKeys::YazarKasa, JobFileKeys::SatisNo));
    else if (tip == QStringLiteral("XRAPOR"))
        device.SendXReport(h.Link, &job);
    else if (tip == QStringLiteral("ZRAPOR"))
        device.SendZReport(h.Link, &job);
    else if (tip == QStringLiteral("TOPGUNSONU"))
        device.SendBatchEod(h.Link, &job);
    else if (tip == QStringLiteral("RESTART"))
        device.SendReboot(h.Link, &job);
    else if (tip == QStringLiteral("ODETIP"))
        device.RefreshPaymentTypes(h.Link, &job);
    Recorded recorded;
    // Requests are taken from the scripted device after the operation, so the body holds every
    // call the operation made, not only the first.
    for (const HttpRequest& request : h.Device.Requests)
        recorded.Body += QByteArray::fromStdString(request.Url + "\n" + request.Body + "\n");
    recorded.Answer = h.Folder.Read(QStringLiteral("tavro/") + name);
    return recorded;
}

// This either records the current output as the new golden files or compares it with them,
// depending on the environment variable.
void ExpectGolden(const QString& name, const QByteArray& jobBytes, const std::string& reply, bool english)
{
    SCOPED_TRACE(name.toStdString());
    const Recorded recorded = Run(name, jobBytes, reply, english);
    // The name already ends in .ini, so the files are named like "sale-plain.ini.body".
    const QString body = GoldenFolder + name + QStringLiteral(".body");
    const QString answer = GoldenFolder + name + QStringLiteral(".answer");
    // Recording mode is chosen only by whether the variable is set.
    if (qEnvironmentVariableIsSet("ORVENTO_RECORD_GOLDEN")) {
        // mkpath creates the golden folder when it is missing, so a first recording needs no
        // setup.
        QDir().mkpath(GoldenFolder);
        // Both files are rewritten whole. WriteOnly truncates, so a shorter output leaves no old
        // bytes behind.
        for (const auto& [path, bytes] : { std::pair { body, recorded.Body }, std::pair { answer, recorded.Answer } }) {
            QFile file(path);
            // A short write counts as a failure, just like a failed open.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << path.toStdString();
        }
        // Recording skips the comparison, so a recording run passes by construction; reading the
        // difference afterwards is left to the person recording.
        return;
    }
    // Both comparisons are byte for byte, including line ends and encoding.
    EXPECT_EQ(recorded.Body, ReadFile(body));
    EXPECT_EQ(recorded.Answer, ReadFile(answer));
}

TEST(GoldenJobsTest, ExampleJobsSendAndAnswerAsRecorded)
{
    // Only files are listed, sorted by name, so the cases run in a stable order.
    const QStringList examples = QDir(ExamplesFolder).entryList({ QStringLiteral("*.ini") }, QDir::Files, QDir::Name);
    // An empty list would otherwise let the test pass without checking anything, for example when
    // the folder path is wrong.
    ASSERT_FALSE(examples.isEmpty()) << ExamplesFolder.toStdString();
    // The "example-" prefix keeps these recordings apart from the "sale-" cases in the same golden
    // folder.
    for (const QString& example : examples) {
        const QByteArray bytes = ReadFile(ExamplesFolder + example);
        // The examples name the HTTPS port; the scripted device answers whatever the address.
        ExpectGolden(QStringLiteral("example-") + example, bytes,
            bytes.contains("ODETIP") ? Mediators : Completed, false);
    }
}

// Every entry of Sales() is recorded and compared the same way as the example jobs.
TEST(GoldenJobsTest, SalesSendAndAnswerAsRecorded)
{
    // The ".ini" suffix gives the job file a normal job name in tavro/ and becomes part of both
    // golden file names.
    for (const GoldenCase& sale : Sales())
        ExpectGolden(QStringLiteral("sale-") + QLatin1String(sale.Name) + QStringLiteral(".ini"), sale.Job, sale.Reply,
            sale.English);
}

} // namespace
} // namespace orvento
