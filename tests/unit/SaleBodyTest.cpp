/*
 * Checks that BuildSaleBody turns an INI job into the exact JSON text the device receives, along
 * with the helpers behind it: SaleCustomerType, LookupUnitCode and SaleTrayHint. Each expected
 * body is assembled from shared pieces (Handle, Flags and a minimal body) and compared byte for
 * byte. The body is then parsed with rapidjson, so a matching string that is not a JSON object
 * still fails. The fixture's LinkHarness supplies the link, a scratch folder and a scripted
 * device. birim.ini must be in that folder before a body is built for its unit codes to apply, and
 * the link's sequence counter must stand at 1 for Handle to match.
 */
#include "operations/SaleBody.h"
#include "operations/UnitCode.h"

#include "jobs/JobFile.h"
#include "support/LinkHarness.h"
#include "support/SharedIniBytes.h"

#include <QFile>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <optional>
#include <vector>

namespace orvento {
namespace {

using test::LinkHarness;

// Opening of every expected body. TransactionSequence 2 is the number taken when building moves
// the counter from 1 to 2. That is why the edge-case loop resets the counter to 1, and why a
// refused job leaves it at 1.
const QString Handle = QStringLiteral(R"({ "TransactionHandle": {   "SerialNumber": "AT0000124707",   )"
                                      R"("TransactionDate": "2026-03-05T14:07:09.042",   )"
                                      R"("TransactionSequence": 2,   "Fingerprint": "KORVEN" },)");

// The pieces between the totals and the item list that every sale carries.
const QString Flags = QStringLiteral(R"("SendPhoneNotification": false,"SendEMailNotification": false,)"
                                     R"("NotificationPhone": "","ShowCreditCardMenu": false,)"
                                     R"("AllowDismissCardRead": false,"CardReadTimeout": 60,)"
                                     R"("CancelPaymentLater": true,"SendResponseBeforePrint": false,)");

// Reads a fixture from the sale test data folder. A missing file throws with its name instead of
// giving empty bytes that would only show up as a puzzling mismatch.
QByteArray ReadData(const char* name)
{
    QFile file(QStringLiteral(ORVENTO_TEST_DATA "/sale/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing test data ") + name);
    return file.readAll();
}

// True only when the whole text parses and its root is an object; an array or a truncated body
// gives false.
bool IsValidJson(const QString& body)
{
    rapidjson::Document doc;
    const QByteArray utf8 = body.toUtf8();
    doc.Parse(utf8.constData(), static_cast<size_t>(utf8.size()));
    return !doc.HasParseError() && doc.IsObject();
}

class SaleBodyTest : public ::testing::Test {
protected:
    SaleBodyTest() { Harness.UseScriptedDevice(); }

    // Folds a refusal (an empty optional from BuildSaleBody) into the marker "<refused>", so
    // refusals compare as plain strings.
    QString Body(const QByteArray& jobText)
    {
        const std::optional<QString> body = BuildSaleBody(Harness.Link, JobFile::FromBytes(jobText));
        return body ? *body : QStringLiteral("<refused>");
    }

    LinkHarness Harness;
};

TEST_F(SaleBodyTest, RealisticJobByteForByte)
{
    // Written before the job is built so unit codes such as KGM come from the fixture rather than
    // the C62 fallback.
    Harness.Folder.Write(QStringLiteral("birim.ini"), ReadData("birim.ini"));

    const QString body = Body(ReadData("market.ini"));

    // PriceEffect Amount 20.43 is GrossPrice 1370.43 minus TotalPrice 1350. The two payments, 1000
    // + 350, add up to that TotalPrice. Each item's gross is quantity times unit price, e.g. 0.75
    // × 459.9 = 344.925.
    const QString expected = Handle
        + QStringLiteral(R"( "Sale": { "RefererApp": "KORVEN","RefererAppVersion": "1.00","MainDocumentType": 1,)"
                         R"("GrossPrice": 1370.43,"TotalPrice": 1350,"CurrencyCode": "TRY","ExchangeRate": 1,)"
                         R"( "PriceEffect": {"Type": 2,"Rate": null,"Amount": 20.43},)")
        + Flags
        + QStringLiteral(
            R"("AddedSaleItems": [)"
            R"({"Name": "Çay 500 g","IsGeneric": false,"UnitCode": "C62","TaxGroupCode": "KDV1","ItemQuantity": 2,)"
            R"("UnitPriceAmount": 62.75,"GrossPriceAmount": 125.5,"TotalPriceAmount": 125.5},)"
            R"({"Name": "Beyaz Peynir","IsGeneric": false,"UnitCode": "KGM","TaxGroupCode": "KDV8","ItemQuantity": 0.75,)"
            R"("UnitPriceAmount": 459.9,"GrossPriceAmount": 344.925,"TotalPriceAmount": 344.925},)"
            R"({"Name": "Zeytinyağı 1 L","IsGeneric": false,"UnitCode": "C62","TaxGroupCode": "KDV18",)"
            R"("ItemQuantity": 3,"UnitPriceAmount": 300,"GrossPriceAmount": 900,"TotalPriceAmount": 900})"
            R"(], "PaymentInformations": [)"
            R"({"Mediator": 1,"Amount": 1000,"CurrencyCode": "TRY","ExchangeRate": 1},)"
            R"({"Mediator": 2,"Amount": 350,"CurrencyCode": "TRY","ExchangeRate": 1}],)"
            R"( "CustomerParty": {"CustomerType": 1,"FirstName": "Ayşe","MiddleName": "","FamilyName": "Yılmaz",)"
            R"("CompanyName": "Yılmaz Gıda Ltd. Şti.","TaxOfficeCode": "Kadıköy","TaxNumber": "12345678901",)"
            R"("Phone": "05321234567","EMail": "ayse@example.com","Country": "Türkiye","City": "İstanbul",)"
            R"("District": "Kadıköy","Neighborhood": "","Address": ""})"
            R"(,"AdditionalInfo": [ {"Key": "Bilgi","Value": "Teşekkürler, yine bekleriz","Print": true}]}})");
    EXPECT_EQ(body, expected);
    EXPECT_TRUE(IsValidJson(body));
    // Building one body took exactly one sequence number.
    EXPECT_EQ(Harness.Link.SequenceCounter, 2);
}

// Each case adds lines to a minimal job ([Fis] AltToplam=10, [Musteri] eSenaryo=1) and names the
// pieces of the minimal body that change; everything else must stay byte for byte.
TEST_F(SaleBodyTest, EdgeCasesChangeOnlyTheirPiece)
{
    // With no discount there is no PriceEffect, and with no EkBilgi no AdditionalInfo. With no
    // TC_VN the TaxNumber is 11111111111.
    const QString minimalBody = Handle
        + QStringLiteral(R"( "Sale": { "RefererApp": "KORVEN","RefererAppVersion": "1.00","MainDocumentType": 1,)"
                         R"("GrossPrice": 10,"TotalPrice": 10,"CurrencyCode": "TRY","ExchangeRate": 1,)")
        + Flags
        + QStringLiteral(R"("AddedSaleItems": [], "PaymentInformations": [],)"
                         R"( "CustomerParty": {"CustomerType": 1,"FirstName": "","MiddleName": "","FamilyName": "",)"
                         R"("CompanyName": "","TaxOfficeCode": "","TaxNumber": "11111111111","Phone": "","EMail": "",)"
                         R"("Country": "","City": "","District": "","Neighborhood": "","Address": ""}}})");
    // Gross and total both use %6, so in these cases every item has equal gross and total prices.
    // The tax group text is KDV followed by the group argument.
    const auto item = [](const char* name, const char* unit, const char* group, const char* quantity, const char* price,
                          const char* total) {
        return QStringLiteral(R"({"Name": "%1","IsGeneric": false,"UnitCode": "%2","TaxGroupCode": "KDV%3",)"
                              R"("ItemQuantity": %4,"UnitPriceAmount": %5,"GrossPriceAmount": %6,)"
                              R"("TotalPriceAmount": %6})")
            .arg(QString::fromUtf8(name), QLatin1String(unit), QLatin1String(group), QLatin1String(quantity),
                QLatin1String(price), QLatin1String(total));
    };
    // Change that swaps the minimal body's empty item list for the given items; payments below
    // does the same for the payment list.
    const auto items = [](const QString& list) {
        return std::pair { QStringLiteral(R"("AddedSaleItems": [])"), R"("AddedSaleItems": [)" + list + u']' };
    };
    const auto payments = [](const char* list) {
        return std::pair { QStringLiteral(R"("PaymentInformations": [])"),
            QStringLiteral(R"("PaymentInformations": [%1])").arg(QLatin1String(list)) };
    };
    // Free replacement for any other piece of the minimal body.
    const auto piece = [](const char* from, const char* to) {
        return std::pair { QString::fromUtf8(from), QString::fromUtf8(to) };
    };
    // 3 × 2.5 = 7.5. The unit adet is matched as ADET, which the birim.ini written below maps to
    // C62.
    const QString cay = item("Çay", "C62", "1", "3", "2.5", "7.5");

    // The expectations show amounts to 15 significant digits: 9.737 × 2380203170.15 =
    // 23176038267.75055 prints as 23176038267.7506, and a subtotal of 98959837728918.77 as
    // 98959837728918.8. Payments follow key suffix order ("", 1, 2, 3, 4), not file order, and
    // skip amounts of 0 or below. A missing OdemeTuru gives Mediator 0, so OdemeTutari3=1E3
    // becomes Mediator 0 with Amount 1000.
    const struct {
        const char* Name;
        const char* Fis; // lines added to [Fis]
        const char* Musteri; // lines added to [Musteri]
        const char* Sections; // sections added after the two
        // Each from-text must occur exactly once in the minimal body; the loop asserts this before
        // replacing.
        std::vector<std::pair<QString, QString>> Changes;
    } cases[] = {
        { "minimal", "", "", "", {} },
        { "discount 0", "IndirimTutari=0", "", "", {} },
        { "negative discount raises the total", "IndirimTutari=-2,5", "", "",
            { piece(R"("TotalPrice": 10,)", R"("TotalPrice": 12.5,)") } },
        { "discount", "IndirimTutari=2,5", "", "",
            { piece(R"("TotalPrice": 10,"CurrencyCode": "TRY","ExchangeRate": 1,)",
                R"("TotalPrice": 7.5,"CurrencyCode": "TRY","ExchangeRate": 1, "PriceEffect": {"Type": 2,"Rate": null,"Amount": 2.5},)") } },
        { "subtotal minus discount in extended precision", "AltToplam=98959837728918,77\r\nIndirimTutari=3,116", "", "",
            { piece(R"("GrossPrice": 10,"TotalPrice": 10,)",
                  R"("GrossPrice": 98959837728918.8,"TotalPrice": 98959837728915.6,)"),
                piece(R"("ExchangeRate": 1,"Send)",
                    R"("ExchangeRate": 1, "PriceEffect": {"Type": 2,"Rate": null,"Amount": 3.116},"Send)") } },
        { "subtotal with a full stop reads as 0", "AltToplam=12.50", "", "",
            { piece(R"("GrossPrice": 10,"TotalPrice": 10,)", R"("GrossPrice": 0,"TotalPrice": 0,)") } },
        { "item 3 x 2.5, unit adet, section 1", "", "",
            "[1]\r\nKalemAdi=Çay\r\nKisimNo=1\r\nMiktar=3\r\nFiyat=2,5\r\nBirim=adet", { items(cay) } },
        { "product in extended precision", "", "",
            "[1]\r\nKalemAdi=Kumaş\r\nKisimNo=8\r\nMiktar=9,737\r\nFiyat=2380203170,15\r\nBirim=METRE",
            { items(item("Kumaş", "MTR", "8", "9.737", "2380203170.15", "23176038267.7506")) } },
        { "no KisimNo is KDV0, unknown unit and no unit are C62", "", "",
            "[1]\r\nKalemAdi=A\r\nMiktar=1\r\nFiyat=1\r\nBirim=Koli\r\n[2]\r\nKalemAdi=B\r\nMiktar=1\r\nFiyat=1",
            { items(item("A", "C62", "0", "1", "1", "1") + u',' + item("B", "C62", "0", "1", "1", "1")) } },
        { "negative KisimNo and amounts", "", "", "[1]\r\nKalemAdi=İade\r\nKisimNo=-1\r\nMiktar=-2\r\nFiyat=0,1",
            { items(item("İade", "C62", "-1", "-2", "0.1", "-0.2")) } },
        { "items in file order; 0, -1 and names are no items; a repeated name reads its first section", "", "",
            "[2]\r\nKalemAdi=İki\r\n[0]\r\nKalemAdi=Sıfır\r\n[-1]\r\nKalemAdi=Eksi\r\n[Sonuc]\r\nKalemAdi=Sonuç\r\n"
            "[$A]\r\nKalemAdi=On\r\n[01]\r\nKalemAdi=Bir\r\n[2]\r\nKalemAdi=İkinci iki",
            { items(item("İki", "C62", "0", "0", "0", "0") + u',' + item("On", "C62", "0", "0", "0", "0") + u','
                + item("Bir", "C62", "0", "0", "0", "0") + u',' + item("İki", "C62", "0", "0", "0", "0")) } },
        { "payments above 0 only, in key order",
            "OdemeTuru4=5\r\nOdemeTutari4=0,01\r\nOdemeTuru=1\r\nOdemeTutari=0\r\nOdemeTuru1=2\r\nOdemeTutari1=-1\r\n"
            "OdemeTuru2=3\r\nOdemeTutari2=7,5\r\nOdemeTutari3=1E3",
            "", "",
            { payments(R"({"Mediator": 3,"Amount": 7.5,"CurrencyCode": "TRY","ExchangeRate": 1},)"
                       R"({"Mediator": 0,"Amount": 1000,"CurrencyCode": "TRY","ExchangeRate": 1},)"
                       R"({"Mediator": 5,"Amount": 0.01,"CurrencyCode": "TRY","ExchangeRate": 1})") } },
        { "quotation mark, backslash, tab and Turkish letters escaped as JSON wants", "",
            "Adi=Ali \"Usta\"\r\nSoyadi=C:\\kasa\r\nUnvani=Öz\tŞahin Ğıda", "",
            { piece(R"("FirstName": "","MiddleName": "","FamilyName": "","CompanyName": "")",
                R"("FirstName": "Ali \"Usta\"","MiddleName": "","FamilyName": "C:\\kasa","CompanyName": "Öz\tŞahin Ğıda")") } },
        { "quotation mark in an item name", "", "", "[1]\r\nKalemAdi=15\" ekran\r\nMiktar=1\r\nFiyat=1",
            { items(item(R"(15\" ekran)", "C62", "0", "1", "1", "1")) } },
        { "tax number given", "", "TC_VN=1234567890", "",
            { piece(R"("TaxNumber": "11111111111")", R"("TaxNumber": "1234567890")") } },
        { "every customer field", "",
            "Adi=A\r\nSoyadi=B\r\nUnvani=C\r\nVergiDairesi=D\r\nCepTelefonu1=E\r\nEMail1=F\r\nAdresUlkesi=G\r\n"
            "AdresIli=H\r\nAdresIlcesi=I",
            "",
            { piece(R"("FirstName": "","MiddleName": "","FamilyName": "","CompanyName": "","TaxOfficeCode": "",)"
                    R"("TaxNumber": "11111111111","Phone": "","EMail": "","Country": "","City": "","District": "")",
                R"("FirstName": "A","MiddleName": "","FamilyName": "B","CompanyName": "C","TaxOfficeCode": "D",)"
                R"("TaxNumber": "11111111111","Phone": "E","EMail": "F","Country": "G","City": "H","District": "I")") } },
        { "additional information", "EkBilgi=Masa \"4\"", "", "",
            { piece(R"("Address": ""}}})",
                R"("Address": ""},"AdditionalInfo": [ {"Key": "Bilgi","Value": "Masa \"4\"","Print": true}]}})") } },
        { "customer type with leading zeros", "", "eSenaryo=007", "",
            { piece(R"("CustomerType": 1,)", R"("CustomerType": 7,)") } },
        { "negative customer type", "", "eSenaryo=-3", "",
            { piece(R"("CustomerType": 1,)", R"("CustomerType": -3,)") } },
    };

    // KOLI has an empty value, so Koli falls back to C62 like an unknown unit; METRE gives MTR for
    // the Kumaş case.
    Harness.Folder.Write(QStringLiteral("birim.ini"), "[Birim]\r\nADET=C62\r\nMETRE=MTR\r\nKOLI=\r\n");
    // Among the item sections, [0], [-1] and [Sonuc] give no item while [$A] and [01] do. The
    // second [2] lists İki again, because a repeated name reads its first section. BuildSaleBody
    // reads AltToplam=12.50 as 0; refusing such an amount is SendSale's job and is tested in
    // SaleOutcomeTest.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Reset so every case's Handle shows sequence 2.
        Harness.Link.SequenceCounter = 1;
        // A repeated key is read from its first line: the case's Musteri lines come first.
        const QByteArray job = QByteArray("[Fis]\r\n") + c.Fis + "\r\nAltToplam=10\r\n[Musteri]\r\n" + c.Musteri
            + "\r\neSenaryo=1\r\n" + c.Sections + "\r\n";
        QString expected = minimalBody;
        for (const auto& [from, to] : c.Changes) {
            // A piece found zero times would leave the expectation unchanged, and one found twice
            // would change more than the case names. Either way a wrong body could pass.
            ASSERT_EQ(expected.count(from), 1) << from.toStdString();
            expected.replace(from, to);
        }
        const QString body = Body(job);
        EXPECT_EQ(body, expected);
        // The body is printed on failure because the JSON check alone does not show where the text
        // broke.
        EXPECT_TRUE(IsValidJson(body)) << body.toStdString();
    }
}

// Only an optional minus sign followed by ASCII digits is accepted. Leading zeros are dropped and
// -0 becomes 0. The 30-digit value passes through as text, with no integer limit. Plus signs,
// decimals, blanks, hex, exponents, other scripts' digits and text with JSON punctuation give no
// value.
TEST_F(SaleBodyTest, CustomerTypeIsAPlainWholeNumberOrNothing)
{
    const struct {
        const char* ESenaryo;
        const char* Sent; // nullptr: refused
    } cases[] = {
        { "1", "1" },
        { "0", "0" },
        { "007", "7" },
        { "000", "0" },
        { "-3", "-3" },
        { "-007", "-7" },
        { "-0", "0" },
        { "123456789012345678901234567890", "123456789012345678901234567890" },
        { "", nullptr },
        { "-", nullptr },
        { "+1", nullptr },
        { "1.5", nullptr },
        { "1,5", nullptr },
        { "1 2", nullptr },
        { "E", nullptr },
        { "$1", nullptr },
        { "0x1", nullptr },
        { "1e3", nullptr },
        { "١", nullptr }, // a digit of another script
        { "1}, \"X\": {", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ESenaryo);
        const std::optional<QString> sent = SaleCustomerType(QString::fromUtf8(c.ESenaryo));
        // A value must come back exactly when the case gives one.
        ASSERT_EQ(sent.has_value(), c.Sent != nullptr);
        if (c.Sent) {
            EXPECT_EQ(*sent, QLatin1String(c.Sent));
        }
    }

    // A refused job costs no sequence number.
    EXPECT_EQ(Body("[Musteri]\r\neSenaryo=bireysel\r\n"), QStringLiteral("<refused>"));
    // A job with no [Musteri] section has no eSenaryo at all, and that is refused like an empty
    // one.
    EXPECT_EQ(Body("[Fis]\r\nAltToplam=5\r\n"), QStringLiteral("<refused>"));
    // Neither refusal took a sequence number.
    EXPECT_EQ(Harness.Link.SequenceCounter, 1);
}

TEST_F(SaleBodyTest, UnitCodesComeFromBirimIniBesideTheExecutable)
{
    const auto lookup
        = [&](const char* unit) { return LookupUnitCode(Harness.Folder.Path(), QString::fromUtf8(unit)); };
    // Before any birim.ini exists, the lookup falls back to C62.
    EXPECT_EQ(lookup("adet"), QStringLiteral("C62")) << "no birim.ini";

    // As the back office writes it with its Turkish letters: on Windows a Unicode file, which
    // the system's routines read whatever the code page.
    Harness.Folder.Write(QStringLiteral("birim.ini"),
        test::SharedIniBytes("; birimler\r\n[Birim]\r\nADET=H87\r\nKG = KGM "
                             "\r\nKOLI=\r\nLİTRE=LTR\r\nGRAM=\"GRM\"\r\nŞİŞE=BO\r\nMIL=M1\r\nMİL=M2\r\n[Diger]\r\nPAKET=PK\r\n",
            test::SharedIniEncoding::Unicode));
    // The unit is trimmed of blanks and tabs and uppercased, and only the [Birim] section is read.
    // An empty unit, a missing key or an empty value gives C62. The Turkish-capitals try runs only
    // when the usual capitals miss.
    const struct {
        const char* Unit;
        const char* Code;
    } cases[] = {
        { "ADET", "H87" }, { "adet ", "H87" }, { " \tAdet\t", "H87" }, { "kg", "KGM" },
        { "koli", "C62" }, // present with an empty value
        { "paket", "C62" }, // only in another section
        { "Koli Kutu", "C62" }, // no such key
        { "", "C62" }, { "   ", "C62" },
        // LITRE is missing: the second try, in Turkish capitals, finds LİTRE
        { "litre", "LTR" }, { " Litre ", "LTR" }, { "şişe", "BO" }, { "ŞİŞE", "BO" },
        { "mil", "M1" }, // the usual capitals first: MIL, never MİL when both are there
        { "lİtre", "LTR" }, // letters beyond a to z stay as they are
        { "lıtre", "C62" }, // ı is I in Turkish capitals: LITRE, which is missing
        { "gram", "GRM" }, // quotes around a value are the INI routines' own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Unit);
        EXPECT_EQ(lookup(c.Unit), QString::fromUtf8(c.Code));
    }
}

// The hint reads AltToplam with the given regional settings and shows it with grouping and two
// decimals. Under Turkish settings 1234,5 gives 1.234,50, under English ones 1234567.125 gives
// 1,234,567.13, and an empty job gives 0,00.
TEST_F(SaleBodyTest, TrayHintShowsTheSubtotalInTheUsersFormat)
{
    const QString title = QStringLiteral("Orvento Connection vs.1.02.01(Son İşlem : ");
    const JobFile job = JobFile::FromBytes("[Fis]\r\nAltToplam=1234,5\r\n");
    EXPECT_EQ(SaleTrayHint(job, RegionalSettings::Turkish()), title + QStringLiteral("1.234,50"));
    // Under English settings the comma is no decimal separator: the subtotal reads as 0.
    EXPECT_EQ(SaleTrayHint(job, RegionalSettings::English()), title + QStringLiteral("0.00"));
    EXPECT_EQ(SaleTrayHint(JobFile::FromBytes("[Fis]\r\nAltToplam=1234567.125\r\n"), RegionalSettings::English()),
        title + QStringLiteral("1,234,567.13"));
    EXPECT_EQ(SaleTrayHint(JobFile::FromBytes(""), RegionalSettings::Turkish()), title + QStringLiteral("0,00"));
}

} // namespace
} // namespace orvento
