/*
 * Drives the main window TAnaForm in-process: each test builds it over a Bridge rooted in a fresh
 * temporary folder and replaces its message boxes with a recorder. The recorder logs every box and
 * answers from a queued list. The tests then click, type or call the form's slots, and check the
 * widgets, the Bridge's DeviceLink fields and the recorded boxes. Questions raised by the core go
 * through the link's port (AskUnansweredJob, AskGrownJob) and end in the window's boxes, so the
 * recorded list shows what the operator would have seen. Some tests skip the fixture and build
 * message boxes, the invoice number dialog or ErrorAdvice directly.
 */
#include "gui/TAnaForm.h"
#include "app/ActivityLog.h"
#include "app/ApplicationTitle.h"
#include "service/ErrorAdvice.h"
#include "gui/HistoryWindow.h"
#include "gui/InvoiceNumberDialog.h"
#include "gui/LogView.h"
#include "gui/MessageBoxes.h"
#include "gui/QtTranslation.h"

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
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTranslator>

#ifdef _WIN32
#include "platform/WindowsApi.h"
#endif

using namespace orvento;

// Each private slot is one test; errorBoxesExplainInTurkish_data supplies the rows for
// errorBoxesExplainInTurkish.
class TAnaFormTest : public QObject {
    Q_OBJECT

    struct Window {
        // Declared first, so the folder is made before the bridge and form that use its files, and
        // is removed only after both are destroyed.
        test::TempFolder dir;
        // Declared before form: the recorder the form owns writes into this vector, and members
        // are destroyed in reverse order, so the form goes first.
        std::vector<test::RecordingBoxes::Box> boxes;
        // The form is built from *bridge and keeps working over it, so the bridge must outlive the
        // form; declaring it before form gives that.
        std::unique_ptr<Bridge> bridge;
        std::unique_ptr<TAnaForm> form;
        // Non-owning: the recorder belongs to the form once it is moved in. It stays valid while
        // form lives and lets a test queue Answers, Numbers or an OnBox hook.
        test::RecordingBoxes* recorder;

        // An empty ayarIni leaves no Ayar.ini, so the form starts from its defaults; tray=false
        // tells the form there is no notification area.
        explicit Window(const QByteArray& ayarIni = {}, bool tray = true)
        {
            if (!ayarIni.isEmpty())
                dir.Write("Ayar.ini", ayarIni);
            // Ayar.ini is written before the Bridge and form exist, because the form shows the
            // settings' values from the start.
            bridge = std::make_unique<Bridge>(dir.Path());
            form = std::make_unique<TAnaForm>(*bridge);
            auto recording = std::make_unique<test::RecordingBoxes>(boxes);
            recorder = recording.get();
            // The boxes are replaced before show, so any box the window raises from then on is
            // recorded instead of blocking the test.
            form->SetMessageBoxes(std::move(recording));
            form->SetTrayAvailable(tray);
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        }
    };

private slots:
    // The job history from the button and the tray menu (one window, in front, today), the log
    // folder from the tray menu, and Ctrl+F finding text in the log, wrapping to the top.
    void theHistoryTheLogFolderAndFindingInTheLog()
    {
        Window w;
        TAnaForm& f = *w.form;
        QVERIFY(f.btnIsGecmisi->geometry().top() > f.Button1->geometry().bottom());
        QStringList menu;
        // Separators carry no text and are left out, so the list holds only the entries' captions,
        // in menu order.
        for (QAction* action : f.PopupMenu1->actions())
            if (!action->isSeparator())
                menu << action->text();
        QCOMPARE(menu, (QStringList { "Servisi Durdur", "İş Geçmişi", "Günlük Klasörünü Aç", "Kapat" }));

        // No history window exists until one is asked for.
        QVERIFY(!f.History());
        f.btnIsGecmisi->click();
        HistoryWindow* history = f.History();
        QVERIFY(history && history->isVisible());
        QCOMPARE(history->windowTitle(), QStringLiteral("İş Geçmişi"));
        const QDate today = f.Link().GetClock().Now().date();
        QCOMPARE(history->Day(), today);
        // The window is moved to another day, then the tray entry is triggered. This shows that
        // reopening reuses the same window and brings it back to today.
        history->ShowDay(today.addDays(-3));
        f.IsGecmisi1->trigger();
        QCOMPARE(f.History(), history);
        QCOMPARE(history->Day(), today);

        // Three entries, two of them with SATIŞ, then an empty string, so the view ends in an
        // empty line where the caret rests.
        f.mDurum->AppendLines(
            { "a.ini · SATIŞ → onay", "b.ini · SATIŞ → red, HATA E12", "c.ini · SATIŞ → onay", QString() });
        QVERIFY(f.eLogAra->isHidden());
        QTest::keySequence(&f, QKeySequence::Find);
        QVERIFY(f.eLogAra->isVisible());
        f.eLogAra->setText(QStringLiteral("SATIŞ"));
        QTest::keyClick(f.eLogAra, Qt::Key_Return); // the caret is at the end: from the top
        QCOMPARE(f.mDurum->textCursor().block().text(), QStringLiteral("a.ini · SATIŞ → onay"));
        // A second Return continues from the current match, so the next SATIŞ line, b.ini's, is
        // selected rather than a.ini's again.
        QTest::keyClick(f.eLogAra, Qt::Key_Return);
        QCOMPARE(f.mDurum->textCursor().block().text(), QStringLiteral("b.ini · SATIŞ → red, HATA E12"));
        QVERIFY(f.mDurum->textCursor().hasSelection());
        QVERIFY(f.lblLogAraSonuc->text().isEmpty());
        // Called directly, FindInLog returns false for text found nowhere in the log.
        QVERIFY(!f.FindInLog("yok"));
        // The field is labelled, and says when the text is nowhere in the log.
        const auto* label = qobject_cast<QLabel*>(f.eLogAra->parentWidget()->findChildren<QLabel*>().value(0));
        QVERIFY(label && label->buddy() == f.eLogAra && label->isVisible());
        f.eLogAra->setText(QStringLiteral("yok"));
        QTest::keyClick(f.eLogAra, Qt::Key_Return);
        QCOMPARE(f.lblLogAraSonuc->text(), QStringLiteral("bulunamadı"));
        // Any edit of the search text clears the "bulunamadı" notice.
        QTest::keyClick(f.eLogAra, Qt::Key_Backspace);
        QVERIFY(f.lblLogAraSonuc->text().isEmpty());
        // Escape hides the field together with its label.
        QTest::keyClick(f.eLogAra, Qt::Key_Escape);
        QVERIFY(f.eLogAra->isHidden());
        QVERIFY(!label->isVisible());
    }

    void controlsAsTheOperatorKnowsThem()
    {
        Window w;
        TAnaForm& f = *w.form;
        QCOMPARE(f.windowTitle(), QStringLiteral("Orvento Connection vs.1.02.01"));
        QVERIFY(f.windowState() & Qt::WindowMaximized);
        // The panel's width is fixed, and the geometries below are in Panel1's coordinates.
        QCOMPARE(f.Panel1->width(), 305);
        struct Expect {
            QWidget* widget;
            QString caption;
            QRect geometry;
        };
        // The device controls sit lower by the status line's room; the invoice number field and its
        // button a little more, under their label.
        const int d = 36;
        // Each entry is widget, caption and geometry. For example, btnBaglan's top is 158 + 36 =
        // 194. Fields carry an empty caption and are not buttons, so only their geometry is
        // compared.
        const Expect expected[] = {
            { f.btnBaglan, QStringLiteral("Bağlan"), { 207, 158 + d, 84, 65 } },
            { f.btnOdemeTipiOlustur, QStringLiteral("Ödeme Tiplerini Yenile"), { 9, 258 + d, 282, 38 } },
            { f.btnRestart, QStringLiteral("Cihazı Yeniden Başlat"), { 9, 302 + d, 282, 38 } },
            { f.btnRaporZ, QStringLiteral("Z Raporu Al"), { 9, 346 + d, 282, 38 } },
            { f.btnReportX, QStringLiteral("X Raporu Al"), { 9, 390 + d, 282, 38 } },
            { f.btnTopluGunSonu, QStringLiteral("Toplu Gün Sonu Al"), { 9, 434 + d, 282, 38 } },
            { f.Button1, QStringLiteral("Satışı İptal Et"), { 16, 523 + d, 275, 36 } },
            { f.eIpAdres, {}, { 9, 158 + d, 192, 23 } },
            { f.eATKodu, {}, { 9, 200 + d, 121, 23 } },
            { f.cbPort, {}, { 136, 200 + d, 66, 23 } },
            { f.eFaturaNo, {}, { 16, 494 + d, 275, 23 } },
        };
        // Captions as shown: each carries one mnemonic (Alt and the underlined letter), no two alike.
        QSet<QChar> mnemonics;
        // Returns the caption without its '&' and records the marked letter upper-cased. Otherwise
        // it returns a text beginning "no mnemonic:" or "mnemonic taken:", so the QCOMPARE fails
        // and shows the caption. For example, "&Bağlan" records B and gives "Bağlan"; a later
        // "&bilgi" would give "mnemonic taken: &bilgi". The set is shared by every caption checked
        // in this test, so uniqueness spans buttons, labels and the check box.
        const auto shown = [&](QString caption) {
            const qsizetype at = caption.indexOf(u'&');
            if (at < 0 || at + 1 >= caption.size())
                return QStringLiteral("no mnemonic: ") + caption;
            const QChar key = caption[at + 1].toUpper();
            if (mnemonics.contains(key))
                return QStringLiteral("mnemonic taken: ") + caption;
            mnemonics.insert(key);
            return caption.remove(at, 1);
        };
        for (const auto& e : expected) {
            QCOMPARE(e.widget->geometry(), e.geometry);
            if (auto* b = qobject_cast<QPushButton*>(e.widget))
                QCOMPARE(shown(b->text()), e.caption);
        }
        QCOMPARE(shown(f.Label4->text()), QStringLiteral("İp Adresi"));
        QCOMPARE(shown(f.Label1->text()), QStringLiteral("Yazarkasa Kodu"));
        QCOMPARE(shown(f.Label2->text()), QStringLiteral("Port No"));
        QCOMPARE(shown(f.lblFaturaNo->text()), QStringLiteral("Fatura No"));
        QCOMPARE(shown(f.btnIsGecmisi->text()), QStringLiteral("İş Geçmişi"));
        QCOMPARE(shown(f.cbxOtomatikFis->text()), QStringLiteral("TAVRO Otomatik Fiş Servisi"));
        const QPair<QLabel*, QWidget*> buddies[] = { { f.Label4, f.eIpAdres }, { f.Label1, f.eATKodu },
            { f.Label2, f.cbPort }, { f.lblFaturaNo, f.eFaturaNo } };
        for (const auto& [label, field] : buddies)
            QCOMPARE(label->buddy(), field);
        // Tab goes down the form: the address and the serial number before "Bağlan", the log last.
        const QList<QWidget*> order { f.cbxOtomatikFis, f.eIpAdres, f.eATKodu, f.cbPort, f.btnBaglan,
            f.btnOdemeTipiOlustur, f.btnRestart, f.btnRaporZ, f.btnReportX, f.btnTopluGunSonu, f.eFaturaNo, f.Button1,
            f.btnIsGecmisi, f.Button7, f.mDurum };
        QList<QWidget*> tabbed;
        // Walks the focus chain from the check box and keeps each listed widget where it first
        // appears, passing over the unlisted ones. It stops once all of them are seen, so the
        // order of first appearance is what is compared.
        for (QWidget* next = f.cbxOtomatikFis; tabbed.size() < order.size() * 4; next = next->nextInFocusChain()) {
            if (order.contains(next) && !tabbed.contains(next))
                tabbed << next;
            if (tabbed.size() == order.size())
                break;
        }
        QCOMPARE(tabbed, order);
        // The invoice number's label sits between the last report button and its field.
        QVERIFY(f.lblFaturaNo->geometry().bottom() < f.eFaturaNo->y());
        QVERIFY(f.lblFaturaNo->y() >= f.btnTopluGunSonu->geometry().bottom());
        // The status line sits under the check box, clear of the controls below it.
        QCOMPARE(f.lblDurum->y(), f.cbxOtomatikFis->geometry().bottom() + 1);
        QVERIFY(f.lblDurum->geometry().bottom() < f.Label4->y());
        QCOMPARE(f.lblDurum->text(), QStringLiteral("Servis çalışıyor"));
        QCOMPARE(f.lblDurum->textFormat(), Qt::PlainText);
        QVERIFY(f.cbxOtomatikFis->isChecked());
        QCOMPARE(f.cbxOtomatikFis->font().bold(), true);
        QCOMPARE(f.Button7->text(), QStringLiteral("ÇIKIŞ")); // no mnemonic: ending is never one key away
        // Button7's last pixel row is the panel's last, so the exit button sits on the panel's
        // bottom edge.
        QCOMPARE(f.Button7->geometry().bottom(), f.Panel1->height() - 1);
        QCOMPARE(f.cbPort->count(), 2);
        QCOMPARE(f.mDurum->font().pointSize(), 8);
        QCOMPARE(f.mDurum->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(f.mDurum->isReadOnly());
        // The poll timer fires once a second and is already running, matching the checked box.
        QCOMPARE(f.tmrOto->interval(), 1000);
        QVERIFY(f.tmrOto->isActive());
    }

    void fieldsComeFromAyarIniOrTheDefaults()
    {
        {
            // Without Ayar.ini the three fields show the built-in defaults.
            Window w;
            QCOMPARE(w.form->eATKodu->text(), QStringLiteral("AT0000124707"));
            QCOMPARE(w.form->cbPort->currentText(), QStringLiteral("4567"));
            QCOMPARE(w.form->eIpAdres->text(), QStringLiteral("192.168.1.1"));
        }
        {
            // An empty cbPort value stays empty instead of falling back to the default port, and
            // the link holds exactly what the window shows.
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
        // A folder named Ayar.ini cannot be read as a file. SystemTexts supplies the platform's
        // own wording for that error, so the expected line matches on any platform.
        QVERIFY(QDir(dir.Path()).mkdir("Ayar.ini"));
        Bridge bridge(dir.Path());
        TAnaForm form(bridge);
        const QString line = QStringLiteral("Ayar.ini okunamadı (") + test::SystemTexts::IsAFolder()
            + QStringLiteral("); varsayılan ayarlar kullanılıyor.");
        // The notice is followed by an empty line, and the address falls back to its default.
        QCOMPARE(form.mDurum->Lines(), (QStringList { line, "" }));
        QCOMPARE(form.eIpAdres->text(), QStringLiteral("192.168.1.1"));
        // The day's log file keeps it too.
        QByteArray logged;
        // Flushed first so the file on disk holds the line; every file in the log folder is read,
        // so no day's file name is assumed.
        bridge.LogFile.Flush();
        for (const QString& name : QDir(bridge.LogFile.Folder()).entryList(QDir::Files)) {
            QFile file(QDir(bridge.LogFile.Folder()).filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            logged += file.readAll();
        }
        // The logged line is preceded by a tab and ends in CRLF.
        QVERIFY(logged.contains("\t" + line.toUtf8() + "\r\n"));
    }

    void fieldsAreBoundBothWays()
    {
        Window w;
        TAnaForm& f = *w.form;
        f.eIpAdres->clear();
        // Typing into a field and setting the combo's edit text both reach the link's fields at
        // once.
        QTest::keyClicks(f.eIpAdres, "127.0.0.9");
        f.cbPort->setEditText("4568");
        QCOMPARE(f.Link().Fields().eIpAdres, QStringLiteral("127.0.0.9"));
        QCOMPARE(f.Link().Fields().cbPort, QStringLiteral("4568"));

        // SetFields goes the other way: the link's new values appear in all three widgets.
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
        // Each field is cleared and pasted from the clipboard. CR and LF are dropped, while
        // everything else is kept, even text that looks like an ini section. The port's field is
        // the editable combo's own line edit.
        for (const auto& c : cases) {
            c.field->clear();
            QGuiApplication::clipboard()->setText(c.pasted);
            c.field->paste();
            QCOMPARE(c.field->text(), c.shown);
        }
        // The cleaned pasted values reach the link too.
        QCOMPARE(f.Link().Fields(), (DeviceFields { "AT12", "4568", "127.0.0.6[Sertifika]AT1=00" }));
    }

    void trayToggleHidesWithBalloonAndShowsMaximised()
    {
        Window w;
        TAnaForm& f = *w.form;
        QSignalSpy balloons(&f, &TAnaForm::BalloonShown);
        // The first click hides the shown window and raises one balloon with the title and a
        // background notice. The second shows the window maximised and raises no new balloon.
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
        // Nothing along the way asked the operator.
        QVERIFY(w.boxes.empty());
    }

    void withoutANotificationAreaTheToggleMinimisesInstead()
    {
        Window w({}, /*tray=*/false);
        TAnaForm& f = *w.form;
        // With no notification area there is nowhere to hide to, so the same click minimises the
        // window; the next one restores it maximised.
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
        // tmrOtoTimer is the poll's slot, called directly so no second has to pass. Its first run
        // hides the window and clears IlkAcilis, while the timer goes on.
        f.tmrOtoTimer();
        QVERIFY(!f.isVisible());
        QVERIFY(!f.IlkAcilis);
        QVERIFY(f.tmrOto->isActive());
        // Once shown again from the tray, the window stays visible through the next poll.
        f.TrayIconClick();
        f.tmrOtoTimer();
        QVERIFY2(f.isVisible(), "only the first pass hides the window");
    }

    void uncheckedServiceStillHidesThenStaysOff()
    {
        Window w;
        TAnaForm& f = *w.form;
        // A click at x 8, mid-height, lands on the box itself and unchecks it, which stops the
        // timer.
        QTest::mouseClick(f.cbxOtomatikFis, Qt::LeftButton, {}, QPoint(8, f.cbxOtomatikFis->height() / 2));
        QVERIFY(!f.cbxOtomatikFis->isChecked());
        QVERIFY(!f.tmrOto->isActive());
        // Even unchecked, the first poll still hides the window, and the timer stays stopped until
        // the box is checked again.
        f.tmrOtoTimer();
        QVERIFY(!f.isVisible());
        QVERIFY(!f.tmrOto->isActive());
        QTest::mouseClick(f.cbxOtomatikFis, Qt::LeftButton, {}, QPoint(8, f.cbxOtomatikFis->height() / 2));
        QVERIFY(f.tmrOto->isActive());
    }

    // "ÇIKIŞ" and the tray menu's "Kapat" ask first; "Vazgeç" (also Enter and Escape) keeps the
    // program running, and the question says when jobs wait in the inbox.
    void exitAsksFirstAndNamesWaitingJobs()
    {
        Window w;
        TAnaForm& f = *w.form;
        QSignalSpy quitting(&f, &TAnaForm::Quitting);
        // With no answer queued, the first box does not end the program. safe is the index of the
        // default answer, here 1, Vazgeç.
        f.Button7->click();
        QCOMPARE(w.boxes.size(), size_t(1));
        QCOMPARE(w.boxes[0].answers, (QStringList { "Çıkış", "Vazgeç" }));
        QCOMPARE(w.boxes[0].safe, 1);
        QVERIFY(!w.boxes[0].text.contains(QStringLiteral("bekliyor")));
        QCOMPARE(quitting.size(), 0);

        // Two job files in tavro make the question end with their count. Answer 0, Çıkış, then
        // ends the program from the tray menu's Kapat.
        w.dir.Write("tavro/a.ini", "[YazarKasa]\r\n");
        w.dir.Write("tavro/b.ini", "[YazarKasa]\r\n");
        w.recorder->Answers = { 0 };
        f.Kapat1->trigger();
        QCOMPARE(w.boxes.size(), size_t(2));
        QVERIFY2(w.boxes[1].text.endsWith(QStringLiteral("Şu anda tavro klasöründe 2 iş bekliyor.")),
            qPrintable(w.boxes[1].text));
        QCOMPARE(quitting.size(), 1);
    }

    void logViewIsReadOnly()
    {
        Window w;
        TAnaForm& f = *w.form;
        // The service's entry gives "a" and an empty line; typing, Backspace and Return in the
        // view change nothing.
        WriteLog(*f.Service(), "a");
        f.mDurum->setFocus();
        QTest::keyClicks(f.mDurum, "typed");
        QTest::keyClick(f.mDurum, Qt::Key_Backspace);
        QTest::keyClick(f.mDurum, Qt::Key_Return);
        QCOMPARE(f.mDurum->Lines(), (QStringList { "a", "" }));
    }

    void logShowsEveryEntryAndFollowsTheNewestLine()
    {
        Window w;
        TAnaForm& f = *w.form;
        // The first poll would hide the window to the tray, where the view scrolls only once shown.
        f.tmrOto->stop();
        // Each entry starts on a line of its own and ends with a line break, and CRLF inside an
        // entry splits it. Traced: after "a" the lines are the typed text, a and an empty line; ""
        // adds one more empty line; "b\r\nc" adds b and c, then the closing empty line.
        f.mDurum->setPlainText("typed by the operator");
        WriteLog(*f.Service(), "a");
        WriteLog(*f.Service(), "");
        WriteLog(*f.Service(), "b\r\nc");
        QCOMPARE(f.mDurum->Lines(), (QStringList { "typed by the operator", "a", "", "", "b", "c", "" }));

        // The very first entry of an empty log keeps its empty line.
        Window fresh;
        WriteLog(*fresh.form->Service(), "");
        WriteLog(*fresh.form->Service(), "x");
        QCOMPARE(fresh.form->mDurum->Lines(), (QStringList { "", "x", "" }));
        // 300 entries overflow the view. The scroll bar then has a range, and the caret must sit
        // at the start of the last, empty line with that line in view.
        for (int i = 0; i < 300; ++i)
            WriteLog(*f.Service(), QStringLiteral("entry %1").arg(i));
        QCOMPARE(f.mDurum->textCursor().blockNumber(), f.mDurum->document()->blockCount() - 1);
        QVERIFY(!f.mDurum->textCursor().hasSelection());
        QCOMPARE(f.mDurum->textCursor().positionInBlock(), 0);
        QVERIFY(f.mDurum->verticalScrollBar()->maximum() > 0);
        QVERIFY2(f.mDurum->viewport()->rect().contains(f.mDurum->cursorRect()), "the newest line is in view");
    }

    // "Beklet" is the default; "Yeniden Gönder" and "Yapılmadı Say" each ask once more, naming the
    // device and defaulting to "Vazgeç", which goes back to the question.
    void unansweredJobQuestionHoldsByDefaultAndConfirmsSendingAgainAndNotDone()
    {
        using C = UnansweredJobChoice;
        // Button captions in order; a pressed index points into these lists, so in the question 0
        // is Yeniden Gönder and 3 is Beklet.
        const QStringList question { "Yeniden Gönder", "Yapılmadı Say", "Cihazda Tamamlandı", "Beklet" };
        const QStringList sendAgain { "Yeniden Gönder", "Vazgeç" };
        const QStringList notDone { "Yapılmadı Say", "Vazgeç" };
        // Traced example {1, 1, 3}: Yapılmadı Say opens its confirmation, Vazgeç (1) there goes
        // back to the question, and Beklet (3) holds. With {2}, the number typed from Typed comes
        // back as InvoiceNo.
        const struct {
            QList<int> Pressed; // buttons pressed in turn; -1 Escape
            QList<std::optional<QString>> Typed; // the invoice number fields, in turn
            C Expected;
            QString InvoiceNo;
            QList<QStringList> Boxes; // the buttons of each question box in turn
        } cases[] = {
            { { 0, 0 }, {}, C::SendAgain, {}, { question, sendAgain } },
            { { 0, -1, -1 }, {}, C::Hold, {}, { question, sendAgain, question } },
            { { 1, 0 }, {}, C::CountAsNotDone, {}, { question, notDone } },
            { { 1, 1, 3 }, {}, C::Hold, {}, { question, notDone, question } },
            { { 3 }, {}, C::Hold, {}, { question } },
            { { -1 }, {}, C::Hold, {}, { question } }, // Escape, or the box closed
            { { 2 }, { QStringLiteral("A-17") }, C::CompletedOnDevice, QStringLiteral("A-17"), { question } },
            { { 2 }, { QString() }, C::CompletedOnDevice, QString(), { question } }, // no number on the receipt
            // Back from the number: the question again, and Escape there holds.
            { { 2, -1 }, { std::nullopt }, C::Hold, {}, { question, question } },
        };
        for (const auto& c : cases) {
            Window w("[Device]\r\neATKodu=AT9\r\ncbPort=4568\r\neIpAdres=10.0.0.5\r\n");
            w.recorder->Answers.assign(c.Pressed.begin(), c.Pressed.end());
            w.recorder->Numbers.assign(c.Typed.begin(), c.Typed.end());
            QString shownDuring;
            // OnBox runs while a box is shown, so it catches the status line during the question;
            // after the call the line is back to "Servis çalışıyor".
            w.recorder->OnBox = [&](const test::RecordingBoxes::Box&) { shownDuring = w.form->lblDurum->text(); };
            // The core asks through its own port, which passes the question on to the window.
            UnansweredJob job;
            job.Id = 7;
            // The quote in the name checks that the status line shows the name exactly as given.
            job.Name = QStringLiteral("s\"1.ini");
            job.Text = QStringLiteral("\"s\\\"1.ini\" işi ...");
            // The call returns only after the whole exchange of boxes, so the recorded boxes are
            // complete when it is checked.
            const UnansweredJobAnswer answer = w.bridge->Link.Port().AskUnansweredJob(job);
            QCOMPARE(answer.Choice, c.Expected);
            QCOMPARE(answer.InvoiceNo, c.InvoiceNo);
            QCOMPARE(shownDuring, QStringLiteral("Operatör kararı bekleniyor: s\"1.ini"));
            QCOMPARE(w.form->lblDurum->text(), QStringLiteral("Servis çalışıyor"));
            QList<QStringList> shown;
            for (const auto& box : w.boxes) {
                QCOMPARE(box.caption, QString::fromUtf8(ApplicationTitle));
                // Invoice number dialogs are recorded too, but they have no buttons list to
                // compare and are skipped.
                if (box.invoiceNumber)
                    continue;
                shown << box.answers;
                // The question's default is Beklet; every confirmation defaults to Vazgeç, asks to
                // look at the last receipt and ends by naming the device.
                if (box.answers == question) {
                    QCOMPARE(box.answers[box.safe], QStringLiteral("Beklet"));
                    continue;
                }
                QCOMPARE(box.answers[box.safe], QStringLiteral("Vazgeç"));
                QVERIFY2(box.text.contains(QStringLiteral("son fişe bakın")), qPrintable(box.text));
                QVERIFY2(box.text.endsWith(QStringLiteral("\n\nYazarkasa: AT9 (10.0.0.5:4568)")), qPrintable(box.text));
            }
            QCOMPARE(shown, c.Boxes);
        }
    }

    // A sale that grew after it was taken: "Red Klasörüne Koy" is the default, Escape's and the
    // close box's, and sends nothing.
    void grownJobQuestionFilesInRedByDefault()
    {
        const struct {
            int Pressed; // -1 Escape
            GrownJobChoice Expected;
        } cases[] = {
            { -1, GrownJobChoice::FileRefused },
            { 0, GrownJobChoice::FileRefused },
            { 1, GrownJobChoice::SendAsNew },
        };
        for (const auto& c : cases) {
            Window w("[Device]\r\neATKodu=AT9\r\ncbPort=4568\r\neIpAdres=10.0.0.5\r\n");
            // One box only, whatever is pressed: -1 (Escape) and 0 both file the job in red, and 1
            // sends it as a new sale.
            w.recorder->Answers = { c.Pressed };
            QString shownDuring;
            w.recorder->OnBox = [&](const test::RecordingBoxes::Box&) { shownDuring = w.form->lblDurum->text(); };
            QCOMPARE(w.bridge->Link.Port().AskGrownJob("g.ini", "\"g.ini\" satışı ..."), c.Expected);
            QCOMPARE(shownDuring, QStringLiteral("Operatör kararı bekleniyor: g.ini"));
            QCOMPARE(w.boxes.size(), size_t(1));
            QCOMPARE(w.boxes[0].answers, (QStringList { "Red Klasörüne Koy", "Yeni Satış Olarak Gönder" }));
            QCOMPARE(w.boxes[0].answers[w.boxes[0].safe], QStringLiteral("Red Klasörüne Koy"));
        }
    }

    // Another window answered first: the question's box goes as if Escape was pressed.
    void aWithdrawnQuestionClosesItsBox()
    {
        ModalMessageBoxes boxes;
        // The zero-delay timer fires from the event loop that waits on the open question, so the
        // withdrawal closes it and the result is the safe index 1.
        QTimer::singleShot(0, this, [&boxes] { boxes.Withdraw(true); });
        QCOMPARE(boxes.Question(nullptr, "t", "q", { "Yeniden Gönder", "Beklet" }, 1), 1);
        // A confirmation the question would lead to is not shown either.
        QCOMPARE(boxes.InvoiceNumber(nullptr, "t", "n"), std::nullopt);
        // Withdraw(false) lifts the withdrawal; a new one arriving while the number dialog is open
        // closes it with no number.
        boxes.Withdraw(false);
        QTimer::singleShot(0, this, [&boxes] { boxes.Withdraw(true); });
        QCOMPARE(boxes.InvoiceNumber(nullptr, "t", "n"), std::nullopt);
    }

    // The boxes as they are shown: the safe answer is the default button and Escape's, and nothing
    // from a device, a proxy or a file is read as markup.
    void boxesShowPlainTextAndDefaultToTheSafeAnswer()
    {
        // Markup in every text: each must come back as literal text in a plain-format label.
        const QString html = QStringLiteral("<h1>502 Bad Gateway</h1><a href=x>proxy</a>");
        const auto error = MakeErrorBox(nullptr, "t", html, html);
        const auto question = MakeQuestionBox(nullptr, "t", html, { "Yeniden Gönder", "Beklet", "Yapılmadı Say" }, 1);
        const auto message = MakeMessageBox(nullptr, "t", html);
        for (QMessageBox* box : { error.get(), question.get(), message.get() }) {
            int shown = 0;
            for (const QLabel* label : box->findChildren<QLabel*>()) {
                if (label->text().isEmpty())
                    continue;
                QCOMPARE(label->textFormat(), Qt::PlainText);
                QCOMPARE(label->text(), html);
                ++shown;
            }
            // The error box shows two texts, the technical one and the explanation; the others
            // show one.
            QCOMPARE(shown, box == error.get() ? 2 : 1);
        }
        QCOMPARE(question->defaultButton()->text(), QStringLiteral("Beklet"));
        // The safe answer's button is both the default and the one Escape presses.
        QCOMPARE(question->escapeButton(), static_cast<QAbstractButton*>(question->defaultButton()));
    }

    // Every error box's second paragraph says, in Turkish, what happened where and what to do; the
    // short reason goes to the status line and the stop line of the log.
    void errorBoxesExplainInTurkish_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("names"); // a text the explanation must hold
        // Rows with this job path tie the advice to a job file, whose name then appears in the
        // explanation. Rows with an empty job speak of the window's own fields or the device.
        const QString job = QStringLiteral("/x/tavro/satis3.ini");
        QTest::newRow("unreachable") << "REST request failed: Execution of request terminated with unknown error"
                                     << ""
                                     << "yazarkasaya bağlanılamadı"
                                     << "Yazarkasaya bağlanılamadı (10.0.0.5:4567). Cihaz açık mı, ağ kablosu takılı "
                                        "mı, IP adresi doğru mu?";
        QTest::newRow("status 503") << "HTTP/1.1 503 Service Unavailable"
                                    << ""
                                    << "yazarkasa hata verdi (HTTP 503)"
                                    << "Yazarkasa (10.0.0.5:4567, seri no AT9) isteği işleyemedi (HTTP 503)";
        QTest::newRow("not JSON") << "The device's reply is not a JSON object: \"<h1>x</h1>\""
                                  << ""
                                  << "yazarkasa yanıtı okunamadı"
                                  << "10.0.0.5:4567 adresinden gelen yanıt";
        QTest::newRow("wrong kind") << "Invalid class typecast" << job << "yazarkasa yanıtı beklenen biçimde değil"
                                    << "(10.0.0.5:4567, seri no AT9)";
        QTest::newRow("certificate")
            << "The payment recorder AT9 at 10.0.0.5:4567 presented a different certificate from the one recorded"
            << ""
            << "yazarkasa sertifikası değişti"
            << "[Sertifika] bölümünden AT9 satırını silerek";
        QTest::newRow("address from the window") << "The device port \"x\" is not valid."
                                                 << ""
                                                 << "cihaz adresi geçersiz"
                                                 << "Soldaki IP adresi ya da port alanı";
        QTest::newRow("address from a job")
            << "The device IP address \"\" is not valid." << job << "cihaz adresi geçersiz"
            << "\"satis3.ini\" iş dosyasının [YazarKasa]";
        QTest::newRow("not UTF-8") << "No mapping for the Unicode character exists in the target multi-byte code page"
                                   << job << "iş dosyası UTF-8 değil"
                                   << "\"satis3.ini\" iş dosyası UTF-8 olarak";
        QTest::newRow("job file not written")
            << "Cannot create file \"/x/tavro/satis3.ini\". Permission denied" << job << "dosya yazılamadı"
            << "/x/tavro/satis3.ini yazılamadı.";
        QTest::newRow("settings not written") << "Unable to write to /x/Ayar.ini"
                                              << ""
                                              << "dosya yazılamadı"
                                              << "/x/Ayar.ini yazılamadı.";
        QTest::newRow("anything else") << "Something new"
                                       << ""
                                       << "beklenmeyen hata"
                                       << "ayrıntı günlüktedir";
    }

    void errorBoxesExplainInTurkish()
    {
        QFETCH(QString, message);
        QFETCH(QString, job);
        QFETCH(QString, reason);
        QFETCH(QString, names);
        // The device fields given are serial AT9, port 4567 and address 10.0.0.5. The reason must
        // match exactly, while the explanation need only contain the named text.
        const ErrorAdvice advice = AdviceFor(message, { "AT9", "4567", "10.0.0.5" }, job);
        QCOMPARE(advice.Reason, reason);
        QVERIFY2(advice.Explanation.contains(names), qPrintable(advice.Explanation));
    }

    // Qt's own buttons speak Turkish whatever the system's language: the boxes' OK is ours, and
    // Qt's other texts come from its Turkish translation, installed under an English system too.
    void standardButtonsSpeakTurkish()
    {
        // The default locale is US English for this test only; the scope guard puts it back even
        // when a check fails and returns early.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        QCOMPARE(MakeMessageBox(nullptr, "t", "x")->button(QMessageBox::Ok)->text(), QStringLiteral("Tamam"));
        QCOMPARE(MakeErrorBox(nullptr, "t", "x", "y")->button(QMessageBox::Ok)->text(), QStringLiteral("Tamam"));
        QTranslator turkish;
        // Yes and No are Qt's own buttons, not this program's, so showing "Hayır" proves Qt's
        // Turkish translation was found and installed; the '&' is removed because Qt's caption
        // carries a mnemonic.
        QVERIFY(InstallQtTranslation(turkish, QtTranslationFolders()));
        QMessageBox yesNo(QMessageBox::Question, "t", "x", QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(yesNo.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("Hayır"));
        QCoreApplication::removeTranslator(&turkish);
    }

    // An error box leads with the Turkish explanation; the technical text, byte for byte as the
    // log has it, comes last. A box without an explanation shows its text alone.
    void errorBoxesLeadWithTurkish()
    {
        const QString technical = QStringLiteral("HTTP/1.1 503 Service Unavailable.");
        const QString turkish = QStringLiteral("Yazarkasa isteği işleyemedi.");
        // MakeErrorBox takes the technical text before the explanation; in the box the explanation
        // leads and the technical text becomes the informative text.
        const auto error = MakeErrorBox(nullptr, "t", technical, turkish);
        QCOMPARE(error->text(), turkish);
        QCOMPARE(error->informativeText(), technical);
        const auto bare = MakeErrorBox(nullptr, "t", technical, {});
        QCOMPARE(bare->text(), technical);
        QVERIFY(bare->informativeText().isEmpty());
    }

    void invoiceNumberMustBeTypedTheSameTwice()
    {
        InvoiceNumberDialog dialog(nullptr, "t", "x");
        const struct {
            QString First, Second;
            bool Accepted;
        } cases[] = {
            { "", "", true }, // the receipt has no number
            { "A-17", "A-17", true },
            { "A-17", "", false },
            { "A-17", "A-71", false },
            { "A-17", "a-17", false },
        };
        // One dialog is reused across cases. Accept is enabled only when both fields match
        // exactly, case included, and two empty fields count as a match.
        for (const auto& c : cases) {
            dialog.First->setText(c.First);
            dialog.Second->setText(c.Second);
            QCOMPARE(dialog.Accept->isEnabled(), c.Accepted);
            if (c.Accepted)
                QCOMPARE(dialog.Number(), c.First);
        }
    }

    void operatorsOwnRequestsAreNeverRecordedAsTheJobInHand()
    {
        // Stands for the journal of an inbox job that is being sent while the operator clicks.
        struct Job final : ExchangeJournal {
            // Counts every call the journal receives; the operator's click must leave it at zero.
            int Recorded = 0;
            std::optional<HttpResult> RecordedReply(Endpoint) override { return std::nullopt; }
            void Sending(Endpoint, const HttpRequest&) override { ++Recorded; }
            void Received(const HttpResult&) override { ++Recorded; }
        } job;
        Window w;
        test::ScriptedTransport device;
        device.ThenJson("{\"HasError\":false}");
        // The scripted device answers the single request with the queued JSON; the link is marked
        // connected and given device fields, so the click goes straight to the device.
        w.bridge->Link.SetTransport(&device);
        w.bridge->Link.Baglandi = true;
        w.bridge->Link.SetFieldsQuietly({ "AT1", "4568", "127.0.0.1" });
        w.bridge->Link.SetJournal(&job);

        // The X report is sent while the job's journal is set: the device gets it once, the
        // journal records nothing, and the link keeps that journal afterwards.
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
        // Traced: a 200-character hint is cut to 127, and in the balloon a 100-character title
        // becomes 63 and a 300-character text 255.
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
        // Separators no system would give, so a fresh read is seen as a change.
        const RegionalSettings stale { u'x', u'y', u'z' };
        link.Regional = stale;
        // A LocaleChange sent straight to the form makes the link read the separators from the
        // system again.
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(w.form.get(), &change);
        QVERIFY(link.Regional == RegionalSettings::FromSystem());
#ifdef _WIN32
        // Windows tells every window; Qt passes it by without a LocaleChange.
        link.Regional = stale;
        MSG msg {};
        msg.hwnd = reinterpret_cast<HWND>(w.form->winId());
        msg.message = WM_SETTINGCHANGE;
        // The filter returns false, so the message is not consumed, yet by then the separators
        // have been read again.
        msg.lParam = reinterpret_cast<LPARAM>(L"intl");
        qintptr result = 0;
        QVERIFY(!QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &msg, &result));
        QVERIFY(link.Regional == RegionalSettings::FromSystem());
#endif
    }
};

// Creates the application object the widgets need and runs every test slot above.
QTEST_MAIN(TAnaFormTest)
#include "TAnaFormTest.moc"
