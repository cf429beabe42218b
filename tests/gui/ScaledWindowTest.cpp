#include "gui/InvoiceNumberDialog.h"
#include "gui/MessageBoxes.h"
#include "gui/TAnaForm.h"

#include "support/WindowHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace orvento;

// The window and its dialogs on a 1366x768 screen at the scaling CTest runs this class with
// (QT_SCALE_FACTOR 1, 1.5 and 2): every control of the left panel can be brought into view, and
// the dialogs grow with their texts. Nothing here assumes a size in pixels: each check compares a
// control with the room it is given. With ORVENTO_SCREENSHOT set to a file name, the window is
// saved there as the operator's guide shows it.
class ScaledWindowTest : public QObject {
    Q_OBJECT

    static bool Inside(const QWidget* widget, const QWidget* area)
    {
        const QRect shown(widget->mapTo(area->window(), QPoint(0, 0)), widget->size());
        const QRect room(area->mapTo(area->window(), QPoint(0, 0)), area->size());
        return room.contains(shown);
    }

private slots:
    void everyControlOfThePanelCanBeReached()
    {
        test::WindowHarness w(4568);
        TAnaForm& f = *w.form;
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        qInfo("scale %.2f, screen %dx%d", f.devicePixelRatioF(), f.screen()->geometry().width(),
            f.screen()->geometry().height());
        QVERIFY(f.screen()->availableGeometry().contains(f.geometry()));
        QScrollArea* scroll = f.PanelScroll;

        QVERIFY(Inside(scroll, &f));
        // A panel taller than its room shows its scroll bar, and is never narrowed by it: the column
        // makes room for the bar.
        const QScrollBar* bar = scroll->verticalScrollBar();
        QTRY_VERIFY(f.Panel1->height() <= scroll->viewport()->height() || bar->isVisible());
        QTRY_COMPARE(scroll->viewport()->width(), f.Panel1->width());
        QVERIFY(!bar->isVisible() || Inside(bar, &f));
        QVERIFY(f.Panel1->height() >= f.Panel1->minimumHeight());
        QVERIFY(f.Button7->geometry().top() > f.btnIsGecmisi->geometry().bottom());
        const QList<QWidget*> controls { f.cbxOtomatikFis, f.lblDurum, f.eIpAdres, f.btnBaglan, f.eATKodu, f.cbPort,
            f.btnOdemeTipiOlustur, f.btnRestart, f.btnRaporZ, f.btnReportX, f.btnTopluGunSonu, f.lblFaturaNo,
            f.eFaturaNo, f.Button1, f.btnIsGecmisi, f.Button7 };
        for (QWidget* control : controls) {
            // Scrolled to as a whole (a field's own scrolling shows only its caret).
            const QRect at(control->mapTo(f.Panel1, QPoint(0, 0)), control->size());
            scroll->ensureVisible(at.center().x(), at.center().y(), at.width() / 2 + 1, at.height() / 2 + 1);
            QVERIFY2(Inside(control, scroll->viewport()),
                qPrintable(QStringLiteral("%1 at %2,%3 %4x%5, scrolled %6 of %7, viewport height %8")
                               .arg(control->objectName())
                               .arg(control->x())
                               .arg(control->y())
                               .arg(control->width())
                               .arg(control->height())
                               .arg(scroll->verticalScrollBar()->value())
                               .arg(scroll->verticalScrollBar()->maximum())
                               .arg(scroll->viewport()->height())));
        }
        if (const QByteArray path = qgetenv("ORVENTO_SCREENSHOT"); !path.isEmpty()) {
            scroll->verticalScrollBar()->setValue(0);
            QVERIFY(f.grab().save(QString::fromLocal8Bit(path)));
        }
    }

    // The invoice number dialog grows for its mismatch line and shows a whole invoice number; a
    // box grows for its text.
    void dialogsGrowWithTheirTexts()
    {
        InvoiceNumberDialog dialog(nullptr, QStringLiteral("Orvento Connection vs.1.02.01"),
            QStringLiteral("Cihazın bastığı fişteki fatura numarasını iki kez girin. Fişte numara yoksa iki alanı da "
                           "boş bırakın."));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString number = QStringLiteral("GIB2026000000123");
        dialog.First->setText(number);
        dialog.Second->setText(QStringLiteral("GIB2026000000132"));
        QVERIFY(dialog.Mismatch->isVisible());
        QTRY_VERIFY(dialog.height() >= dialog.minimumSizeHint().height());
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (!label->isVisible())
                continue;
            QVERIFY2(Inside(label, &dialog), qPrintable(label->text()));
            const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            QVERIFY2(label->height() >= needed, qPrintable(label->text()));
            QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(label->text()));
        }
        // The whole number is in sight, with the field's own margins.
        const QLineEdit* field = dialog.First;
        QVERIFY(field->width() > field->fontMetrics().horizontalAdvance(number) + field->textMargins().left()
                + field->textMargins().right());

        const QString long_ = QStringLiteral("Yazarkasaya bağlanılamadı (127.0.0.1:4568). Cihaz açık mı, ağ kablosu "
                                             "takılı mı, IP adresi doğru mu? ")
                                  .repeated(3);
        const auto box = MakeErrorBox(nullptr, QStringLiteral("t"), QStringLiteral("REST request failed."), long_);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            QVERIFY2(Inside(label, box.get()), qPrintable(label->text()));
            if (label->wordWrap())
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        }
    }
};

QTEST_MAIN(ScaledWindowTest)
#include "ScaledWindowTest.moc"
