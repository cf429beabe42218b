#include "gui/TAnaForm.h"
#include "app/ActivityLog.h"
#include "app/ApplicationTitle.h"
#include "gui/LogView.h"

#include "support/RecordingBoxes.h"
#include "support/ScriptedTransport.h"
#include "support/SystemTexts.h"
#include "support/TempFolder.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#ifdef _WIN32
#include "platform/WindowsApi.h"
#endif

using namespace orvento;

class TAnaFormTest : public QObject {
    Q_OBJECT

    struct Window {
        test::TempFolder dir;
        std::vector<test::RecordingBoxes::Box> boxes;
        std::unique_ptr<Bridge> bridge;
        std::unique_ptr<TAnaForm> form;

        explicit Window(const QByteArray& ayarIni = {}, bool tray = true)
        {
            if (!ayarIni.isEmpty())
                dir.Write("Ayar.ini", ayarIni);
            bridge = std::make_unique<Bridge>(dir.Path());
            form = std::make_unique<TAnaForm>(*bridge);
            form->SetMessageBoxes(std::make_unique<test::RecordingBoxes>(boxes));
            form->SetTrayAvailable(tray);
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        }
    };

private slots:
    void controlsAsTheOperatorKnowsThem()
    {
        Window w;
        TAnaForm& f = *w.form;
        QCOMPARE(f.windowTitle(), QStringLiteral("Orvento Connection vs.1.02.01"));
        QVERIFY(f.windowState() & Qt::WindowMaximized);
        QCOMPARE(f.Panel1->width(), 305);
        struct Expect {
            QWidget* widget;
            QString caption;
            QRect geometry;
        };
        const Expect expected[] = {
            { f.btnBaglan, QStringLiteral("Bağlan"), { 207, 158, 84, 65 } },
            { f.btnOdemeTipiOlustur, QStringLiteral("Ödeme Tiplerini Yenile"), { 9, 258, 282, 38 } },
            { f.btnRestart, QStringLiteral("Cihazı Yeniden Başlat"), { 9, 302, 282, 38 } },
            { f.btnRaporZ, QStringLiteral("Z Raporu Al"), { 9, 346, 282, 38 } },
            { f.btnReportX, QStringLiteral("X Raporu Al"), { 9, 390, 282, 38 } },
            { f.btnTopluGunSonu, QStringLiteral("Toplu Gün Sonu Al"), { 9, 434, 282, 38 } },
            { f.Button1, QStringLiteral("Satışı İptal Et"), { 16, 517, 275, 36 } },
            { f.eIpAdres, {}, { 9, 158, 192, 23 } },
            { f.eATKodu, {}, { 9, 200, 121, 23 } },
            { f.cbPort, {}, { 136, 200, 66, 23 } },
            { f.eFaturaNo, {}, { 16, 488, 275, 23 } },
        };
        for (const auto& e : expected) {
            QCOMPARE(e.widget->geometry(), e.geometry);
            if (auto* b = qobject_cast<QPushButton*>(e.widget))
                QCOMPARE(b->text(), e.caption);
        }
        QCOMPARE(f.Label4->text(), QStringLiteral("İp Adresi"));
        QCOMPARE(f.Label1->text(), QStringLiteral("Yazarkasa Kodu"));
        QCOMPARE(f.Label2->text(), QStringLiteral("Port No"));
        QCOMPARE(f.cbxOtomatikFis->text(), QStringLiteral("TAVRO Otomatik Fiş Servisi"));
        QVERIFY(f.cbxOtomatikFis->isChecked());
        QCOMPARE(f.cbxOtomatikFis->font().bold(), true);
        QCOMPARE(f.Button7->text(), QStringLiteral("ÇIKIŞ"));
        QCOMPARE(f.Button7->geometry().bottom(), f.Panel1->height() - 1);
        QCOMPARE(f.cbPort->count(), 2);
        QCOMPARE(f.mDurum->font().pointSize(), 8);
        QCOMPARE(f.mDurum->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!f.mDurum->isReadOnly());
        QCOMPARE(f.tmrOto->interval(), 1000);
        QVERIFY(f.tmrOto->isActive());
    }

    void fieldsComeFromAyarIniOrTheDefaults()
    {
        {
            Window w;
            QCOMPARE(w.form->eATKodu->text(), QStringLiteral("AT0000124707"));
            QCOMPARE(w.form->cbPort->currentText(), QStringLiteral("4567"));
            QCOMPARE(w.form->eIpAdres->text(), QStringLiteral("192.168.1.1"));
        }
        {
            Window w("[Device]\r\neATKodu=AT77\r\ncbPort=\r\neIpAdres=127.0.0.1\r\n");
            QCOMPARE(w.form->eATKodu->text(), QStringLiteral("AT77"));
            QCOMPARE(w.form->cbPort->currentText(), QString());
            QCOMPARE(w.form->eIpAdres->text(), QStringLiteral("127.0.0.1"));
            QCOMPARE(w.form->Link().Fields(), (DeviceFields { "AT77", "", "127.0.0.1" }));
        }
    }

    void unreadableAyarIniIsLoggedAtStart()
    {
        test::TempFolder dir;
        QVERIFY(QDir(dir.Path()).mkdir("Ayar.ini"));
        Bridge bridge(dir.Path());
        TAnaForm form(bridge);
        const QString line = QStringLiteral("Ayar.ini okunamadı (") + test::SystemTexts::IsAFolder()
            + QStringLiteral("); varsayılan ayarlar kullanılıyor.");
        QCOMPARE(form.mDurum->Lines(), (QStringList { line, "" }));
        QCOMPARE(form.eIpAdres->text(), QStringLiteral("192.168.1.1"));
        // The day's log file keeps it too.
        QByteArray logged;
        for (const QString& name : QDir(bridge.LogFile.Folder()).entryList(QDir::Files)) {
            QFile file(QDir(bridge.LogFile.Folder()).filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            logged += file.readAll();
        }
        QVERIFY(logged.contains("\t" + line.toUtf8() + "\r\n"));
    }

    void fieldsAreBoundBothWays()
    {
        Window w;
        TAnaForm& f = *w.form;
        f.eIpAdres->clear();
        QTest::keyClicks(f.eIpAdres, "127.0.0.9");
        f.cbPort->setEditText("4568");
        QCOMPARE(f.Link().Fields().eIpAdres, QStringLiteral("127.0.0.9"));
        QCOMPARE(f.Link().Fields().cbPort, QStringLiteral("4568"));

        f.Link().SetFields({ "AT5", "4567", "127.0.0.5" });
        QCOMPARE(f.eATKodu->text(), QStringLiteral("AT5"));
        QCOMPARE(f.cbPort->currentText(), QStringLiteral("4567"));
        QCOMPARE(f.eIpAdres->text(), QStringLiteral("127.0.0.5"));
    }

    void pastedLineBreaksAreDropped()
    {
        Window w;
        TAnaForm& f = *w.form;
        const struct {
            QLineEdit* field;
            QString pasted;
            QString shown;
        } cases[] = {
            { f.eIpAdres, "127.0.0.6\r\n[Sertifika]\r\nAT1=00", "127.0.0.6[Sertifika]AT1=00" },
            { f.eATKodu, "AT\n12\r", "AT12" },
            { f.cbPort->lineEdit(), "45\r68", "4568" },
        };
        for (const auto& c : cases) {
            c.field->clear();
            QGuiApplication::clipboard()->setText(c.pasted);
            c.field->paste();
            QCOMPARE(c.field->text(), c.shown);
        }
        QCOMPARE(f.Link().Fields(), (DeviceFields { "AT12", "4568", "127.0.0.6[Sertifika]AT1=00" }));
    }

    void trayToggleHidesWithBalloonAndShowsMaximised()
    {
        Window w;
        TAnaForm& f = *w.form;
        QSignalSpy balloons(&f, &TAnaForm::BalloonShown);
        f.TrayIconClick();
        QVERIFY(!f.isVisible());
        QCOMPARE(balloons.size(), 1);
        QCOMPARE(balloons[0][0].toString(), QStringLiteral("Orvento Connection vs.1.02.01"));
        QCOMPARE(balloons[0][1].toString(), QStringLiteral("Arka planda çalışmaya devam ediyor..."));

        f.TrayIconClick();
        QVERIFY(f.isVisible());
        QVERIFY(f.windowState() & Qt::WindowMaximized);
        QCOMPARE(balloons.size(), 1);

        // Any balloon click toggles too: with the window shown it hides it.
        f.TrayIconBalloonClick();
        QVERIFY(!f.isVisible());
        QVERIFY(w.boxes.empty());
    }

    void withoutANotificationAreaTheToggleMinimisesInstead()
    {
        Window w({}, /*tray=*/false);
        TAnaForm& f = *w.form;
        f.TrayIconClick();
        QVERIFY(f.isVisible());
        QVERIFY(f.isMinimized());
        f.TrayIconClick();
        QVERIFY(!f.isMinimized());
        QVERIFY(f.windowState() & Qt::WindowMaximized);
    }

    void firstPassHidesTheWindowOnce()
    {
        Window w;
        TAnaForm& f = *w.form;
        f.tmrOtoTimer();
        QVERIFY(!f.isVisible());
        QVERIFY(!f.IlkAcilis);
        QVERIFY(f.tmrOto->isActive());
        f.TrayIconClick();
        f.tmrOtoTimer();
        QVERIFY2(f.isVisible(), "only the first pass hides the window");
    }

    void uncheckedServiceStillHidesThenStaysOff()
    {
        Window w;
        TAnaForm& f = *w.form;
        QTest::mouseClick(f.cbxOtomatikFis, Qt::LeftButton, {}, QPoint(8, f.cbxOtomatikFis->height() / 2));
        QVERIFY(!f.cbxOtomatikFis->isChecked());
        QVERIFY(!f.tmrOto->isActive());
        f.tmrOtoTimer();
        QVERIFY(!f.isVisible());
        QVERIFY(!f.tmrOto->isActive());
        QTest::mouseClick(f.cbxOtomatikFis, Qt::LeftButton, {}, QPoint(8, f.cbxOtomatikFis->height() / 2));
        QVERIFY(f.tmrOto->isActive());
    }

    void exitButtonAndMenuDoNothing()
    {
        Window w;
        TAnaForm& f = *w.form;
        f.Button7->click();
        f.Kapat1->trigger();
        QCoreApplication::processEvents();
        QVERIFY(f.isVisible());
        QVERIFY(w.boxes.empty());
        QVERIFY(f.mDurum->Lines().isEmpty());
    }

    void logShowsEveryEntryAndFollowsTheNewestLine()
    {
        Window w;
        TAnaForm& f = *w.form;
        // The first poll would hide the window to the tray, where the view scrolls only once shown.
        f.tmrOto->stop();
        f.mDurum->setPlainText("typed by the operator");
        WriteLog(f, "a");
        WriteLog(f, "");
        WriteLog(f, "b\r\nc");
        QCOMPARE(f.mDurum->Lines(), (QStringList { "typed by the operator", "a", "", "", "b", "c", "" }));

        // The very first entry of an empty log keeps its empty line.
        Window fresh;
        WriteLog(*fresh.form, "");
        WriteLog(*fresh.form, "x");
        QCOMPARE(fresh.form->mDurum->Lines(), (QStringList { "", "x", "" }));
        for (int i = 0; i < 300; ++i)
            WriteLog(f, QStringLiteral("entry %1").arg(i));
        QCOMPARE(f.mDurum->textCursor().blockNumber(), f.mDurum->document()->blockCount() - 1);
        QVERIFY(!f.mDurum->textCursor().hasSelection());
        QCOMPARE(f.mDurum->textCursor().positionInBlock(), 0);
        QVERIFY(f.mDurum->verticalScrollBar()->maximum() > 0);
        QVERIFY2(f.mDurum->viewport()->rect().contains(f.mDurum->cursorRect()), "the newest line is in view");
    }

    void unansweredJobQuestionOffersThreeAnswers()
    {
        const struct {
            int Pressed;
            UnansweredJobChoice Expected;
        } cases[] = {
            { 0, UnansweredJobChoice::SendAgain }, { 1, UnansweredJobChoice::CountAsNotDone },
            { 2, UnansweredJobChoice::Hold }, { -1, UnansweredJobChoice::Hold }, // closed without an answer
        };
        for (const auto& c : cases) {
            Window w;
            w.form->SetMessageBoxes(std::make_unique<test::RecordingBoxes>(w.boxes, c.Pressed));
            // The core asks through its own port, which passes the question on to the window.
            QCOMPARE(w.bridge->Link.Port().AskUnansweredJob("soru"), c.Expected);
            QCOMPARE(w.boxes.size(), size_t(1));
            QCOMPARE(w.boxes[0].caption, QString::fromUtf8(ApplicationTitle));
            QCOMPARE(w.boxes[0].text, QStringLiteral("soru"));
            QCOMPARE(w.boxes[0].answers, (QStringList { "Yeniden Gönder", "Yapılmadı Say", "Beklet" }));
        }
    }

    void operatorsOwnRequestsAreNeverRecordedAsTheJobInHand()
    {
        // Stands for the journal of an inbox job that is being sent while the operator clicks.
        struct Job final : ExchangeJournal {
            int Recorded = 0;
            std::optional<HttpResult> RecordedReply(Endpoint) override { return std::nullopt; }
            void Sending(Endpoint, const HttpRequest&) override { ++Recorded; }
            void Received(const HttpResult&) override { ++Recorded; }
        } job;
        Window w;
        test::ScriptedTransport device;
        device.ThenJson("{\"HasError\":false}");
        w.bridge->Link.SetTransport(&device);
        w.bridge->Link.Baglandi = true;
        w.bridge->Link.SetFieldsQuietly({ "AT1", "4568", "127.0.0.1" });
        w.bridge->Link.SetJournal(&job);

        w.form->btnReportX->click();

        QCOMPARE(device.Requests.size(), size_t(1));
        QCOMPARE(job.Recorded, 0);
        QCOMPARE(w.bridge->Link.Journal(), &job); // the job in hand keeps its journal
    }

    void trayHintAndBalloonAreCut()
    {
        Window w;
        TAnaForm& f = *w.form;
        QSignalSpy balloons(&f, &TAnaForm::BalloonShown);
        f.SetTrayHint(QString(200, u'h'));
        QCOMPARE(f.TrayIcon->toolTip().size(), 127);
        f.ShowBalloon(QString(100, u't'), QString(300, u'x'));
        QCOMPARE(balloons[0][0].toString().size(), 63);
        QCOMPARE(balloons[0][1].toString().size(), 255);
    }

    // The separators every request and job uses are read again when the system says the user
    // has changed them.
    void regionalSettingsAreReadAgainWhenTheSystemAnnouncesThem()
    {
        Window w;
        DeviceLink& link = w.form->Link();
        const RegionalSettings stale { u'x', u'y', u'z' };
        link.Regional = stale;
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(w.form.get(), &change);
        QVERIFY(link.Regional == RegionalSettings::FromSystem());
#ifdef _WIN32
        // Windows tells every window; Qt passes it by without a LocaleChange.
        link.Regional = stale;
        MSG msg {};
        msg.hwnd = reinterpret_cast<HWND>(w.form->winId());
        msg.message = WM_SETTINGCHANGE;
        msg.lParam = reinterpret_cast<LPARAM>(L"intl");
        qintptr result = 0;
        QVERIFY(!QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &msg, &result));
        QVERIFY(link.Regional == RegionalSettings::FromSystem());
#endif
    }
};

QTEST_MAIN(TAnaFormTest)
#include "TAnaFormTest.moc"
