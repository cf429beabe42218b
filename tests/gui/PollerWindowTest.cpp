#include "gui/TAnaForm.h"

#include "inbox/Journal.h"
#include "support/NoQuietPeriod.h"
#include "support/RecordingBoxes.h"
#include "support/RecordingOperations.h"
#include "support/TempFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

using namespace orvento;

// The automatic receipt service as the window drives it: its timer, its check box, the device
// fields it shows and what it does after an error.
class PollerWindowTest : public QObject {
    Q_OBJECT

    struct Window {
        test::TempFolder dir;
        std::vector<test::RecordingBoxes::Box> boxes;
        test::RecordingOperations* operations;
        std::unique_ptr<Bridge> bridge;
        std::unique_ptr<TAnaForm> form;

        Window()
        {
            auto recording = std::make_unique<test::RecordingOperations>();
            operations = recording.get();
            test::NoQuietPeriod(dir);
            bridge = std::make_unique<Bridge>(dir.Path(), nullptr, std::move(recording));
            bridge->Link.Baglandi = true;
            form = std::make_unique<TAnaForm>(*bridge);
            form->SetMessageBoxes(std::make_unique<test::RecordingBoxes>(boxes));
            form->SetTrayAvailable(true);
            form->show();
        }

        void Drop(const QString& name, const QByteArray& ip, const QByteArray& port, const QByteArray& serial,
            const QByteArray& more = {}) const
        {
            dir.Write("tavro/" + name,
                "[YazarKasa]\r\nIP=" + ip + "\r\nPort=" + port + "\r\nSeriNo=" + serial + "\r\nTip=XRAPOR\r\n" + more);
        }
        bool Filed(const QString& name) const { return QFileInfo::exists(dir.File("tavro/onay/" + name)); }
        void ClickCheckBox() const
        {
            QTest::mouseClick(form->cbxOtomatikFis, Qt::LeftButton, {}, QPoint(8, form->cbxOtomatikFis->height() / 2));
        }
        QStringList Shown() const
        {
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
        w.operations->During = [&](JobFile*) { shownDuringSend.append(w.Shown()); };

        w.form->tmrOtoTimer();

        QCOMPARE(w.operations->Calls.size(), 2);
        QCOMPARE(shownDuringSend.size(), 2);
        const QStringList a { "AT1", "4568", "127.0.0.1" };
        const QStringList b { "AT2", "4567", "127.0.0.2" };
        const bool aFirst = w.operations->Calls[0].endsWith("a.ini");
        QCOMPARE(shownDuringSend[0], aFirst ? a : b);
        QCOMPARE(shownDuringSend[1], aFirst ? b : a);
        QCOMPARE(w.Shown(), aFirst ? b : a);
        QVERIFY(w.Filed("a.ini") && w.Filed("b.ini"));
        QVERIFY(w.boxes.empty());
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

        w.form->tmrOtoTimer(); // the recording boxes close the question without an answer: held

        QCOMPARE(int(w.boxes.size()), 1);
        QVERIFY(!w.boxes[0].error);
        QCOMPARE(w.boxes[0].answers, (QStringList { "Yeniden Gönder", "Yapılmadı Say", "Beklet" }));
        QVERIFY(w.operations->Calls.isEmpty());
        QVERIFY(!w.form->tmrOto->isActive());
        QVERIFY2(w.form->isVisible(), "the operator is in front of the window");
        QVERIFY(QFileInfo::exists(w.dir.File("tavro/a.ini")) && QFileInfo::exists(w.dir.File("tavro/b.ini")));
    }

    void anErrorStopsTheServiceUntilTheBoxIsSwitchedOffAndOn()
    {
        Window w;
        w.Drop("a.ini", "127.0.0.1", "4568", "AT1", "[Test]\r\nThrow=Cihaza ulaşılamadı\r\n");

        w.form->tmrOtoTimer();

        QCOMPARE(int(w.boxes.size()), 1);
        QVERIFY(w.boxes[0].error);
        QCOMPARE(w.boxes[0].caption, QStringLiteral("Orvento Connection vs.1.02.01"));
        QCOMPARE(w.boxes[0].text, QStringLiteral("Cihaza ulaşılamadı."));
        QVERIFY(!w.form->tmrOto->isActive());
        QVERIFY2(w.form->isVisible(), "a first pass that failed does not hide the window");
        QVERIFY(w.form->IlkAcilis);
        QVERIFY(QFileInfo::exists(w.dir.File("tavro/a.ini")));
        // The check box still shows the service on, yet it stays off: nothing ticks any more.
        QVERIFY(w.form->cbxOtomatikFis->isChecked());
        QTest::qWait(1300);
        QCOMPARE(w.operations->Calls.size(), 1);

        // Off and on again: the next tick takes the file afresh.
        w.dir.Write("tavro/a.ini", "[YazarKasa]\r\nTip=XRAPOR\r\n");
        w.ClickCheckBox();
        QVERIFY(!w.form->tmrOto->isActive());
        w.ClickCheckBox();
        QVERIFY(w.form->tmrOto->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(w.Filed("a.ini"), 5000);
        QCOMPARE(w.operations->Calls.size(), 2);
        QCOMPARE(int(w.boxes.size()), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!w.form->isVisible(), 5000);
        QVERIFY(!w.form->IlkAcilis);
    }

    void aTickDuringAPassDoesNothing()
    {
        Window w;
        w.Drop("a.ini", "127.0.0.1", "4568", "AT1");
        w.Drop("b.ini", "127.0.0.1", "4568", "AT1");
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
        QCOMPARE(w.operations->Calls.size(), 2);
        QVERIFY(w.form->tmrOto->isActive());
    }

    void withTheBoxUncheckedTheFirstTickOnlyHidesTheWindow()
    {
        Window w;
        w.Drop("a.ini", "127.0.0.1", "4568", "AT1");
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
