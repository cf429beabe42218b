/*
 * Drives the form's pairing button against a simulated device process and checks what reaches the
 * log view, the day's log file, the device and the message boxes. Each test starts a SimProcess
 * and opens a WindowHarness on its HTTP port. It then clicks btnBaglan and compares mDurum's
 * lines, Link().Baglandi, the recorded boxes and the requests in sim.Journal(). The cases are a
 * pairing followed by a second click, a device error, a port nobody answers on, and a settings
 * file that cannot be written.
 */
#include "gui/LogView.h"
#include "gui/TAnaForm.h"
#include "platform/Clock.h"

#include "support/SimProcess.h"
#include "support/WindowHarness.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace orvento;

// Pairing as the operator does it: the "Bağlan" button of the window, against the stand-in.
class PairingWindowTest : public QObject {
    Q_OBJECT

    using Window = test::WindowHarness;

    // Six lines the view gets at every click, before any request. The second click in
    // pairsOnceThenSendsNothing adds exactly these and nothing more.
    static QStringList PairingBanner()
    {
        return { "", "---------------- 05.03.2026 14:07:09 ----------------", "", "",
            "----------------Eşleşme Json Gönderildi ----------------", "" };
    }

private slots:
    void pairsOnceThenSendsNothing()
    {
        test::SimProcess sim;
        Window w(sim.HttpPort());
        QTest::mouseClick(w.form->btnBaglan, Qt::LeftButton);

        // The body must match both the view line and the journal entry character for character, so
        // any change in its spacing breaks both comparisons.
        const QString body = QStringLiteral("{ \"TransactionHandle\": {   \"SerialNumber\": \"AT0000124707\",   "
                                            "\"TransactionDate\": \"2026-03-05T14:07:09.042\",   "
                                            "\"TransactionSequence\": 2,   \"Fingerprint\": \"KORVEN\" }}");
        // Expected view after one successful click: the banner, the request banner, the body, and
        // a last line naming the serial number from the device's answer.
        QStringList expected = PairingBanner();
        expected << ""
                 << "---------------- 05.03.2026 14:07:09 İstek Gönderiliyor ----------------"
                 << "" << body << ""
                 << "PAVO :AT0000124707 Cihazla Eşleşildi"
                 << "";
        // Every expected line carries the same time, so the comparison depends on the clock the
        // harness gives the form.
        QCOMPARE(w.form->mDurum->Lines(), expected);
        QVERIFY(w.form->Link().Baglandi);
        QVERIFY(w.boxes.empty());
        QCOMPARE(sim.Journal().size(), size_t(1));
        QCOMPARE(QString::fromStdString(sim.Journal()[0].Body), body);

        // Link().Baglandi is now true, so this click only logs the banner again. The journal
        // staying at one entry shows no request went out.
        QTest::mouseClick(w.form->btnBaglan, Qt::LeftButton);
        QCOMPARE(w.form->mDurum->Lines(), expected + PairingBanner());
        QCOMPARE(sim.Journal().size(), size_t(1));
    }

    void theDaysLogFileHoldsWhatTheViewShows()
    {
        test::SimProcess sim;
        Window w(sim.HttpPort());
        QTest::mouseClick(w.form->btnBaglan, Qt::LeftButton);
        const QStringList shown = w.form->mDurum->Lines();
        QVERIFY(shown.size() > 10);

        // The file opens with a header naming the device's address and serial, so %1 is filled
        // with the sim's port. An empty entry follows the header.
        QByteArray expected = QStringLiteral("14:07:09.042\t=== Orvento Connection vs.1.02.01 başladı; cihaz "
                                             "127.0.0.1:%1 AT0000124707 ===\r\n14:07:09.042\t\r\n")
                                  .arg(sim.HttpPort())
                                  .toUtf8();
        // Each view line goes to the file as the time, a tab, the line's UTF-8 bytes and CRLF.
        for (const QString& line : shown)
            expected += "14:07:09.042\t" + line.toUtf8() + "\r\n";
        // Besides, the file alone keeps the device's answer, as one line where it arrived.
        w.bridge->LogFile.Flush();
        QByteArray file = w.dir.Read("log/2026-03-05.log");
        // The answer line exists only in the file. It is found, checked for "HasError", then cut
        // out through its CRLF (+2), so the rest must equal the view byte for byte.
        const qsizetype answer = file.indexOf("14:07:09.042\tCevap (200): {");
        QVERIFY(answer > 0);
        const qsizetype end = file.indexOf("\r\n", answer) + 2;
        QVERIFY(file.mid(answer, end - answer).contains("\"HasError\""));
        file.remove(answer, end - answer);
        QCOMPARE(file, expected);
    }

    void deviceErrorLeavesTheWindowUnpaired()
    {
        test::SimProcess sim;
        // The scenario makes the Pairing endpoint answer with device error code 5 and message
        // "Hata". The view ends with the error heading and that code, and no box is shown.
        sim.SetScenario(R"({"rules":[{"endpoint":"Pairing","action":"device-error","code":"5","message":"Hata"}]})");
        Window w(sim.HttpPort());
        QTest::mouseClick(w.form->btnBaglan, Qt::LeftButton);
        const QStringList lines = w.form->mDurum->Lines();
        QCOMPARE(lines.mid(lines.size() - 4),
            (QStringList { "----------------Eşleşmede Hata Alındı ----------------", "", "HATA KODU :5 = Hata", "" }));
        QVERIFY(!w.form->Link().Baglandi);
        QVERIFY(w.boxes.empty());
    }

    void unreachableDeviceEndsInTheErrorBox()
    {
        // A stand-in that has stopped leaves a loopback port that nobody answers on.
        uint16_t port;
        {
            // The sim is destroyed at the closing brace, which keeps the port number but leaves
            // nothing listening on it.
            test::SimProcess sim;
            port = sim.HttpPort();
        }
        Window w(port);
        QTest::mouseClick(w.form->btnBaglan, Qt::LeftButton);
        // Exactly one error box, with the window caption and the REST failure text. The form stays
        // visible and unpaired.
        QCOMPARE(w.boxes.size(), size_t(1));
        QVERIFY(w.boxes[0].error);
        QCOMPARE(w.boxes[0].caption, QStringLiteral("Orvento Connection vs.1.02.01"));
        QCOMPARE(w.boxes[0].text,
            QStringLiteral("REST request failed: Execution of request terminated with unknown error."));
        QVERIFY(!w.form->Link().Baglandi);
        QVERIFY(w.form->isVisible());
        QVERIFY2(w.form->mDurum->Lines().contains(
                     "---------------- 05.03.2026 14:07:09 İstek Gönderiliyor ----------------"),
            "the request banner is logged before the failure");
    }

    void failedSettingsWriteReachesTheOperator()
    {
        test::SimProcess sim;
        Window w(sim.HttpPort());
        // Ayar.ini is replaced by a directory of the same name, so writing the settings fails.
        QFile::remove(w.dir.File("Ayar.ini"));
        QVERIFY(QDir(w.dir.Path()).mkdir("Ayar.ini"));
        QTest::mouseClick(w.form->btnBaglan, Qt::LeftButton);
        QCOMPARE(w.boxes.size(), size_t(1));
        // The failure reaches the operator as one box with the native path. The empty journal
        // shows the settings are written before any request is sent.
        QCOMPARE(w.boxes[0].text, "Unable to write to " + QDir::toNativeSeparators(w.dir.File("Ayar.ini")) + ".");
        QVERIFY(sim.Journal().empty());
    }
};

// QTEST_MAIN supplies main() and runs every private slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(PairingWindowTest)
#include "PairingWindowTest.moc"
