// A job's device address reaches the device fields, and so Ayar.ini, only when it can be used.

#include "inbox/Bridge.h"
#include "jobs/JobFile.h"
#include "operations/JobPreview.h"
#include "support/LinkHarness.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace orvento {
namespace {

using test::ScriptedTransport;
using test::TempFolder;

// Jobs dropped in place are taken at the next pass.
const QByteArray SavedSettings = "[Servis]\r\nSessizlikMs=0\r\nEksikBeklemeSn=0\r\n[Device]\r\neATKodu=AT1\r\ncbPort="
                                 "4568\r\neIpAdres=127.0.0.1\r\n";

// The real service over a folder whose Ayar.ini holds the shop's device, against a scripted device.
struct Shop {
    // Ayar.ini is written into this folder before the Bridge is made, and jobs are dropped into
    // its tavro subfolder.
    TempFolder Folder;
    // A fixed clock, so every pass sees the same time.
    FixedClock Clock { QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 42)) };
    // Held by pointer because the Bridge can only be built once the constructor has written
    // Ayar.ini.
    std::unique_ptr<Bridge> Service;
    ScriptedTransport Device;
    test::RecordingOperator Operator;

    // The order matters: settings are written first, then the service is made over the folder,
    // then its link is pointed at the scripted Device and given the fields loaded from the saved
    // settings. Each case therefore starts from the saved device.
    Shop()
    {
        Folder.Write(QStringLiteral("Ayar.ini"), SavedSettings);
        Service = std::make_unique<Bridge>(Folder.Path(), &Clock);
        Service->SetOperator(&Operator);
        Service->Link.Regional = RegionalSettings::Turkish();
        Service->Link.SetTransport(&Device);
        Service->Link.SetFieldsQuietly(Service->Settings.LoadDeviceFields());
    }
    // Every drop uses the same name, so a second drop replaces the first job, and the answer
    // always lands as red/j.ini.
    QString Drop(const QByteArray& bytes) { return Folder.Write(QStringLiteral("tavro/j.ini"), bytes); }
    QByteArray Settings() { return Folder.Read(QStringLiteral("Ayar.ini")); }
};

// Builds only the [YazarKasa] section, with IP, Port and SeriNo in that order. Callers append Tip
// and any further keys or sections.
QByteArray Address(const QByteArray& ip, const QByteArray& port, const QByteArray& serial)
{
    return "[YazarKasa]\r\nIP=" + ip + "\r\nPort=" + port + "\r\nSeriNo=" + serial + "\r\n";
}

TEST(JobAddressTest, AJobWithoutAUsableAddressIsRefusedAndTheSavedDeviceStays)
{
    // %1 is filled with the rejected value, so an empty IP shows as a pair of empty quotes.
    const QString ipText = QStringLiteral(
        "The device IP address \"%1\" is not valid. Enter an IPv4 address, a host name or an IPv6 address in "
        "square brackets.");
    const QString portText
        = QStringLiteral("The device port \"%1\" is not valid. Enter a number from 1 to 65535 without leading zeros.");
    // what names the case in the trace, job is the dropped bytes, and message is the refusal
    // expected in the answer, the log and the preview.
    const struct {
        const char* what;
        QByteArray job;
        QString message;
    } cases[] = {
        { "the first key of a job written key by key", "[YazarKasa]\r\nIP=\r\nTip=XRAPOR\r\n", ipText.arg("") },
        { "an empty address", Address("", "4568", "AT9") + "Tip=XRAPOR\r\n", ipText.arg("") },
        { "a malformed address", Address("127.0.0.1/x?", "4568", "AT9") + "Tip=ZRAPOR\r\n",
            ipText.arg("127.0.0.1/x?") },
        { "a port with a leading zero", Address("127.0.0.2", "04568", "AT9") + "Tip=RESTART\r\n",
            portText.arg("04568") },
        { "no port", Address("127.0.0.2", "", "AT9") + "Tip=ODETIP\r\n", portText.arg("") },
        { "no serial number", Address("127.0.0.2", "4568", "") + "Tip=İPTAL\r\nSatisNo=F1\r\n",
            QStringLiteral("The device serial number (SeriNo) is empty.") },
        { "a control character in the serial number", Address("127.0.0.2", "4568", "AT\t9") + "Tip=TOPGUNSONU\r\n",
            QStringLiteral("The device serial number \"AT\\t9\" holds a control character.") },
        // Before the sale's own checks: the amount is never looked at.
        { "a sale", Address("", "4568", "AT9") + "Tip=SATIŞ\r\n[Fis]\r\nAltToplam=1.5\r\n", ipText.arg("") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Shop per case, so the settings, the journal and the device's requests start
        // untouched each time.
        Shop shop;
        shop.Drop(c.job);

        shop.Service->Poller.RunPass();

        // The address is checked before anything is sent, so the scripted device records no
        // request at all.
        EXPECT_TRUE(shop.Device.Requests.empty()) << "not even a pairing";
        // Both the Ayar.ini bytes and the link's fields must equal what was saved, so a refused
        // address changes neither.
        EXPECT_EQ(shop.Settings(), SavedSettings);
        EXPECT_EQ(shop.Service->Link.Fields(), shop.Service->Settings.LoadDeviceFields());
        ASSERT_TRUE(QFileInfo::exists(shop.Folder.File(QStringLiteral("tavro/red/j.ini"))));
        const QByteArray answer = shop.Folder.Read(QStringLiteral("tavro/red/j.ini"));
        // The expected answer is the job as dropped, with Onay=0 in [Fis]. For the sale, Onay goes
        // after AltToplam and a blank line comes before [Fis]. For every other case a new [Fis]
        // holding only Onay=0 is appended.
        QByteArray job = c.job;
        job.replace("[Fis]\r\nAltToplam=1.5\r\n", "\r\n[Fis]\r\nAltToplam=1.5\r\nOnay=0\r\n");
        if (!job.contains("Onay=0"))
            job += "\r\n[Fis]\r\nOnay=0\r\n";
        // The answer is the BOM, then the job with Onay=0, then a [Hata] section with
        // Kaynak=Orvento, Kod=ADRES and the case's message, ending in an empty line.
        EXPECT_EQ(answer.toStdString(),
            ("\xEF\xBB\xBF" + job + "\r\n[Hata]\r\nKaynak=Orvento\r\nKod=ADRES\r\nMesaj=" + c.message.toUtf8()
                + "\r\n\r\n")
                .toStdString());
        // The operator log carries the refusal prefixed with the job's name. No "Cihaz adresi"
        // line may appear, because the saved device never changed.
        const QString line = QStringLiteral("HATA : j.ini: ") + c.message;
        EXPECT_TRUE(shop.Operator.LogLines.contains(line)) << shop.Operator.LogText().toStdString();
        EXPECT_TRUE(shop.Operator.LogLines.filter(QStringLiteral("Cihaz adresi")).isEmpty());
        // The history shows why.
        const std::vector<Journal::Entry> entries = shop.Service->Poller.JobJournal().Entries();
        // One journal entry per refused job, filed in red with the ADRES code.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].Filed.ErrorCode, QStringLiteral("ADRES"));
        EXPECT_EQ(entries[0].Folder, QStringLiteral("red"));

        // --check says the same.
        test::LinkHarness check;
        // A separate LinkHarness, so the preview shares nothing with the service, yet it must
        // refuse with exactly the line that was logged.
        const JobPreview shown = PreviewJob(check.Link, JobFile::FromBytes(c.job, QStringLiteral("j.ini")));
        EXPECT_EQ(shown.Result, JobPreview::Outcome::Refused);
        EXPECT_EQ(shown.Refusal, line);
    }
}

// With Link.Baglandi false the job is moved to red exactly as it came, with no answer appended,
// and still nothing is sent and the saved settings stay as they were.
TEST(JobAddressTest, AJobFiledAsItCameWithoutAUsableAddressLeavesTheSavedDevice)
{
    const QByteArray jobs[] = {
        "[YazarKasa]\r\nIP=\r\n", // the first take of a job written key by key
        Address("", "", "") + "Tip=SATIŞ\r\n[Fis]\r\nOnay=1\r\n",
    };
    for (const QByteArray& job : jobs) {
        SCOPED_TRACE(job.toStdString());
        Shop shop;
        shop.Service->Link.Baglandi = false;
        shop.Drop(job);

        shop.Service->Poller.RunPass();

        EXPECT_TRUE(shop.Device.Requests.empty()) << "not even a pairing";
        EXPECT_EQ(shop.Settings(), SavedSettings);
        EXPECT_EQ(shop.Folder.Read(QStringLiteral("tavro/red/j.ini")), job);
    }
}

TEST(JobAddressTest, EveryChangeOfTheSavedDeviceIsLogged)
{
    Shop shop;
    shop.Service->Link.Baglandi = true;
    const QByteArray other = Address("127.0.0.2", "4567", "AT2") + "Tip=XRAPOR\r\n";
    const QString line
        = QStringLiteral("Cihaz adresi iş dosyasından değişti: 127.0.0.1:4568 (AT1) → 127.0.0.2:4567 (AT2)");
    // One scripted reply for each of the two jobs.
    shop.Device.ThenJson(R"({"HasError":false})").ThenJson(R"({"HasError":false})");

    shop.Drop(other);
    shop.Service->Poller.RunPass();
    shop.Drop(other);
    shop.Service->Poller.RunPass();

    // Exactly two requests reach the device across the two passes.
    ASSERT_EQ(shop.Device.Requests.size(), 2u);
    EXPECT_EQ(shop.Operator.LogLines.filter(QStringLiteral("Cihaz adresi")), QStringList { line }) << "once";
    // DeviceFields are listed as serial, port, IP, and they now hold the job's address.
    EXPECT_EQ(shop.Service->Settings.LoadDeviceFields(), (DeviceFields { "AT2", "4567", "127.0.0.2" }));
}

} // namespace
} // namespace orvento
