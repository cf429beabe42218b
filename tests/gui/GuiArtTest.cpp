// The window's typefaces and its drawn icon.

#include "gui/GuiArt.h"
#include "gui/LogView.h"

#include "support/WindowHarness.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>

using namespace orvento;

class GuiArtTest : public QObject {
    Q_OBJECT

private slots:
    void firstInstalledFindsTheNearestFaceThatIsThere()
    {
        struct Case {
            const char* name;
            QStringList candidates, installed;
            QString expected;
        };
        const Case cases[] = {
            { "the face itself", { "Tahoma", "Verdana" }, { "Verdana", "Tahoma" }, "Tahoma" },
            { "the first substitute installed", { "Tahoma", "Verdana", "DejaVu Sans" }, { "DejaVu Sans", "Verdana" },
                "Verdana" },
            { "case does not matter", { "Courier New" }, { "courier new" }, "Courier New" },
            { "a foundry after the name", { "Noto Sans" }, { "Noto Sans [GOOG]" }, "Noto Sans" },
            { "a longer name is another face", { "DejaVu Sans" }, { "DejaVu Sans Mono" }, "" },
            { "none installed", { "Segoe UI", "Selawik" }, { "DejaVu Sans" }, "" },
        };
        for (const Case& c : cases)
            QVERIFY2(FirstInstalled(c.candidates, c.installed) == c.expected, c.name);
    }

    // A face that is not installed makes every font built from it search the system for a
    // substitute; the window asks only for faces that are there.
    void theWindowAsksOnlyForInstalledFaces()
    {
        const QStringList installed = QFontDatabase::families();
        for (const QString family : { "Segoe UI", "Tahoma", "Courier New" }) {
            const QString chosen = InstalledFamily(family);
            QVERIFY2(!FirstInstalled({ chosen }, installed).isEmpty(), qPrintable(family + " -> " + chosen));
            if (!FirstInstalled({ family }, installed).isEmpty())
                QCOMPARE(chosen, family);
        }
        QCOMPARE(InstalledFamily("Arial Black"), QStringLiteral("Arial Black"));

        // Menus and drop-down lists are windows of their own in the system's font.
        test::WindowHarness w(1);
        QList<QWidget*> widgets = w.form->findChildren<QWidget*>();
        widgets << w.form.get();
        for (const QWidget* widget : widgets)
            if (widget->window() == w.form.get()) {
                // Where two foundries have a face, Qt names the one it draws with "Family [foundry]".
                const QString asked = widget->font().family();
                const QString drawn = QFontInfo(widget->font()).family();
                QVERIFY2(!FirstInstalled({ asked }, { drawn }).isEmpty(),
                    qPrintable(widget->objectName() + ": asked for " + asked + ", drawn in " + drawn));
            }
        QCOMPARE(QFontInfo(w.form->mDurum->font()).fixedPitch(), true);
    }

    // The icon is drawn at each size when a platform first asks for it, on a clear background.
    void trayIconDrawsTheMarkWhenAsked()
    {
        const QIcon icon = TrayIconImage();
        QCOMPARE(icon.availableSizes(), (QList<QSize> { { 16, 16 }, { 22, 22 }, { 32, 32 }, { 48, 48 }, { 64, 64 } }));
        for (const int side : { 16, 32, 24 }) {
            const QPixmap pixmap = icon.pixmap(QSize(side, side));
            QCOMPARE(pixmap.size(), QSize(side, side));
            const QImage image = pixmap.toImage();
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // a rounded corner
            QCOMPARE(qAlpha(image.pixel(side - 1, side - 1)), 0);
            QCOMPARE(qAlpha(image.pixel(side / 4, side / 2)), 255); // the receipt
            QCOMPARE(icon.pixmap(QSize(side, side)).cacheKey(), pixmap.cacheKey());
        }
    }

    // The service's state shows as a dot of its colour in the mark's corner, at every size.
    void trayIconCarriesTheStatesColour()
    {
        const QColor red(0xd0, 0x21, 0x21);
        for (const int side : { 16, 32 }) {
            const QImage plain = TrayIconImage().pixmap(QSize(side, side)).toImage();
            const QImage badged = TrayIconImage(red).pixmap(QSize(side, side)).toImage();
            const QPoint dot(side * 3 / 4, side * 3 / 4);
            QCOMPARE(QColor(badged.pixel(dot)), red);
            QVERIFY(QColor(plain.pixel(dot)) != red);
            QCOMPARE(badged.pixel(side / 4, side / 4), plain.pixel(side / 4, side / 4)); // the mark itself
        }
    }
};

QTEST_MAIN(GuiArtTest)
#include "GuiArtTest.moc"
