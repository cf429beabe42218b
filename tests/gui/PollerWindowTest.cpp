/*
 * Tests how TAnaForm's tmrOtoTimer tick runs the automatic receipt service over job files dropped
 * into the tavro folder. Each test uses a RecordingWindow whose operations object records every
 * job it is given and runs a During hook while the job is out. Its recorder captures each message
 * box and answers it. Tests drop INI jobs, call tmrOtoTimer directly, then check the calls, the
 * filed jobs, the boxes, lblDurum, State(), the check box, the timer and visibility. Cases cover
 * the device fields during sends, a held unanswered job, an error stop and restart through the
 * check box, a tick inside a pass, and a first tick with the box unchecked.
 */
#include "gui/LogView.h"
#include "gui/TAnaForm.h"

#include "inbox/Journal.h"
#include "support/NoQuietPeriod.h"
#include "support/RecordingWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace orvento;

// The automatic receipt service as the window drives it: its timer, its check box, the device
// fields it shows and what it does after an error.
class PollerWindowTest : public QObject {
    Q_OBJECT

    struct Window : test::RecordingWindow {
        Window()
            : RecordingWindow(test::NoQuietPeriod)
        {
        }

        // Writes a job with a YazarKasa section holding IP, Port, SeriNo and Tip=XRAPOR, each line
        // ending in CRLF. `more` is appended after it, to add sections such as [Fis] or [Test].
        void Drop(const QString& name, const QByteArray& ip, const QByteArray& port, const QByteArray& serial,
            const QByteArray& more = {}) const
        {
            dir.Write("tavro/" + name,
                "[YazarKasa]\r\nIP=" + ip + "\r\nPort=" + port + "\r\nSeriNo=" + serial + "\r\nTip=XRAPOR\r\n" + more);
        }
        void ClickCheckBox() const
        {
            // Clicks near the left edge at mid-height instead of the widget centre that QTest uses
            // by default.
            QTest::mouseClick(form->cbxOtomatikFis, Qt::LeftButton, {}, QPoint(8, form->cbxOtomatikFis->height() / 2));
        }
        QStringList Shown() const
        {
            // Order is serial, port, IP, matching the lists a and b below.
            return { form->eATKodu->text(), form->cbPort->currentText(), form->eIpAdres->text() };
        }
    };

private slots:
    void fieldsShowEachJobsDeviceWhileItIsSent()
    {
        Window w;
        w.Drop("a.ini", "127.0.0.1", "4568", "AT1");
        w.Drop("b.ini", "127.0.0.2", "4567", "AT2");
        QList<QStringList> shownDuringSend;
        // During runs while each job is at the device, so it records which device the fields
        // showed at that moment.
        w.operations->During = [&](JobFile*) { shownDuringSend.append(w.Shown()); };

        w.form->tmrOtoTimer();

        QCOMPARE(w.operations->Calls.size(), 2);
        QCOMPARE(shownDuringSend.size(), 2);
        const QStringList a { "AT1", "4568", "127.0.0.1" };
        const QStringList b { "AT2", "4567", "127.0.0.2" };
        // The order of the two files is not fixed, so it is read from the first recorded call.
        const bool aFirst = w.operations->Calls[0].endsWith("a.ini");
        QCOMPARE(shownDuringSend[0], aFirst ? a : b);
        QCOMPARE(shownDuringSend[1], aFirst ? b : a);
        // After the pass, the fields keep showing the last job's device.
        QCOMPARE(w.Shown(), aFirst ? b : a);
        QVERIFY(w.Filed("a.ini") && w.Filed("b.ini"));
        QVERIFY(w.boxes.empty());
        // A clean pass keeps the timer running and the window hidden.
        QVERIFY(w.form->tmrOto->isActive());
        QVERIFY(!w.form->isVisible());
    }

    void aHeldJobStopsTheServiceWithoutAnErrorBox()
    {
        Window w;
        w.Drop("a.ini", "127.0.0.1", "4568", "AT1");
        w.Drop("b.ini", "127.0.0.1", "4568", "AT1", "[Fis]\r\nOnay=0\r\n");
        // Both jobs went out on an earlier run, and no answer came back.
        Journal journal(w.dir.File(QString::fromLatin1(Journal::FileName)), w.bridge->Link.GetClock());
        for (const QString name : { "a.ini", "b.ini" })
            journal.RecordSending(JobIdentity::Of(name, w.dir.Read("tavro/" + name)), "XRAPOR", "QueryReport", "{}");
        QString statusDuringQuestion;
        TAnaForm::ServiceState stateDuringQuestion {};
        // Captures the status line and state while the question is open, before the box returns.
        w.recorder->OnBox = [&](const test::RecordingBoxes::Box&) {
            statusDuringQuestion = w.form->lblDurum->text();
            stateDuringQuestion = w.form->State();
        };

        w.form->tmrOtoTimer(); // the recording boxes answer with Escape: held

        QCOMPARE(int(w.boxes.size()), 1);
        QVERIFY(!w.boxes[0].error);
        // The safe answer, the one Escape gives, is "Beklet". Held means no job is sent, the timer
        // stops, the window is shown and both files stay.
        QCOMPARE(w.boxes[0].answers[w.boxes[0].safe], QStringLiteral("Beklet"));
        QVERIFY(w.operations->Calls.isEmpty());
        QVERIFY(!w.form->tmrOto->isActive());
        QVERIFY2(w.form->isVisible(), "the operator is in front of the window");
        QVERIFY(QFileInfo::exists(w.dir.File("tavro/a.ini")) && QFileInfo::exists(w.dir.File("tavro/b.ini")));

        // Which job is asked about depends on file order, so it is read from the start of the box
        // text.
        const QString asked = w.boxes[0].text.startsWith(QStringLiteral("\"a.ini\"")) ? "a.ini" : "b.ini";
        QCOMPARE(statusDuringQuestion, "Operatör kararı bekleniyor: " + asked);
        QCOMPARE(stateDuringQuestion, TAnaForm::ServiceState::WaitingForOperator);
        // Held is stopped: the box says so, and so do the status line and the log.
        QVERIFY(!w.form->cbxOtomatikFis->isChecked());
        // The status line ends with the count of waiting jobs, here both.
        QCOMPARE(w.form->lblDurum->text(), "Servis durdu: \"" + asked + "\" bekletildi · 2 iş bekliyor");
        QCOMPARE(w.form->State(), TAnaForm::ServiceState::Stopped);
        QVERIFY(w.form->mDurum->Lines().contains("Otomatik fiş servisi durdu: \"" + asked + "\" bekletildi"));
    }

    void anErrorUnchecksTheServiceAndSaysWhyUntilTheOperatorChecksItAgain()
    {
        Window w;
        // The [Test] section's Throw value reappears as the error box text, with a final full stop
        // added.
        w.Drop("a.ini", "127.0.0.1", "4568", "AT1",
            "[Test]\r\nThrow=REST request failed: Execution of request terminated with unknown error\r\n");
        struct {
            bool checked = true;
            QString status;
            QStringList log;
        } atBox;
        // A snapshot taken at box time proves the service was already shown as stopped before the
        // box appeared.
        w.recorder->OnBox = [&](const test::RecordingBoxes::Box&) {
            atBox = { w.form->cbxOtomatikFis->isChecked(), w.form->lblDurum->text(), w.form->mDurum->Lines() };
        };

        w.form->tmrOtoTimer();

        QCOMPARE(int(w.boxes.size()), 1);
        QVERIFY(w.boxes[0].error);
        QCOMPARE(w.boxes[0].caption, QStringLiteral("Orvento Connection vs.1.02.01"));
        const QString text = QStringLiteral("REST request failed: Execution of request terminated with unknown error.");
        QCOMPARE(w.boxes[0].text, text);
        // The second paragraph names the device and what to check, and where the service stopped.
        QVERIFY2(w.boxes[0].explanation.startsWith(QStringLiteral(
                     "Yazarkasaya bağlanılamadı (127.0.0.1:4568). Cihaz açık mı, ağ kablosu takılı mı, IP adresi "
                     "doğru mu?")),
            qPrintable(w.boxes[0].explanation));
        QVERIFY(w.boxes[0].explanation.contains(QStringLiteral("Otomatik fiş servisi \"a.ini\" dosyasında durdu")));
        // Stopped, and shown so, before the box: in the check box, the status line and the log.
        QVERIFY(!atBox.checked);
        // One job is waiting, since a.ini stays in tavro after the failure.
        QCOMPARE(atBox.status, QStringLiteral("Servis durdu: yazarkasaya bağlanılamadı · 1 iş bekliyor"));
        const QStringList said { "HATA KUTUSU: " + text, "", "Otomatik fiş servisi durdu: yazarkasaya bağlanılamadı",
            "" };
        // The last four view lines at box time: the box text logged, then the stop reason.
        QCOMPARE(atBox.log.mid(atBox.log.size() - 4), said);
        QCOMPARE(w.form->State(), TAnaForm::ServiceState::Stopped);
        // The day's file holds the lines as the view shows them.
        QByteArray day;
        w.bridge->LogFile.Flush();
        // Every file in the log folder is read, because the day file's name comes from the clock.
        for (const QString& name : QDir(w.bridge->LogFile.Folder()).entryList(QDir::Files))
            day += w.dir.Read("log/" + name);
        for (const QString& line : said)
            if (!line.isEmpty())
                QVERIFY2(day.contains("\t" + line.toUtf8() + "\r\n"), qPrintable(line));

        QVERIFY(!w.form->tmrOto->isActive());
        QVERIFY2(w.form->isVisible(), "a first pass that failed does not hide the window");
        // IlkAcilis stays true after a failed first pass. It only turns false after the successful
        // pass further down.
        QVERIFY(w.form->IlkAcilis);
        QVERIFY(QFileInfo::exists(w.dir.File("tavro/a.ini")));
        // During 1.3 s with the box unchecked, no tick retries, so Calls stays at one.
        QTest::qWait(1300);
        QCOMPARE(w.operations->Calls.size(), 1);
        // The count of waiting jobs stays current while the service is off.
        w.Drop("b.ini", "127.0.0.1", "4568", "AT1");
        // The waiting count updates to 2 within 5 s while the service is off.
        QTRY_COMPARE_WITH_TIMEOUT(
            w.form->lblDurum->text(), QStringLiteral("Servis durdu: yazarkasaya bağlanılamadı · 2 iş bekliyor"), 5000);

        // Checked again: the next tick takes the file afresh.
        w.dir.Write("tavro/a.ini", "[YazarKasa]\r\nIP=127.0.0.1\r\nPort=4568\r\nSeriNo=AT1\r\nTip=XRAPOR\r\n");
        w.ClickCheckBox();
        QVERIFY(w.form->cbxOtomatikFis->isChecked());
        QVERIFY(w.form->tmrOto->isActive());
        QCOMPARE(w.form->mDurum->Lines().mid(w.form->mDurum->Lines().size() - 2),
            (QStringList { "Otomatik fiş servisi yeniden başlatıldı.", "" }));
        QTRY_VERIFY_WITH_TIMEOUT(w.Filed("a.ini") && w.Filed("b.ini"), 5000);
        // Three calls in all: the failed a.ini, then a.ini and b.ini.
        QCOMPARE(w.operations->Calls.size(), 3);
        QCOMPARE(int(w.boxes.size()), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!w.form->isVisible(), 5000);
        QVERIFY(!w.form->IlkAcilis);
        // Matches an HH:MM time and either job name, since either file can be the last one sent.
        const QRegularExpression running(
            QStringLiteral("^Servis çalışıyor · son iş \\d\\d:\\d\\d [ab]\\.ini \\(tamam\\)$"));
        QVERIFY2(running.match(w.form->lblDurum->text()).hasMatch(), qPrintable(w.form->lblDurum->text()));
        QCOMPARE(w.form->State(), TAnaForm::ServiceState::Running);
    }

    void aTickDuringAPassDoesNothing()
    {
        Window w;
        w.Drop("a.ini", "127.0.0.1", "4568", "AT1");
        w.Drop("b.ini", "127.0.0.1", "4568", "AT1");
        // The counter lets only the first job's During hook act, so the nested clicks and tick
        // happen once.
        int nested = 0;
        w.operations->During = [&](JobFile*) {
            // The operator switches the service off and on while a job is at the device.
            if (nested++ == 0) {
                w.ClickCheckBox();
                w.ClickCheckBox();
                w.form->tmrOtoTimer();
            }
        };
        w.form->tmrOtoTimer();
        // Two calls and an active timer: neither the off-and-on toggle nor the tick inside the
        // pass started a second pass.
        QCOMPARE(w.operations->Calls.size(), 2);
        QVERIFY(w.form->tmrOto->isActive());
    }

    void withTheBoxUncheckedTheFirstTickOnlyHidesTheWindow()
    {
        Window w;
        w.Drop("a.ini", "127.0.0.1", "4568", "AT1");
        // Unchecked before any tick. The first tick then only hides the window: no job is sent,
        // the timer stays stopped and the file remains.
        w.ClickCheckBox();
        QVERIFY(!w.form->cbxOtomatikFis->isChecked());
        w.form->tmrOtoTimer();
        QVERIFY(w.operations->Calls.isEmpty());
        QVERIFY(!w.form->isVisible());
        QVERIFY(!w.form->tmrOto->isActive());
        QVERIFY(QFileInfo::exists(w.dir.File("tavro/a.ini")));
    }
};

QTEST_MAIN(PollerWindowTest)
#include "PollerWindowTest.moc"
