// The window's typefaces and its drawn icon.

#include "gui/GuiArt.h"
#include "gui/IconFile.h"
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

    // The executable's icon file holds the drawn mark at every size Windows asks for, as Windows
    // reads an icon file: a directory of entries, each pointing at its PNG.
    void theIconFileHoldsTheDrawnMarkAtEverySize()
    {
        const QIcon mark = TrayIconImage();
        const QByteArray file = IconFileBytes(mark, ExecutableIconSizes);
        const auto number = [&](qsizetype at, int bytes) {
            quint32 value = 0;
            for (int i = bytes - 1; i >= 0; --i)
                value = (value << 8) | quint8(file.at(at + i));
            return value;
        };
        QCOMPARE(number(0, 2), 0u);
        QCOMPARE(number(2, 2), 1u); // an icon
        QCOMPARE(qsizetype(number(4, 2)), ExecutableIconSizes.size());
        quint32 end = quint32(6 + 16 * ExecutableIconSizes.size());
        for (qsizetype i = 0; i < ExecutableIconSizes.size(); ++i) {
            const int size = ExecutableIconSizes[i];
            const qsizetype entry = 6 + 16 * i;
            QCOMPARE(int(quint8(file.at(entry))), size == 256 ? 0 : size);
            QCOMPARE(int(quint8(file.at(entry + 1))), size == 256 ? 0 : size);
            QCOMPARE(number(entry + 4, 2), 1u); // planes
            QCOMPARE(number(entry + 6, 2), 32u); // bits per pixel
            const quint32 length = number(entry + 8, 4);
            const quint32 offset = number(entry + 12, 4);
            QCOMPARE(offset, end); // one after the other, nothing between
            end += length;
            QImage image;
            QVERIFY(image.loadFromData(file.mid(offset, length), "PNG"));
            QCOMPARE(image.size(), QSize(size, size));
            QCOMPARE(image.convertToFormat(QImage::Format_ARGB32),
                mark.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32));
        }
        QCOMPARE(qsizetype(end), file.size());
    }
};

QTEST_MAIN(GuiArtTest)
#include "GuiArtTest.moc"
