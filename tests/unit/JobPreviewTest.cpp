// What --check shows for a job file: the very request the service sends for it, or the reason it
// sends nothing, without sending, pairing or writing anything.

#include "operations/JobPreview.h"

#include "inbox/Bridge.h"
#include "jobs/JobFile.h"
#include "support/LinkHarness.h"
#include "support/NoQuietPeriod.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace orvento {
namespace {

using test::LinkHarness;
using test::ScriptedTransport;
using test::TempFolder;

// Points two levels above the test data folder at the documented example jobs, so the first test
// runs the same files a reader of the docs sees.
const QString Examples = QStringLiteral(ORVENTO_TEST_DATA "/../../docs/examples");

// Every example job through the real service against a scripted device: the preview's address
// and body, its placeholders filled in, are what the device received.
TEST(JobPreviewTest, ThePreviewOfEachExampleIsTheRequestTheServiceSends)
{
    // QDir::Name sorts the list, so the loop order and the trace names stay the same from run to
    // run; only regular files matching *.ini count.
    const QStringList names = QDir(Examples).entryList({ QStringLiteral("*.ini") }, QDir::Files, QDir::Name);
    // Pins the example set: adding or removing an example file fails here until the count is
    // changed.
    ASSERT_EQ(names.size(), 7) << "one example for every Tip";
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile example(QDir(Examples).filePath(name));
        ASSERT_TRUE(example.open(QIODevice::ReadOnly));
        const QByteArray bytes = example.readAll();

        TempFolder folder;
        test::NoQuietPeriod(folder);
        folder.Write(QStringLiteral("birim.ini"), "[Birim]\r\nADET=H87\r\n");
        // The instant on this fixed clock must match the text substituted for <date> below, down
        // to the millisecond.
        FixedClock clock(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 42)));
        Bridge bridge(folder.Path(), &clock);
        bridge.Link.Regional = RegionalSettings::Turkish();
        ScriptedTransport device;
        bridge.Link.SetTransport(&device);
        // The scripted device answers in order: the first plain success goes to pairing and the
        // second, carrying a financial document, goes to the job; the request count checked below
        // relies on this.
        device.ThenJson(R"({"HasError":false})")
            .ThenJson(R"({"HasError":false,"Data":{"FinancialDocuments":[{"InvoiceNo":"F-1"}]}})");
        // The job is dropped only after the bridge and transport are set up, so the single RunPass
        // sees it.
        folder.Write(QStringLiteral("tavro/") + name, bytes);
        bridge.Poller.RunPass();
        ASSERT_EQ(device.Requests.size(), 2u) << "pairing, then the job";

        // A second link over the same folder computes the preview and shares nothing else with
        // bridge.Link, so a match below shows the request is derived from the job bytes alone.
        LinkHarness preview;
        DeviceLink link(preview.Settings, nullptr, preview.Clock, folder.Path());
        link.Regional = RegionalSettings::Turkish();
        const JobPreview shown = PreviewJob(link, JobFile::FromBytes(bytes, name));

        EXPECT_EQ(shown.Result, JobPreview::Outcome::Send);
        EXPECT_EQ(shown.Url.toStdString(), device.Requests.back().Url);
        // The preview leaves the date and sequence as placeholders; filling in the fixed clock's
        // time and the sequence the service used must give the body the device received.
        QString filled = shown.Body;
        filled.replace(QStringLiteral("<date>"), QStringLiteral("2026-03-05T14:07:09.042"));
        filled.replace(QStringLiteral("<sequence>"), QStringLiteral("3"));
        EXPECT_EQ(filled.toStdString(), device.Requests.back().Body);
        // Checks that the placeholders stand in the handle's own fields, so the equality above
        // cannot pass with a preview that already held real values.
        EXPECT_TRUE(shown.Body.startsWith(
            QStringLiteral(R"({ "TransactionHandle": {   "SerialNumber": "AT0000124707",   )"
                           R"("TransactionDate": "<date>",   "TransactionSequence": <sequence>,)")))
            << shown.Body.toStdString();
    }
}

TEST(JobPreviewTest, AJobTheServiceWouldNotSendShowsWhy)
{
    // Each case appends its Tip line directly after these lines, so Tip is read from the
    // [YazarKasa] section.
    const QByteArray address = "[YazarKasa]\r\nIP=127.0.0.1\r\nPort=4568\r\nSeriNo=AT1\r\n";
    const struct {
        const char* Name;
        QByteArray Job;
        JobPreview::Outcome Result;
        QString Refusal;
    } cases[] = {
        { "an unknown Tip, quoted as the log quotes it", address + "Tip=satış \"x\\\r\n", JobPreview::Outcome::Refused,
            QStringLiteral(R"(Bilinmeyen iş tipi "satış \"x\\": is.ini red klasörüne taşındı.)") },
        { "no Tip", address, JobPreview::Outcome::Refused,
            QStringLiteral(R"(Bilinmeyen iş tipi "": is.ini red klasörüne taşındı.)") },
        { "a customer type that is no number", address + "Tip=SATIŞ\r\n[Musteri]\r\neSenaryo=bireysel\r\n",
            JobPreview::Outcome::Refused,
            QStringLiteral(R"(HATA : is.ini: Müşteri tipi (eSenaryo) geçersiz: "bireysel")") },
        { "an amount with the other separator",
            address + "Tip=SATIŞ\r\n[Fis]\r\nAltToplam=55.50\r\n[Musteri]\r\neSenaryo=1\r\n",
            JobPreview::Outcome::Refused,
            QStringLiteral(R"(HATA : is.ini: Tutar okunamadı: [Fis] AltToplam="55.50" (ondalık ayırıcı ","))") },
        { "confirmed already, even with an unknown Tip", address + "Tip=?\r\n[Fis]\r\nOnay=1\r\n",
            JobPreview::Outcome::Confirmed, QString() },
        { "an address the service refuses", "[YazarKasa]\r\nIP=127.0.0.1/x?\r\nPort=4568\r\nTip=XRAPOR\r\n",
            JobPreview::Outcome::Refused,
            QStringLiteral(R"(HATA : is.ini: The device IP address "127.0.0.1/x?" is not valid. Enter an IPv4 )"
                           R"(address, a host name or an IPv6 address in square brackets.)") },
        { "a job to send", address + "Tip=XRAPOR\r\n", JobPreview::Outcome::Send, QString() },
    };
    // Onay=1 yields Confirmed even with the unknown Tip "?". The address case lacks SeriNo and is
    // still refused for its IP.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        LinkHarness h;
        const JobPreview shown = PreviewJob(h.Link, JobFile::FromBytes(c.Job, QStringLiteral("is.ini")));
        EXPECT_EQ(shown.Result, c.Result);
        // An empty Refusal skips the exact text check; the Confirmed and Send rows carry none.
        if (!c.Refusal.isEmpty()) {
            EXPECT_EQ(shown.Refusal, c.Refusal);
        }
        // Only Send has a body and only Refused has a refusal text; Confirmed has neither.
        EXPECT_EQ(shown.Body.isEmpty(), c.Result != JobPreview::Outcome::Send);
        EXPECT_EQ(shown.Refusal.isEmpty(), c.Result != JobPreview::Outcome::Refused);
        // A preview leaves no trace: no operator log line, and the harness settings file is never
        // created.
        EXPECT_TRUE(h.Operator.LogLines.isEmpty()) << "nothing is logged";
        EXPECT_FALSE(QFile::exists(h.Settings.Path())) << "nothing is written";
    }
}

TEST(JobPreviewTest, ASalesAmountsAreShownAsRead)
{
    LinkHarness h;
    // AltToplam uses a comma, IndirimTutari is empty, OdemeTutari uses a dot, and line [1] has
    // Miktar and Fiyat.
    const JobPreview shown = PreviewJob(h.Link,
        JobFile::FromBytes(
            "[YazarKasa]\r\nTip=SATIŞ\r\n[Fis]\r\nAltToplam=12,50\r\nIndirimTutari=\r\nOdemeTutari=1.5\r\n"
            "[1]\r\nMiktar=2\r\nFiyat=6,25\r\n[Musteri]\r\neSenaryo=1\r\n"));
    // Four rows, not five: the empty IndirimTutari is not listed. The expected order puts the [1]
    // lines before OdemeTutari, unlike their order in the file.
    ASSERT_EQ(shown.Amounts.size(), 4);
    // Formats each amount as section, key, the text as written and the parsed number, or "-" when
    // the text did not parse.
    const auto row = [&](int i) {
        const SaleAmount& a = shown.Amounts[i];
        return a.Section + u' ' + a.Key + u'=' + a.Text + u' '
            + (a.Value ? QString::number(*a.Value) : QStringLiteral("-"));
    };
    EXPECT_EQ(row(0), QStringLiteral("Fis AltToplam=12,50 12.5"));
    EXPECT_EQ(row(1), QStringLiteral("1 Miktar=2 2"));
    EXPECT_EQ(row(2), QStringLiteral("1 Fiyat=6,25 6.25"));
    // The dot-separated "1.5" keeps its text but has no value, in line with the refusal of "55.50"
    // in the previous test.
    EXPECT_EQ(row(3), QStringLiteral("Fis OdemeTutari=1.5 -"));
    // A refused preview still carries every amount it read.
    EXPECT_EQ(shown.Result, JobPreview::Outcome::Refused);
}

} // namespace
} // namespace orvento
