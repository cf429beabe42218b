#include "gui/LogView.h"
#include "gui/TAnaForm.h"
#include "platform/Clock.h"

#include "support/SimProcess.h"
#include "support/WindowHarness.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace orvento;

// The device command buttons and "Ödeme Tiplerini Yenile" as the operator uses them, against the
// stand-in.
class DeviceCommandsWindowTest : public QObject {
    Q_OBJECT

    struct Window : test::WindowHarness {
        using WindowHarness::WindowHarness;

        QStringList LastLines(qsizetype n) const
        {
            const QStringList lines = form->mDurum->Lines();
            return lines.mid(lines.size() - n);
        }
    };

    static QString Handle(int sequence)
    {
        return QStringLiteral("{ \"TransactionHandle\": {   \"SerialNumber\": \"AT0000124707\",   "
                              "\"TransactionDate\": \"2026-03-05T14:07:09.042\",   "
                              "\"TransactionSequence\": %1,   \"Fingerprint\": \"KORVEN\" }")
            .arg(sequence);
    }

    static QStringList RequestLines(const QString& body)
    {
        return { "", "---------------- 05.03.2026 14:07:09 İstek Gönderiliyor ----------------", "", body, "" };
    }

private slots:
    void xReportWhileUnpairedPairsFirst()
    {
        test::SimProcess sim;
        Window w(sim.HttpPort());
        QTest::mouseClick(w.form->btnReportX, Qt::LeftButton);

        const QString pairing = Handle(2) + "}";
        const QString report = Handle(3) + ",\"ReportData\": {\"ReportType\": \"XReport\"}}";
        QStringList expected { "", "---------------- 05.03.2026 14:07:09 ----------------", "", "",
            "----------------Eşleşme Json Gönderildi ----------------", "" };
        expected << RequestLines(pairing) << "PAVO :AT0000124707 Cihazla Eşleşildi"
                 << "" << RequestLines(report) << "---XRapor İsteği Gönderildi---"
                 << "";
        QCOMPARE(w.form->mDurum->Lines(), expected);
        QVERIFY(w.boxes.empty());
        const auto journal = sim.Journal();
        QCOMPARE(journal.size(), size_t(2));
        QCOMPARE(QString::fromStdString(journal[0].Body), pairing);
        QCOMPARE(QString::fromStdString(journal[1].Target), QStringLiteral("/QueryReport"));
        QCOMPARE(QString::fromStdString(journal[1].Body), report);
    }

    void everyButtonSendsItsOwnCommand_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("line");
        QTest::newRow("reboot") << "btnRestart"
                                << "}"
                                << "/RebootDevice"
                                << "---Cihaza Yeniden Başlatma İsteği Gönderildi---";
        QTest::newRow("Z") << "btnRaporZ"
                           << ",\"ReportData\": {\"ReportType\": \"ZReport\"}}"
                           << "/QueryReport"
                           << "---ZRapor İsteği Gönderildi---";
        QTest::newRow("X") << "btnReportX"
                           << ",\"ReportData\": {\"ReportType\": \"XReport\"}}"
                           << "/QueryReport"
                           << "---XRapor İsteği Gönderildi---";
        QTest::newRow("batch") << "btnTopluGunSonu"
                               << ",\"Sale\": {\"AdditionalInfo\": {\"print\": true,\"receiptImage\": true,"
                                  "\"useSummary\": true,\"receiptWidth\": \"58mm\"}}}"
                               << "/PerformBatchEod"
                               << "---Toplu Gün Sonu İsteği Gönderildi---";
        QTest::newRow("payment types") << "btnOdemeTipiOlustur"
                                       << "}"
                                       << "/PaymentMediators"
                                       << "---Ödeme Tipleri Alındı----";
        QTest::newRow("cancel, blanks kept") << "Button1"
                                             << ",  \"Sale\": {\"InvoiceNo\": \" ORV 7 \",\"ReceiptInformation\": "
                                                "{\"ReceiptImageEnabled\": true,\"ReceiptWidth\": \"80mm\"}}}"
                                             << "/CancelSale"
                                             << "---Satış İptal  İsteği Gönderildi---";
    }

    void everyButtonSendsItsOwnCommand()
    {
        QFETCH(QString, button);
        QFETCH(QString, tail);
        QFETCH(QString, target);
        QFETCH(QString, line);
        test::SimProcess sim;
        Window w(sim.HttpPort());
        w.form->Link().Baglandi = true;
        w.form->eFaturaNo->setText(" ORV 7 ");

        QTest::mouseClick(w.form->findChild<QPushButton*>(button), Qt::LeftButton);

        const QString body = Handle(2) + tail;
        QCOMPARE(w.form->mDurum->Lines(), RequestLines(body) + QStringList({ line, "" }));
        QVERIFY(w.boxes.empty());
        const auto journal = sim.Journal();
        QCOMPARE(journal.size(), size_t(1));
        QCOMPARE(QString::fromStdString(journal[0].Target), target);
        QCOMPARE(QString::fromStdString(journal[0].Body), body);
        QCOMPARE(w.form->eFaturaNo->text(), QStringLiteral(" ORV 7 "));
        QCOMPARE(QFile::exists(w.dir.File("odeme.ini")), button == "btnOdemeTipiOlustur");
    }

    void cancelWithoutInvoiceNumberOnlyAsksForOne()
    {
        test::SimProcess sim;
        Window w(sim.HttpPort());
        QTest::mouseClick(w.form->Button1, Qt::LeftButton);

        QCOMPARE(w.boxes.size(), size_t(1));
        QVERIFY(!w.boxes[0].error);
        QCOMPARE(w.boxes[0].caption, QStringLiteral("Orvento Connection vs.1.02.01"));
        QCOMPARE(w.boxes[0].text, QStringLiteral("Fatura Numarası Girmelisiniz"));
        QVERIFY(w.form->mDurum->Lines().isEmpty());
        QVERIFY(sim.Journal().empty());
        QVERIFY(!w.form->Link().Baglandi);
    }

    void deviceErrorIsLoggedWithoutABox()
    {
        test::SimProcess sim;
        sim.SetScenario(
            R"({"rules":[{"endpoint":"RebootDevice","action":"device-error","code":"E9","message":"Kapak açık"}]})");
        Window w(sim.HttpPort());
        w.form->Link().Baglandi = true;
        QTest::mouseClick(w.form->btnRestart, Qt::LeftButton);

        QCOMPARE(w.LastLines(4),
            (QStringList { "----------------Hata Alındı ----------------", "", "HATA KODU :E9 = Kapak açık", "" }));
        QVERIFY(w.boxes.empty());
    }

    void failuresEndInTheErrorBox()
    {
        test::SimProcess sim;
        Window w(sim.HttpPort());
        w.form->Link().Baglandi = true;
        QVERIFY(QDir(w.dir.Path()).mkdir("odeme.ini"));
        QTest::mouseClick(w.form->btnOdemeTipiOlustur, Qt::LeftButton);
        QCOMPARE(w.boxes.size(), size_t(1));
        QVERIFY(w.boxes[0].error);
        QCOMPARE(w.boxes[0].text, "Unable to write to " + QDir::toNativeSeparators(w.dir.File("odeme.ini")) + ".");
        QVERIFY(!w.form->mDurum->Lines().contains("---Ödeme Tipleri Alındı----"));

        sim.Stop();
        QTest::mouseClick(w.form->btnRaporZ, Qt::LeftButton);
        QCOMPARE(w.boxes.size(), size_t(2));
        QVERIFY(w.boxes[1].error);
        QCOMPARE(w.boxes[1].text,
            QStringLiteral("REST request failed: Execution of request terminated with unknown error."));
        // The body is the last entry of the request; the cause of the failure follows it, before the box.
        const QStringList last = w.LastLines(4);
        QCOMPARE(last.mid(0, 2), (QStringList { Handle(3) + ",\"ReportData\": {\"ReportType\": \"ZReport\"}}", "" }));
        QVERIFY2(
            last[2].startsWith(QStringLiteral("Neden: Failed to connect to 127.0.0.1 port %1 ").arg(sim.HttpPort())),
            qPrintable(last[2]));
        QCOMPARE(last[3], QString());
    }
};

QTEST_MAIN(DeviceCommandsWindowTest)
#include "DeviceCommandsWindowTest.moc"
