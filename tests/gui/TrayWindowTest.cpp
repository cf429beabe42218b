#include "gui/LogView.h"
#include "gui/TAnaForm.h"

#include "support/WindowHarness.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace orvento;

// The tray and the close box as the cashier meets them: a stop that cannot be missed once its box
// is gone, the menu on the right button, and a window that goes to the tray instead of ending.
class TrayWindowTest : public QObject {
    Q_OBJECT

    struct Window : test::WindowHarness {
        explicit Window(bool tray = true)
            : WindowHarness(4568)
        {
            form->SetTrayAvailable(tray);
        }
        QStringList Menu() const
        {
            QStringList items;
            for (QAction* action : form->PopupMenu1->actions())
                if (!action->isSeparator())
                    items << action->text();
            return items;
        }
        QStringList Balloons(const QSignalSpy& spy) const
        {
            QStringList texts;
            for (const QList<QVariant>& balloon : spy)
                texts << balloon[1].toString();
            return texts;
        }
    };

    static QColor Background(const QLabel* label) { return label->palette().color(QPalette::Window); }

private slots:
    // The right button opens the menu and leaves the window where it is; the left button toggles it.
    void theRightButtonOpensTheMenuTheLeftToggles()
    {
        Window w;
        TAnaForm& f = *w.form;
        QCOMPARE(f.TrayIcon->contextMenu(), f.PopupMenu1);
        QCOMPARE(w.Menu(), (QStringList { "Servisi Durdur", "İş Geçmişi", "Günlük Klasörünü Aç", "Kapat" }));
        QSignalSpy balloons(&f, &TAnaForm::BalloonShown);
        emit f.TrayIcon->activated(QSystemTrayIcon::Context);
        QVERIFY(f.isVisible());
        QCOMPARE(balloons.size(), 0);
        emit f.TrayIcon->activated(QSystemTrayIcon::Trigger);
        QVERIFY(!f.isVisible());
        emit f.TrayIcon->activated(QSystemTrayIcon::Context);
        QVERIFY(!f.isVisible());
        emit f.TrayIcon->activated(QSystemTrayIcon::Trigger);
        QVERIFY(f.isVisible());
        QCOMPARE(w.Balloons(balloons), QStringList { "Arka planda çalışmaya devam ediyor..." });
    }

    // Stopped from the tray menu and started again from it: the status line, its colours, the
    // tooltip and the menu item follow; the program's own hint stays after the state.
    void theStateLeadsTheStatusLineTheTooltipAndTheMenu()
    {
        Window w;
        TAnaForm& f = *w.form;
        f.SetTrayHint(QStringLiteral("Orvento Connection vs.1.02.01 (Son İşlem : 60,00"));
        QCOMPARE(f.TrayIcon->toolTip(),
            QStringLiteral("Servis çalışıyor\nOrvento Connection vs.1.02.01 (Son İşlem : 60,00"));
        const QColor running = Background(f.lblDurum);

        f.ServisBaslatDurdur1->trigger();
        QVERIFY(!f.cbxOtomatikFis->isChecked());
        QVERIFY(!f.tmrOto->isActive());
        QCOMPARE(f.State(), TAnaForm::ServiceState::Stopped);
        QCOMPARE(f.lblDurum->text(), QStringLiteral("Servis durdu: servis kutusu kapatıldı · 0 iş bekliyor"));
        const QColor stopped = Background(f.lblDurum);
        QVERIFY(stopped != running);
        QVERIFY2(stopped.red() > stopped.green() && stopped.red() > stopped.blue(), "stopped reads red");
        QVERIFY(f.lblDurum->font().bold());
        QCOMPARE(f.TrayIcon->toolTip(),
            QStringLiteral("Servis durdu: servis kutusu kapatıldı · 0 iş bekliyor\nOrvento Connection vs.1.02.01 "
                           "(Son İşlem : 60,00"));
        QCOMPARE(w.Menu().first(), QStringLiteral("Servisi Başlat"));

        f.ServisBaslatDurdur1->trigger();
        QVERIFY(f.cbxOtomatikFis->isChecked());
        QVERIFY(f.tmrOto->isActive());
        QCOMPARE(f.State(), TAnaForm::ServiceState::Running);
        QCOMPARE(Background(f.lblDurum), running);
        QCOMPARE(w.Menu().first(), QStringLiteral("Servisi Durdur"));
        QVERIFY(f.mDurum->Lines().contains(QStringLiteral("Otomatik fiş servisi yeniden başlatıldı.")));

        // The tray shows 127 characters: the state is never the part cut.
        f.SetTrayHint(QString(200, u'h'));
        QCOMPARE(f.TrayIcon->toolTip().size(), 127);
        QVERIFY(f.TrayIcon->toolTip().startsWith(QStringLiteral("Servis çalışıyor\nhhh")));
    }

    // While the service is stopped and the window out of sight, a balloon says so again and again,
    // never more than once a minute; hiding the window while stopped says that it stopped, never
    // that the program carries on.
    void aStopOutOfSightIsRepeatedInTheTray()
    {
        Window w;
        TAnaForm& f = *w.form;
        QSignalSpy balloons(&f, &TAnaForm::BalloonShown);
        QCOMPARE(f.StateView().Reminder()->interval(), 60 * 1000);
        f.ServisBaslatDurdur1->trigger();
        QCOMPARE(balloons.size(), 0); // the window is in sight: its status line says it

        f.TrayIconClick();
        QVERIFY(!f.isVisible());
        const QString stopped = QStringLiteral("Servis durdu: servis kutusu kapatıldı · 0 iş bekliyor\nFişler "
                                               "yazarkasaya gönderilmiyor. Başlatmak için tepsi menüsünden \"Servisi "
                                               "Başlat\"ı seçin.");
        QCOMPARE(w.Balloons(balloons), QStringList { stopped });

        // Started and stopped again within the minute: no second balloon yet.
        f.ServisBaslatDurdur1->trigger();
        f.ServisBaslatDurdur1->trigger();
        QCOMPARE(balloons.size(), 1);

        // The minute passes (shortened here): the reminder comes while it stays stopped ...
        f.StateView().Reminder()->setInterval(5);
        QTRY_VERIFY(balloons.size() >= 3);
        QCOMPARE(w.Balloons(balloons).last(), stopped);
        // ... and ends once it runs.
        f.ServisBaslatDurdur1->trigger();
        QTRY_VERIFY(!f.StateView().Reminder()->isActive());
    }

    // The close box puts the window in the tray and ends nothing; without a tray it asks first,
    // as "ÇIKIŞ" does. The day's log says when the program ended and what it left waiting.
    void theCloseBoxHidesToTheTrayOrAsks()
    {
        {
            Window w;
            TAnaForm& f = *w.form;
            QSignalSpy quitting(&f, &TAnaForm::Quitting);
            QSignalSpy balloons(&f, &TAnaForm::BalloonShown);
            QVERIFY(!f.close());
            QVERIFY(!f.isVisible());
            QCOMPARE(quitting.size(), 0);
            QCOMPARE(w.Balloons(balloons), QStringList { "Arka planda çalışmaya devam ediyor..." });
            QVERIFY(w.boxes.empty());
        }
        Window w(/*tray=*/false);
        TAnaForm& f = *w.form;
        QSignalSpy quitting(&f, &TAnaForm::Quitting);
        w.dir.Write("tavro/a.ini", "[YazarKasa]\r\n");
        w.dir.Write("tavro/b.ini", "[YazarKasa]\r\n");
        QVERIFY(!f.close()); // "Vazgeç", the default
        QCOMPARE(w.boxes.size(), size_t(1));
        QCOMPARE(w.boxes[0].answers, (QStringList { "Çıkış", "Vazgeç" }));
        QVERIFY(f.isVisible());
        QCOMPARE(quitting.size(), 0);

        w.recorder->Answers = { 0 };
        f.close();
        QCOMPARE(quitting.size(), 1);
        const QByteArray end = "14:07:09.042\tOrvento Connection kapatıldı; tavro klasöründe 2 iş bekliyor.\r\n";
        w.bridge->LogFile.Flush();
        QVERIFY2(w.dir.Read("log/2026-03-05.log").endsWith(end + "14:07:09.042\t\r\n"),
            w.dir.Read("log/2026-03-05.log").right(300).constData());
        f.LogProgramEnd(); // the application's own end afterwards adds nothing
        w.bridge->LogFile.Flush();
        QCOMPARE(w.dir.Read("log/2026-03-05.log").count(end), 1);
    }

    // Quitting runs through the event loop, which closes the window on its way out: that close is
    // the end, not the close box, so no "continues in the background" balloon and no second
    // question, whose default would cancel the end.
    void quittingEndsAtOnceWithOrWithoutATray()
    {
        for (const bool tray : { true, false }) {
            Window w(tray);
            TAnaForm& f = *w.form;
            f.show();
            QSignalSpy balloons(&f, &TAnaForm::BalloonShown);
            w.recorder->Answers = { 0 }; // "Çıkış"
            QTimer::singleShot(0, &f, [&f] { f.Button7Click(); });
            // Only a safety net should the program not end; the checks below say what went wrong.
            QTimer watchdog;
            watchdog.setSingleShot(true);
            QObject::connect(&watchdog, &QTimer::timeout, qApp, &QCoreApplication::quit);
            watchdog.start(30000);
            QCoreApplication::exec();
            QVERIFY2(watchdog.isActive(), tray ? "with a tray" : "without a tray");
            QCOMPARE(w.boxes.size(), size_t(1));
            QCOMPARE(w.Balloons(balloons), QStringList());
        }
    }

    // The menu's start/stop item follows the service box, not the state shown: during a hand
    // operation with the service off, it still offers to start the service.
    void theStartStopItemFollowsTheServiceBox()
    {
        Window w;
        TAnaForm& f = *w.form;
        f.cbxOtomatikFis->setChecked(false);
        f.StateView().Show(ServiceState::WaitingForDevice, QStringLiteral("Cihaz yanıtı bekleniyor…"), false);
        QCOMPARE(f.ServisBaslatDurdur1->text(), QStringLiteral("Servisi Başlat"));
        f.StateView().Show(ServiceState::WaitingForOperator, QStringLiteral("Operatör kararı bekleniyor: a.ini"), true);
        QCOMPARE(f.ServisBaslatDurdur1->text(), QStringLiteral("Servisi Durdur"));
    }
};

QTEST_MAIN(TrayWindowTest)
#include "TrayWindowTest.moc"
