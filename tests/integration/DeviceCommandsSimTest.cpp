// The device commands and the payment types refresh against yazarkasa-sim, from job files: what
// reaches the stand-in, what comes back into the job files and odeme.ini, and device errors.

#include "operations/DeviceCommands.h"
#include "operations/PaymentTypes.h"

#include "device/DeviceLink.h"
#include "jobs/JobFile.h"

#include "support/LinkHarness.h"
#include "support/SharedIniBytes.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using namespace orvento;
using namespace orvento::test;

namespace {

struct Operation {
    const char* Tip;
    std::function<bool(DeviceLink&, JobFile*)> Run;
    const char* Target;
    QString SuccessLine;
};

// İPTAL needs a lambda because its sender also takes the SatisNo read from the job; XRAPOR and
// ZRAPOR share /QueryReport.
const Operation Operations[] = {
    { "İPTAL", [](DeviceLink& l, JobFile* j) { return SendCancelSale(l, j, j->ReadString("YazarKasa", "SatisNo")); },
        "/CancelSale", QStringLiteral("---Satış İptal  İsteği Gönderildi---") },
    { "XRAPOR", &SendXReport, "/QueryReport", QStringLiteral("---XRapor İsteği Gönderildi---") },
    { "ZRAPOR", &SendZReport, "/QueryReport", QStringLiteral("---ZRapor İsteği Gönderildi---") },
    { "TOPGUNSONU", &SendBatchEod, "/PerformBatchEod", QStringLiteral("---Toplu Gün Sonu İsteği Gönderildi---") },
    { "RESTART", &SendReboot, "/RebootDevice", QStringLiteral("---Cihaza Yeniden Başlatma İsteği Gönderildi---") },
    { "ODETIP", &RefreshPaymentTypes, "/PaymentMediators", QStringLiteral("---Ödeme Tipleri Alındı----") },
};

// Onay is given so a test can see the write-back flip it: 0 becomes 1 on success, 1 becomes 0 on a
// device error.
QByteArray JobText(const char* tip, int onay)
{
    return "[YazarKasa]\r\nTip=" + QByteArray(tip)
        + "\r\nSatisNo=ORV2026000000001\r\n[Fis]\r\nOnay=" + QByteArray::number(onay) + "\r\n";
}

// The job after its write-back.
QByteArray WrittenBack(const char* tip, int onay)
{
    // Begins with a UTF-8 byte order mark, and adds an empty line after each section, unlike
    // JobText.
    return "\xEF\xBB\xBF[YazarKasa]\r\nTip=" + QByteArray(tip)
        + "\r\nSatisNo=ORV2026000000001\r\n\r\n[Fis]\r\nOnay=" + QByteArray::number(onay) + "\r\n\r\n";
}

class DeviceCommandsSimTest : public ::testing::Test {
protected:
    void SetUp() override { Harness.PointAt(Sim.HttpPort()); }
    void TearDown() override
    {
        if (HasFailure())
            std::cout << "yazarkasa-sim journal:\n" << Sim.JournalText() << std::endl;
    }

    // The log from the last request banner on: the body line and the outcome lines.
    QStringList LastExchange() const
    {
        const QStringList& lines = Harness.Operator.LogLines;
        // The banner text carries a fixed time, so it is found only while the harness reports that
        // time; lastIndexOf takes the newest exchange.
        const qsizetype banner = lines.lastIndexOf(
            QStringLiteral("---------------- 05.03.2026 14:07:09 İstek Gönderiliyor ----------------"));
        // No banner gives an empty list; otherwise the banner and the line after it are skipped.
        return banner < 0 ? QStringList() : lines.mid(banner + 2);
    }

    SimProcess Sim;
    LinkHarness Harness;
};

TEST_F(DeviceCommandsSimTest, EveryJobTheStandInAcceptsIsConfirmed)
{
    for (const auto& op : Operations) {
        SCOPED_TRACE(op.Tip);
        const QString name = QString::fromUtf8(op.Tip) + ".ini";
        JobFile job = JobFile::Open(Harness.Folder.Write(name, JobText(op.Tip, 0)));
        // The first job pairs before its own request.
        const size_t expected = Sim.Journal().size() + (Harness.Link.Baglandi ? 1 : 2);

        // false here means the device accepted the command.
        EXPECT_FALSE(op.Run(Harness.Link, &job));

        const auto journal = Sim.Journal();
        // Only the loop's first job finds the link unpaired, so it adds a /Pairing entry before
        // its own.
        ASSERT_EQ(journal.size(), expected);
        EXPECT_EQ(journal.back().Target, op.Target);
        const QString body = QString::fromStdString(journal.back().Body);
        EXPECT_EQ(LastExchange(), (QStringList { body, QString(), op.SuccessLine, QString() }));
        // The stand-in numbers its Z reports from 1.
        const QByteArray result = QByteArray(op.Tip) == "ZRAPOR" ? "[Sonuc]\r\nZNo=1\r\n\r\n" : "";
        // Only ZRAPOR gets a [Sonuc] section; the other commands write back just Onay=1.
        EXPECT_EQ(Harness.Folder.Read(name), WrittenBack(op.Tip, 1) + result);
    }
    // Every request took the next number.
    EXPECT_TRUE(Harness.Link.Baglandi);
    const auto journal = Sim.Journal();
    // One pairing plus one request for each of the six operations.
    ASSERT_EQ(journal.size(), 7u);
    EXPECT_EQ(journal[0].Target, "/Pairing");
    // Entry 1 is the first operation, İPTAL, whose invoice number comes from the job's SatisNo.
    EXPECT_NE(journal[1].Body.find(R"("InvoiceNo": "ORV2026000000001",)"), std::string::npos) << journal[1].Body;
    EXPECT_NE(journal[6].Body.find(R"("TransactionSequence": 8,)"), std::string::npos) << journal[6].Body;
    EXPECT_EQ(Harness.Folder.Read("odeme.ini"),
        SharedIniBytes("[ODEMELER]\r\n"
                       "OdemeTipi_0=[ 1 ]  => [ NAKİT ]\r\n"
                       "OdemeTipi_1=[ 2 ]  => [ KREDİ KARTI ]\r\n"
                       "OdemeTipi_2=[ 3 ]  => [ YEMEK KARTI ]\r\n"
                       "OdemeTipi_3=[ 4 ]  => [ HAVALE/EFT ]\r\n"
                       "OdemeTipi_4=[ 5 ]  => [ AÇIK HESAP ]\r\n"));
}

TEST_F(DeviceCommandsSimTest, DeviceErrorsAreLoggedAndLeaveOnayZero)
{
    // Marked as paired, so each operation's request is the only one it sends.
    Harness.Link.Baglandi = true;
    for (const auto& op : Operations) {
        SCOPED_TRACE(op.Tip);
        // The "*" endpoint makes every command fail with code 17; the scenario is set again for
        // each operation.
        Sim.SetScenario(R"({"rules":[{"endpoint":"*","action":"device-error","code":17,"message":"Kağıt bitti"}]})");
        const QString name = QString::fromUtf8(op.Tip) + ".ini";
        JobFile job = JobFile::Open(Harness.Folder.Write(name, JobText(op.Tip, 1)));

        EXPECT_TRUE(op.Run(Harness.Link, &job));

        EXPECT_EQ(Sim.Journal().back().Target, op.Target);
        // mid(2) skips the body line and its blank line, leaving the error block.
        EXPECT_EQ(LastExchange().mid(2),
            (QStringList { QStringLiteral("----------------Hata Alındı ----------------"), QString(),
                QStringLiteral("HATA KODU :17 = Kağıt bitti"), QString() }));
        // The error is written back as a [Hata] section naming the device as its source, and Onay
        // drops from 1 to 0.
        EXPECT_EQ(Harness.Folder.Read(name),
            WrittenBack(op.Tip, 0) + "[Hata]\r\nKaynak=Cihaz\r\nKod=17\r\nMesaj=Kağıt bitti\r\n\r\n");
    }
    // A failed payment-types refresh must not create odeme.ini.
    EXPECT_FALSE(QFile::exists(Harness.Folder.File("odeme.ini")));
}

// A cancel job without SatisNo sends an empty invoice number, and the device refuses it.
TEST_F(DeviceCommandsSimTest, ACancelWithoutInvoiceNumberIsTheDevicesToRefuse)
{
    Harness.Link.Baglandi = true;
    // No SatisNo and no [Fis] section in this job.
    JobFile job = JobFile::Open(Harness.Folder.Write("iptal.ini", "[YazarKasa]\r\nTip=İPTAL\r\n"));

    EXPECT_TRUE(SendCancelSale(Harness.Link, &job, job.ReadString("YazarKasa", "SatisNo")));

    EXPECT_NE(Sim.Journal().back().Body.find(R"("Sale": {"InvoiceNo": "",)"), std::string::npos);
    // The fifth logged line after the banner's skip is the device's refusal.
    EXPECT_EQ(
        LastExchange().mid(4, 1), QStringList { QStringLiteral("HATA KODU :4 = İptal edilecek belge numarası eksik") });
    // The write-back adds a [Fis] section with Onay=0 even though the job had none.
    EXPECT_EQ(Harness.Folder.Read("iptal.ini"),
        "\xEF\xBB\xBF[YazarKasa]\r\nTip=İPTAL\r\n\r\n[Fis]\r\nOnay=0\r\n\r\n"
        "[Hata]\r\nKaynak=Cihaz\r\nKod=4\r\nMesaj=İptal edilecek belge numarası eksik\r\n\r\n");
}

TEST_F(DeviceCommandsSimTest, AReplyThatIsNoJsonObjectLeavesTheJobAndOdemeIniAlone)
{
    Harness.Link.Baglandi = true;
    for (const auto& op : Operations) {
        SCOPED_TRACE(op.Tip);
        Sim.SetScenario(R"({"rules":[{"endpoint":"*","action":"not-json","body":"<html>oops</html>"}]})");
        const QString name = QString::fromUtf8(op.Tip) + ".ini";
        JobFile job = JobFile::Open(Harness.Folder.Write(name, JobText(op.Tip, 0)));

        // A reply that is not a JSON object throws, and the message quotes the body as received.
        EXPECT_EQ(ThrownMessage([&] { op.Run(Harness.Link, &job); }),
            QStringLiteral(R"(The device's reply is not a JSON object: "<html>oops</html>")"));

        EXPECT_EQ(LastExchange().size(), 2) << "the body and its blank line, no outcome";
        // Unchanged to the byte: no byte order mark and no Onay change, so nothing was written
        // back.
        EXPECT_EQ(Harness.Folder.Read(name), JobText(op.Tip, 0));
    }
    EXPECT_FALSE(QFile::exists(Harness.Folder.File("odeme.ini")));
}

} // namespace
