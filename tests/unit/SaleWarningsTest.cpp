// What a sale sends that the back office may not have meant: each warning names the key and its
// value, goes to the log before the request and leaves the body as it was; an item section
// repeated with other contents is refused with nothing sent.

#include "operations/SaleWarnings.h"

#include "jobs/JobFile.h"
#include "operations/Sale.h"
#include "support/LinkHarness.h"

#include <gtest/gtest.h>

namespace orvento {
namespace {

using test::LinkHarness;

// The unit table written to birim.ini: ADET maps to C62, and both KG and KİLO (with the dotted
// capital İ) map to KGM, so "kilo" matches only when it is turned into Turkish capitals.
const QByteArray UnitFile = "[Birim]\r\nADET=C62\r\nKG=KGM\r\nKİLO=KGM\r\n";
// Every job in the tests below starts with these sections, and each case's own bytes follow them
// directly.
const QByteArray Head = "[YazarKasa]\r\nTip=SATIŞ\r\n[Musteri]\r\neSenaryo=1\r\n";
// One item of 10, paid in full: no warning.
const QByteArray Item = "[1]\r\nKalemAdi=Su\r\nKisimNo=1\r\nMiktar=2\r\nFiyat=5\r\nBirim=ADET\r\n";
// Subtotal 10 matches the item's 2 × 5 = 10, and the single payment of 10 matches that total, so
// the sale raises no warning.
const QByteArray Paid = "[Fis]\r\nAltToplam=10\r\nOdemeTuru=1\r\nOdemeTutari=10\r\n";

// Each case compares the full ordered list of warning texts, so an extra, missing or reordered
// warning fails the case.
TEST(SaleWarningsTest, EachSilentDefaultIsNamedWithItsKeyAndValue)
{
    // Name labels the case in the SCOPED_TRACE output; an empty Warnings list means the job must
    // raise none.
    const struct {
        const char* Name;
        QByteArray Job; // after Head
        QStringList Warnings;
    } cases[] = {
        { "a sale that adds up", Paid + Item, {} },
        { "a total within a cent of the items and the payments", "[Fis]\r\nAltToplam=10,01\r\nOdemeTutari=10\r\n" + Item,
            {} },
        { "a unit birim.ini does not know", Paid + "[1]\r\nKisimNo=1\r\nMiktar=2\r\nFiyat=5\r\nBirim=koli\r\n",
            { "[1] Birim=koli: birim.ini'de KOLI ve KOLİ yok; C62 (adet) gönderildi" } },
        { "a unit without a Turkish second key", Paid + "[1]\r\nKisimNo=1\r\nMiktar=2\r\nFiyat=5\r\nBirim=box\r\n",
            { "[1] Birim=box: birim.ini'de BOX yok; C62 (adet) gönderildi" } },
        { "a unit found in Turkish capitals", Paid + "[1]\r\nKisimNo=1\r\nMiktar=2\r\nFiyat=5\r\nBirim=kilo\r\n",
            { "[1] Birim=kilo: birim.ini'de KILO yok, Türkçe büyük harfle KİLO bulundu; KGM gönderildi" } },
        { "no unit at all is a piece, unremarked", Paid + "[1]\r\nKisimNo=1\r\nMiktar=2\r\nFiyat=5\r\n", {} },
        { "a missing department", Paid + "[1]\r\nMiktar=2\r\nFiyat=5\r\nBirim=ADET\r\n",
            { "[1] KisimNo yok; KDV0 gönderildi" } },
        { "a department that is no number",
            Paid + "[01]\r\nKisimNo=bir\r\nMiktar=2\r\nFiyat=5\r\nBirim=ADET\r\n",
            { "[01] KisimNo=bir okunamadı; KDV0 gönderildi" } },
        { "department 0 is what the back office wrote", Paid + "[1]\r\nKisimNo=0\r\nMiktar=2\r\nFiyat=5\r\n", {} },
        { "a negative payment, a zero one unremarked",
            "[Fis]\r\nAltToplam=10\r\nOdemeTutari=10\r\nOdemeTutari1=0\r\nOdemeTutari3=-2,5\r\n" + Item,
            { "[Fis] OdemeTutari3=-2,5: eksi ödeme gönderilmedi" } },
        { "a negative discount", "[Fis]\r\nAltToplam=10\r\nIndirimTutari=-2\r\nOdemeTutari=12\r\n" + Item,
            { "[Fis] IndirimTutari=-2: eksi indirim toplamı artırır; TotalPrice 12 gönderildi" } },
        { "items that do not add up to the subtotal", "[Fis]\r\nAltToplam=10,02\r\nOdemeTutari=10,02\r\n" + Item,
            { "Kalemlerin toplamı 10, [Fis] AltToplam=10,02 ile tutmuyor" } },
        { "payments that do not add up to the total after the discount",
            "[Fis]\r\nAltToplam=10\r\nIndirimTutari=1\r\nOdemeTutari=5\r\nOdemeTutari4=4,5\r\n" + Item,
            { "Ödemelerin toplamı 9.5, AltToplam - IndirimTutari = 9 ile tutmuyor" } },
        { "an identical repeated item section is sent twice, and said once",
            "[Fis]\r\nAltToplam=20\r\nOdemeTutari=20\r\n" + Item + "[ 1 ]\r\nkalemadi=Su\r\nKisimNo=1\r\nMiktar=2\r\n"
                                                                 "Fiyat=5\r\nBirim=ADET\r\n",
            { "Kalem bölümü [1] birden çok kez var (içerikleri aynı); her biri ayrı kalem olarak gönderildi" } },
        { "1 and 01 are two items", "[Fis]\r\nAltToplam=20\r\nOdemeTutari=20\r\n" + Item + "[01]\r\nKisimNo=1\r\nMiktar=2\r\nFiyat=5\r\n",
            {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh harness for each case gives it its own folder, so birim.ini is written anew and
        // no case sees files from another.
        LinkHarness h;
        h.Folder.Write(QStringLiteral("birim.ini"), UnitFile);
        // SaleWarnings gets the folder that holds birim.ini and the Turkish regional settings; the
        // "kilo" case expects KİLO to be found under these settings.
        EXPECT_EQ(SaleWarnings(JobFile::FromBytes(Head + c.Job), h.Folder.Path(), RegionalSettings::Turkish()),
            c.Warnings);
    }

    // A job of many items missing the same key names the first 20 and counts the rest.
    QByteArray items = "[Fis]\r\nAltToplam=23\r\nOdemeTutari=23\r\n";
    // There are 23 items and each lacks KisimNo, so each raises one warning. The expected list
    // keeps the first 20 of them and adds one summary line, 20 + 1 = 21, counting the other 23 −
    // 20 = 3.
    for (int i = 1; i <= 23; ++i)
        items += "[" + QByteArray::number(i) + "]\r\nMiktar=1\r\nFiyat=1\r\n";
    // The items carry no Birim, so passing an empty folder path adds no unit warning to the count.
    const QStringList many = SaleWarnings(JobFile::FromBytes(Head + items), QString(), RegionalSettings::Turkish());
    // The ASSERT stops the test before many[19] and many[20] are read if the list is too short.
    ASSERT_EQ(many.size(), 21);
    EXPECT_EQ(many[19], QStringLiteral("[20] KisimNo yok; KDV0 gönderildi"));
    EXPECT_EQ(many[20], QStringLiteral("Kalem bölümlerinde 3 uyarı daha"));
}

// The warnings come before the request, one log line each, and the body is the one sent without
// them; the unit the Turkish capitals find is the only change a warning's job sees.
TEST(SaleWarningsTest, SendSaleLogsThemAndSendsTheSale)
{
    LinkHarness h;
    // The scripted device answers the one request with success and an invoice number.
    h.UseScriptedDevice().ThenJson(R"({"HasError":false,"Data":{"FinancialDocuments":[{"InvoiceNo":"F-1"}]}})");
    h.Folder.Write(QStringLiteral("birim.ini"), UnitFile);
    // The job has no KisimNo, a unit that matches only as KİLO and a payment of −1. The negative
    // payment is not counted, so the payments total 0 against 10 − 0 = 10, which gives four
    // warnings in all.
    JobFile job = JobFile::Open(h.Folder.Write(QStringLiteral("satis 5.ini"),
        Head + "[Fis]\r\nAltToplam=10\r\nOdemeTutari=-1\r\n[1]\r\nMiktar=2\r\nFiyat=5\r\nBirim=kilo\r\n"));

    // The device reports no error, so the warnings alone do not make SendSale return true.
    EXPECT_FALSE(SendSale(h.Link, job));

    ASSERT_EQ(h.Device.Requests.size(), 1u);
    // The body carries KGM from birim.ini and KDV0 for the missing department, which are the
    // values the warnings say were sent.
    EXPECT_NE(h.Device.Requests[0].Body.find(R"("UnitCode": "KGM","TaxGroupCode": "KDV0")"), std::string::npos);
    const QStringList lines = h.Operator.LogLines;
    // Each warning is followed by an empty line, so the four warnings take eight lines.
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines.mid(0, 8),
        QStringList({ QStringLiteral("UYARI : satis 5.ini: [1] KisimNo yok; KDV0 gönderildi"), QString(),
            QStringLiteral("UYARI : satis 5.ini: [1] Birim=kilo: birim.ini'de KILO yok, Türkçe büyük harfle KİLO "
                           "bulundu; KGM gönderildi"),
            QString(), QStringLiteral("UYARI : satis 5.ini: [Fis] OdemeTutari=-1: eksi ödeme gönderilmedi"), QString(),
            QStringLiteral("UYARI : satis 5.ini: Ödemelerin toplamı 0, AltToplam - IndirimTutari = 10 ile tutmuyor"),
            QString() }));
    // The request's own log line comes after the warnings and is expected at index 9.
    EXPECT_TRUE(lines[9].contains(QStringLiteral("İstek Gönderiliyor"))) << lines[9].toStdString();
}

// A repeated item section whose contents differ must give an error result, no request, a single
// HATA log line and the refusal appended to the job file. Every other case must be sent exactly
// once.
TEST(SaleWarningsTest, AnItemSectionRepeatedWithOtherContentsIsRefusedUnsent)
{
    // One item with quantity 1 and price 1. The cases repeat it or vary it to build their
    // duplicate sections.
    const QByteArray first = "[1]\r\nKalemAdi=one\r\nMiktar=1\r\nFiyat=1\r\n";
    const struct {
        const char* Name;
        QByteArray Items;
        const char* Section; // named in the refusal; nullptr when the sale is sent
    } cases[] = {
        { "another item under the same name", first + "[1]\r\nKalemAdi=dup\r\nMiktar=9\r\nFiyat=9\r\n", "1" },
        { "the same name blanks and letter case aside, as spelled second",
            "[$a]\r\nKalemAdi=x\r\n[ $A ]\r\nKalemAdi=y\r\n", "$A" },
        { "a key more", first + "[1]\r\nKalemAdi=one\r\nMiktar=1\r\nFiyat=1\r\nBirim=KG\r\n", "1" },
        { "the same lines in another order", first + "[1]\r\nMiktar=1\r\nKalemAdi=one\r\nFiyat=1\r\n", "1" },
        { "a value in another letter case", first + "[1]\r\nKalemAdi=ONE\r\nMiktar=1\r\nFiyat=1\r\n", "1" },
        { "the third of three", first + first + "[1]\r\nKalemAdi=one\r\nMiktar=2\r\nFiyat=1\r\n", "1" },
        { "the same contents, a key in another letter case", first + "[1]\r\nkalemadi=one\r\nMIKTAR=1\r\nFiyat=1\r\n",
            nullptr },
        { "01 is another name than 1", first + "[01]\r\nKalemAdi=dup\r\n", nullptr },
        { "sections that are no items may repeat", first + "[0]\r\nA=1\r\n[0]\r\nA=2\r\n[Not]\r\nA=1\r\n[Not]\r\n",
            nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        LinkHarness h;
        h.UseScriptedDevice().ThenJson(R"({"HasError":false,"Data":{"FinancialDocuments":[{"InvoiceNo":"F-1"}]}})");
        // Every case uses the same head and a [Fis] section with Onay=0, placed before its own
        // item sections.
        const QByteArray bytes = Head + "[Fis]\r\nOnay=0\r\n" + c.Items;
        const QString path = h.Folder.Write(QStringLiteral("satis.ini"), bytes);
        JobFile job = JobFile::Open(path);

        // A true result means the job was filed as an error, as the "filed into red" message below
        // expects.
        const bool hasError = SendSale(h.Link, job);

        // Cases without a section name only need the sale sent once, so the refusal checks are
        // skipped.
        if (!c.Section) {
            EXPECT_FALSE(hasError);
            EXPECT_EQ(h.Device.Requests.size(), 1u);
            continue;
        }
        // The refusal names the section as spelled in its later occurrence: "[ $A ]" after "[$a]"
        // is reported as $A.
        const QString message = QStringLiteral("Kalem bölümü [%1] birden çok kez var ve içerikleri farklı; iş gönderilmedi")
                                    .arg(QLatin1String(c.Section));
        EXPECT_TRUE(hasError) << "filed into red";
        EXPECT_TRUE(h.Device.Requests.empty());
        // Only the error line and its empty follower are expected: no warning line and no request
        // line.
        EXPECT_EQ(h.Operator.LogLines, QStringList({ QStringLiteral("HATA : satis.ini: ") + message, QString() }));
        // The file must be the job as JobFile writes it back out, followed by an [Hata] section
        // with Kaynak, Kod=KALEM and the message, ending in a blank line.
        EXPECT_EQ(h.Folder.Read(QStringLiteral("satis.ini")),
            JobFile::FromBytes(bytes).ToBytes() + "[Hata]\r\nKaynak=Orvento\r\nKod=KALEM\r\nMesaj=" + message.toUtf8()
                + "\r\n\r\n");
    }
}

} // namespace
} // namespace orvento
