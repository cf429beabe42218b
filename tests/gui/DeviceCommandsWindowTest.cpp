/*
 * Drives the main window's device command buttons through a window harness against a device
 * process the test starts, whose journal records the target and body of each HTTP request it
 * receives. Each test clicks as the operator would, then compares three things: the lines of the
 * status log (mDurum), the message boxes the harness recorded with their answers, and the journal.
 * Every request body opens with the transaction handle that Handle builds, and its sequence rises
 * by one per request. An unpaired window pairs first with sequence 2 and sends its command with 3;
 * setting Link().Baglandi skips pairing, so the command takes 2. Scenarios set on the process
 * delay a chosen endpoint or make it answer with a device error.
 */
#include "gui/LogView.h"
#include "gui/TAnaForm.h"
#include "platform/Clock.h"

#include "support/SimProcess.h"
#include "support/WindowHarness.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace orvento;

// The device command buttons and "Ödeme Tiplerini Yenile" as the operator uses them, against the
// stand-in.
class DeviceCommandsWindowTest : public QObject {
    Q_OBJECT

    struct Window : test::WindowHarness {
        using WindowHarness::WindowHarness;

        // Keeps only the tail of the log, so a check can ignore the blocks written before the step
        // it tests.
        QStringList LastLines(qsizetype n) const
        {
            const QStringList lines = form->mDurum->Lines();
            return lines.mid(lines.size() - n);
        }
    };

    // The handle object is left open: each caller appends a tail that closes the outer object, "}"
    // alone for pairing, a ReportData member for reports.
    static QString Handle(int sequence)
    {
        return QStringLiteral("{ \"TransactionHandle\": {   \"SerialNumber\": \"AT0000124707\",   "
                              "\"TransactionDate\": \"2026-03-05T14:07:09.042\",   "
                              "\"TransactionSequence\": %1,   \"Fingerprint\": \"KORVEN\" }")
            .arg(sequence);
    }

    // The five log lines written for each request: blank, header, blank, the body as sent, blank.
    // The header text is compared exactly.
    static QStringList RequestLines(const QString& body)
    {
        return { "", "---------------- 05.03.2026 14:07:09 İstek Gönderiliyor ----------------", "", body, "" };
    }

private slots:
    // Baglandi is left false, so one click produces a pairing block with its own header and
    // "Eşleşme" line before the report's request block.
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
        // Exactly two requests: the pairing with sequence 2, then /QueryReport with sequence 3.
        QCOMPARE(journal.size(), size_t(2));
        QCOMPARE(QString::fromStdString(journal[0].Body), pairing);
        QCOMPARE(QString::fromStdString(journal[1].Target), QStringLiteral("/QueryReport"));
        QCOMPARE(QString::fromStdString(journal[1].Body), report);
    }

    // One row per button: the tail that closes the handle, the endpoint, the log line after the
    // request, and the confirmation's action button.
    void everyButtonSendsItsOwnCommand_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("asks"); // the confirmation's action button; empty: none
        QTest::newRow("reboot") << "btnRestart"
                                << "}"
                                << "/RebootDevice"
                                << "---Cihaza Yeniden Başlatma İsteği Gönderildi---"
                                << "Yeniden Başlat";
        QTest::newRow("Z") << "btnRaporZ"
                           << ",\"ReportData\": {\"ReportType\": \"ZReport\"}}"
                           << "/QueryReport"
                           << "---ZRapor İsteği Gönderildi---"
                           << "Z Raporu Al";
        QTest::newRow("X") << "btnReportX"
                           << ",\"ReportData\": {\"ReportType\": \"XReport\"}}"
                           << "/QueryReport"
                           << "---XRapor İsteği Gönderildi---"
                           << "";
        QTest::newRow("batch") << "btnTopluGunSonu"
                               << ",\"Sale\": {\"AdditionalInfo\": {\"print\": true,\"receiptImage\": true,"
                                  "\"useSummary\": true,\"receiptWidth\": \"58mm\"}}}"
                               << "/PerformBatchEod"
                               << "---Toplu Gün Sonu İsteği Gönderildi---"
                               << "Toplu Gün Sonu Al";
        QTest::newRow("payment types") << "btnOdemeTipiOlustur"
                                       << "}"
                                       << "/PaymentMediators"
                                       << "---Ödeme Tipleri Alındı----"
                                       << "";
        // The invoice number keeps its leading and trailing blanks in the body, and this tail has
        // two spaces after its comma.
        QTest::newRow("cancel, blanks kept") << "Button1"
                                             << ",  \"Sale\": {\"InvoiceNo\": \" ORV 7 \",\"ReceiptInformation\": "
                                                "{\"ReceiptImageEnabled\": true,\"ReceiptWidth\": \"80mm\"}}}"
                                             << "/CancelSale"
                                             << "---Satış İptal  İsteği Gönderildi---"
                                             << "Satışı İptal Et";
    }

    void everyButtonSendsItsOwnCommand()
    {
        QFETCH(QString, button);
        QFETCH(QString, tail);
        QFETCH(QString, target);
        QFETCH(QString, line);
        QFETCH(QString, asks);
        test::SimProcess sim;
        Window w(sim.HttpPort());
        // Marked as connected, so no pairing precedes the command and it is the only request, with
        // sequence 2.
        w.form->Link().Baglandi = true;
        w.form->eFaturaNo->setText(" ORV 7 ");
        // Answer index 0 is the action button, which comes before "Vazgeç" in every confirmation.
        w.recorder->Answers = { 0 }; // the operator confirms

        QTest::mouseClick(w.form->findChild<QPushButton*>(button), Qt::LeftButton);

        const QString body = Handle(2) + tail;
        // The log holds the single request block followed by the button's own line and a blank.
        QCOMPARE(w.form->mDurum->Lines(), RequestLines(body) + QStringList({ line, "" }));
        // Only the buttons that change the device ask first.
        if (asks.isEmpty()) {
            QVERIFY(w.boxes.empty());
        } else {
            QCOMPARE(w.boxes.size(), size_t(1));
            QCOMPARE(w.boxes[0].answers, (QStringList { asks, "Vazgeç" }));
        }
        const auto journal = sim.Journal();
        QCOMPARE(journal.size(), size_t(1));
        QCOMPARE(QString::fromStdString(journal[0].Target), target);
        QCOMPARE(QString::fromStdString(journal[0].Body), body);
        // A cancel the device accepted is done: its number leaves the field.
        QCOMPARE(w.form->eFaturaNo->text(), button == "Button1" ? QString() : QStringLiteral(" ORV 7 "));
        // Only the payment type refresh writes odeme.ini into the harness folder.
        QCOMPARE(QFile::exists(w.dir.File("odeme.ini")), button == "btnOdemeTipiOlustur");
    }

    // Z report, batch end-of-day, reboot and cancel name what they are about to do; "Vazgeç", the
    // default (Enter and Escape), sends nothing.
    void guardedButtonsAskAndVazgecSendsNothing()
    {
        test::SimProcess sim;
        Window w(sim.HttpPort());
        w.form->Link().Baglandi = true;
        w.form->eFaturaNo->setText("ORV-7");
        // Each guarded button with the question its box text must start with; the cancel question
        // quotes the invoice number from the field.
        const struct {
            QPushButton* Button;
            QString Asks;
        } cases[] = {
            { w.form->btnRaporZ, QStringLiteral("Z raporu alınsın mı?") },
            { w.form->btnTopluGunSonu, QStringLiteral("Toplu gün sonu alınsın mı?") },
            { w.form->btnRestart, QStringLiteral("Yazarkasa yeniden başlatılsın mı?") },
            { w.form->Button1, QStringLiteral("\"ORV-7\" numaralı faturanın satışı iptal edilsin mi?") },
        };
        for (const auto& c : cases) {
            w.boxes.clear();
            QTest::mouseClick(c.Button, Qt::LeftButton); // the recording boxes answer with Escape
            QCOMPARE(w.boxes.size(), size_t(1));
            const auto& box = w.boxes[0];
            QVERIFY2(box.text.startsWith(c.Asks), qPrintable(box.text));
            // Besides the question, the box names the device's serial number and the address with
            // the process's port.
            QVERIFY(box.text.contains(QStringLiteral("AT0000124707 (127.0.0.1:%1)").arg(sim.HttpPort())));
            QCOMPARE(box.answers.size(), 2);
            QCOMPARE(box.answers[box.safe], QStringLiteral("Vazgeç"));
        }
        // None of the four refusals reached the device or wrote to the log, and the cancel refusal
        // left the invoice number in place.
        QVERIFY(sim.Journal().empty());
        QVERIFY(w.form->mDurum->Lines().isEmpty());
        QCOMPARE(w.form->eFaturaNo->text(), QStringLiteral("ORV-7"));
    }

    // During a slow exchange the operation buttons are off, and say so, from before the last log
    // entry ahead of the send; a click that arrives meanwhile does nothing afterwards, and an exit
    // waits for the operation to return.
    void clicksDuringAnExchangeDoNothing_data()
    {
        QTest::addColumn<bool>("closeBox"); // the window's close box rather than "ÇIKIŞ"
        QTest::newRow("ÇIKIŞ") << false;
        QTest::newRow("close box") << true;
    }

    void clicksDuringAnExchangeDoNothing()
    {
        QFETCH(bool, closeBox);
        test::SimProcess sim;
        // QueryReport answers only after 1.5 seconds, so the exchange is still running when the
        // other thread clicks.
        sim.SetScenario(R"({"rules":[{"endpoint":"QueryReport","action":"delay","ms":1500}]})");
        const size_t before = sim.Journal().size(); // the scenario's own request
        Window w(sim.HttpPort());
        TAnaForm& f = *w.form;
        f.SetTrayAvailable(false); // where the close box ends the program
        f.Link().Baglandi = true;
        struct {
            bool buttonsOff = false;
            QString status;
        } atBody;
        std::atomic<bool> sending = false;
        // Fires on each change to the log. The first change that leaves the report body in the log
        // records whether the operation buttons are off and what the status label says. exchange
        // makes it record once and releases the waiting thread.
        connect(f.mDurum->document(), &QTextDocument::contentsChanged, &f, [&] {
            if (f.mDurum->Lines().contains(Handle(2) + ",\"ReportData\": {\"ReportType\": \"XReport\"}}")
                && !sending.exchange(true))
                atBody = { !f.btnReportX->isEnabled() && !f.btnRaporZ->isEnabled() && !f.Button1->isEnabled()
                        && !f.btnBaglan->isEnabled(),
                    f.lblDurum->text() };
        });
        QStringList logAtExit;
        // Both the exit question and the Quitting signal capture the log at the moment of exit, so
        // the last check can tell whether the exit came after the report had returned.
        w.recorder->OnBox = [&](const test::RecordingBoxes::Box&) { logAtExit = f.mDurum->Lines(); };
        connect(&f, &TAnaForm::Quitting, &f, [&] { logAtExit = f.mDurum->Lines(); });
        // The operator clicks again, and then "ÇIKIŞ" or the close box, while the device takes its time.
        std::thread impatient([&] {
            // Waits at most 500 × 10 ms, five seconds, for the body to reach the log.
            for (int i = 0; i < 500 && !sending; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Well inside the device's 1.5 seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // Queued, so the click and the exit run on the window's thread rather than on this
            // one.
            QMetaObject::invokeMethod(f.btnReportX, &QPushButton::click, Qt::QueuedConnection);
            if (closeBox)
                QMetaObject::invokeMethod(&f, &QWidget::close, Qt::QueuedConnection);
            else
                QMetaObject::invokeMethod(f.Button7, &QPushButton::click, Qt::QueuedConnection);
        });
        // The click returns only once the report has come back, so the later clicks must come from
        // the other thread.
        QTest::mouseClick(f.btnReportX, Qt::LeftButton);
        impatient.join();

        QVERIFY(atBody.buttonsOff);
        QCOMPARE(atBody.status, QStringLiteral("Cihaz yanıtı bekleniyor…"));
        // A single report request reached the device, and 200 ms later still one: the queued
        // second click sent nothing.
        QCOMPARE(sim.Journal().size(), before + 1);
        QTest::qWait(200);
        QCOMPARE(sim.Journal().size(), before + 1);
        // After the exchange the buttons are back on and the status label is back to its idle
        // text.
        QVERIFY(f.btnReportX->isEnabled() && f.Button1->isEnabled());
        QCOMPARE(f.lblDurum->text(), QStringLiteral("Servis çalışıyor"));
        // The exit was not taken in the middle; it is asked once the report has returned.
        QVERIFY(f.mDurum->Lines().contains(QStringLiteral("Çıkış, süren işlem bitince yapılacak.")));
        // The close box asks as "ÇIKIŞ" does, once the report has returned.
        QTRY_COMPARE(w.boxes.size(), size_t(1));
        QCOMPARE(w.boxes[0].answers, (QStringList { "Çıkış", "Vazgeç" }));
        QVERIFY(logAtExit.contains(QStringLiteral("---XRapor İsteği Gönderildi---")));
    }

    // With the invoice field empty the cancel shows one plain box, logs nothing, sends nothing and
    // does not pair.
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
        QTRY_VERIFY(w.form->eFaturaNo->hasFocus()); // where the number goes
    }

    // The reboot endpoint answers with error code E9 and a message.
    void deviceErrorIsLoggedWithoutABox()
    {
        test::SimProcess sim;
        sim.SetScenario(
            R"({"rules":[{"endpoint":"RebootDevice","action":"device-error","code":"E9","message":"Kapak açık"}]})");
        Window w(sim.HttpPort());
        w.form->Link().Baglandi = true;
        w.recorder->Answers = { 0 }; // "Yeniden Başlat"
        QTest::mouseClick(w.form->btnRestart, Qt::LeftButton);

        // The device's error goes to the log as a header and a "HATA KODU" line with the code and
        // message.
        QCOMPARE(w.LastLines(4),
            (QStringList { "----------------Hata Alındı ----------------", "", "HATA KODU :E9 = Kapak açık", "" }));
        QCOMPARE(w.boxes.size(), size_t(1)); // the confirmation only
        QVERIFY(!w.boxes[0].error);
    }

    void failuresEndInTheErrorBox()
    {
        test::SimProcess sim;
        Window w(sim.HttpPort());
        w.form->Link().Baglandi = true;
        // A folder named odeme.ini makes writing the payment types file fail after the device has
        // answered.
        QVERIFY(QDir(w.dir.Path()).mkdir("odeme.ini"));
        QTest::mouseClick(w.form->btnOdemeTipiOlustur, Qt::LeftButton);
        QCOMPARE(w.boxes.size(), size_t(1));
        // The error box names the file's path in both its text and its explanation, and the
        // "Alındı" line is never logged.
        QVERIFY(w.boxes[0].error);
        QCOMPARE(w.boxes[0].text, "Unable to write to " + QDir::toNativeSeparators(w.dir.File("odeme.ini")) + ".");
        QVERIFY(!w.form->mDurum->Lines().contains("---Ödeme Tipleri Alındı----"));

        QVERIFY2(w.boxes[0].explanation.contains(QDir::toNativeSeparators(w.dir.File("odeme.ini")) + " yazılamadı."),
            qPrintable(w.boxes[0].explanation));

        // With the process stopped the Z report cannot connect. Boxes grow from 1 to 3: the Z
        // confirmation at index 1 and the error box at 2.
        sim.Stop();
        w.recorder->Answers = { 0 }; // "Z Raporu Al"
        QTest::mouseClick(w.form->btnRaporZ, Qt::LeftButton);
        QCOMPARE(w.boxes.size(), size_t(3));
        QVERIFY(w.boxes[2].error);
        const QString text = QStringLiteral("REST request failed: Execution of request terminated with unknown error.");
        QCOMPARE(w.boxes[2].text, text);
        QVERIFY2(w.boxes[2].explanation.startsWith(
                     QStringLiteral("Yazarkasaya bağlanılamadı (127.0.0.1:%1).").arg(sim.HttpPort())),
            qPrintable(w.boxes[2].explanation));
        // The body is the last entry of the request; the cause of the failure follows it, then the box's text.
        const QStringList last = w.LastLines(6);
        // Sequence 3, because the payment type request before it took 2.
        QCOMPARE(last.mid(0, 2), (QStringList { Handle(3) + ",\"ReportData\": {\"ReportType\": \"ZReport\"}}", "" }));
        QVERIFY2(
            last[2].startsWith(QStringLiteral("Neden: Failed to connect to 127.0.0.1 port %1 ").arg(sim.HttpPort())),
            qPrintable(last[2]));
        // After the cause come a blank, a "HATA KUTUSU" line repeating the box text, and a final
        // blank.
        QCOMPARE(last.mid(3), (QStringList { "", "HATA KUTUSU: " + text, "" }));
        // The operator's own request failing does not stop the automatic service.
        QVERIFY(w.form->cbxOtomatikFis->isChecked());
    }
};

QTEST_MAIN(DeviceCommandsWindowTest)
#include "DeviceCommandsWindowTest.moc"
