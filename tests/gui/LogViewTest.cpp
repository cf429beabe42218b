// The activity log view on its own: what it shows for a line, and that it keeps no history.

#include "gui/LogView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using namespace orvento;

namespace {

QStringList Numbered(int from, int to)
{
    QStringList lines;
    for (int i = from; i <= to; ++i)
        lines << QStringLiteral("line %1").arg(i, 5, 10, QLatin1Char('0')); // all as wide as each other
    return lines;
}

// A request body as the log shows it: one line of a few kilobytes.
QString LongLine(int n)
{
    return QStringLiteral("{\"Note\": \"%1 ").arg(n) + QStringLiteral("Kalem adı, miktar ve fiyat ").repeated(90)
        + QStringLiteral("\"}");
}

// What is wrong with the caret, if anything: it must stand at the start of the last line with
// nothing selected, and that line must be on screen.
QString CaretProblem(const LogView& view)
{
    const QTextCursor caret = view.textCursor();
    if (caret.blockNumber() != view.document()->blockCount() - 1 || caret.positionInBlock() != 0)
        return QStringLiteral("the caret is not at the start of the last line");
    if (caret.hasSelection())
        return QStringLiteral("text is selected");
    if (!view.viewport()->rect().contains(view.cursorRect()))
        return QStringLiteral("the newest line is scrolled out of view");
    return {};
}

// The first pixel, row by row, where two pictures of the same size differ; (-1, -1) where none does.
QPoint FirstDifference(const QImage& a, const QImage& b)
{
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return { x, y };
    return { -1, -1 };
}

// Where the screen, painted bit by bit as lines came, differs from what the view draws afresh,
// if anywhere: a difference is a part left unpainted or moved to the wrong place.
QString ScreenDifference(LogView& view)
{
    QTest::qWait(LogView::ScrollBarRepaintMs + 50); // the scroll bar catches up
    const QImage onScreen = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (onScreen.size() != fresh.size())
        return QStringLiteral("the screen shows no window of the view's size");
    const QPoint at = FirstDifference(onScreen, fresh);
    return at.x() < 0 ? QString() : QStringLiteral("the screen differs from the view at %1,%2").arg(at.x()).arg(at.y());
}

// Where the two viewports' pictures differ, if anywhere. Each is taken with its window active, so
// that both show their caret.
QString PictureDifference(QWidget& drawn, QWidget& expected)
{
    auto picture = [](QWidget& viewport) {
        viewport.activateWindow();
        viewport.parentWidget()->setFocus();
        if (!QTest::qWaitForWindowActive(viewport.window()))
            return QImage();
        return viewport.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage a = picture(drawn);
    const QImage b = picture(expected);
    if (a.isNull() || b.isNull())
        return QStringLiteral("a window did not become active");
    if (a.size() != b.size())
        return QStringLiteral("the pictures differ in size");
    const QPoint at = FirstDifference(a, b);
    return at.x() < 0 ? QString() : QStringLiteral("the pictures differ at %1,%2").arg(at.x()).arg(at.y());
}

} // namespace

// Passes when the text telling what is wrong is empty, and fails with it otherwise.
#define VERIFY_NONE(problem)                                                                                           \
    do {                                                                                                               \
        const QString text = (problem);                                                                                \
        QVERIFY2(text.isEmpty(), qPrintable(text));                                                                    \
    } while (false)

class LogViewTest : public QObject {
    Q_OBJECT

private slots:
    // The text document breaks lines at these characters; the view shows their escapes instead,
    // so one entry line stays one line and the character stays visible.
    void lineAndParagraphSeparatorsShowAsTheirEscapes()
    {
        LogView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.AppendLines({ QStringLiteral("{\"a\":\"x\u2028y\u2029z\"}"), QString(QChar(0xFDD0)) + QChar(0xFDD1),
            QStringLiteral("\\u2028 stays as typed") });

        QCOMPARE(view.Lines(),
            (QStringList { QStringLiteral(R"({"a":"x\u2028y\u2029z"})"), QStringLiteral(R"(\ufdd0\ufdd1)"),
                QStringLiteral("\\u2028 stays as typed") }));
        QCOMPARE(view.document()->blockCount(), 3);
        QCOMPARE(view.document()->lineCount(), 3);
    }

    // A day's log would otherwise be kept twice, once as undo history, and Ctrl+Z would take
    // entries out of it.
    void keepsNoUndoHistory()
    {
        LogView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.AppendLines({ QStringLiteral("first"), QString() });
        view.AppendLines({ QStringLiteral("second"), QString() });
        QCOMPARE(view.document()->availableUndoSteps(), 0);

        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(view.Lines(), (QStringList { "first", "", "second", "" }));

        // The operator's own typing is not kept either.
        QTest::keyClicks(&view, QStringLiteral("typed"));
        QCOMPARE(view.document()->availableUndoSteps(), 0);
    }

    // A long uptime must not grow the view without end: the oldest lines drop off the top, the
    // gutter goes on counting, and the view still follows the newest line.
    void keepsTheLatestTenThousandLinesAndCountsOn()
    {
        LogView view;
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        view.AppendLines(Numbered(1, 9999));
        QCOMPARE(view.document()->blockCount(), 9999);
        view.AppendLines(Numbered(10000, 10000));
        QCOMPARE(view.Lines(), Numbered(1, 10000));
        QCOMPARE(view.LineNumber(view.document()->firstBlock()), 1);

        view.AppendLines(Numbered(10001, 10003));
        QCOMPARE(view.Lines(), Numbered(4, 10003));
        QCOMPARE(view.LineNumber(view.document()->firstBlock()), 4);
        QCOMPARE(view.LineNumber(view.document()->lastBlock()), 10003);
        VERIFY_NONE(CaretProblem(view));

        // A few screenfuls in one go: all that was on screen moves out of it.
        QApplication::setCursorFlashTime(0); // a steady caret, the same in both pictures
        view.AppendLines(Numbered(10004, 13003));
        QCoreApplication::processEvents();
        QCOMPARE(view.Lines(), Numbered(3004, 13003));
        VERIFY_NONE(CaretProblem(view));
        VERIFY_NONE(ScreenDifference(view));

        // More than the view holds in one go.
        view.AppendLines(Numbered(13004, 35000));
        QCOMPARE(view.Lines(), Numbered(25001, 35000));
        QCOMPARE(view.LineNumber(view.document()->firstBlock()), 25001);
        QCOMPARE(view.LineNumber(view.document()->findBlockByNumber(9999)), 35000);
        // The gutter has grown to show the whole number.
        const int gutter = view.viewport()->geometry().left() - view.contentsRect().left();
        QVERIFY(gutter >= view.fontMetrics().horizontalAdvance(QStringLiteral("35000")) + 4);
        VERIFY_NONE(CaretProblem(view));
    }

    // Hidden, the view keeps what is appended aside, the latest ten thousand lines of it, and
    // takes it in when shown; the line numbers count every line all the same.
    void keepsTheLinesAsideWhileHidden()
    {
        LogView view;
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.AppendLines(Numbered(1, 100));
        view.hide();
        for (int n = 101; n <= 10100; n += 100)
            view.AppendLines(Numbered(n, n + 99));
        QCOMPARE(view.document()->blockCount(), 100);
        QCOMPARE(view.Lines(), Numbered(101, 10100));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.Lines(), Numbered(101, 10100));
        QCOMPARE(view.LineNumber(view.document()->firstBlock()), 101);
        QCOMPARE(view.LineNumber(view.document()->lastBlock()), 10100);
        VERIFY_NONE(CaretProblem(view));

        // A few screenfuls while hidden: what was on screen is gone, and the screen shows the rest.
        QApplication::setCursorFlashTime(0); // a steady caret, the same in both pictures
        view.hide();
        view.AppendLines(Numbered(10101, 13100));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.Lines(), Numbered(3101, 13100));
        VERIFY_NONE(CaretProblem(view));
        VERIFY_NONE(ScreenDifference(view));

        // More than the view holds while hidden.
        view.hide();
        view.AppendLines(Numbered(13101, 28100));
        QCOMPARE(view.Lines(), Numbered(18101, 28100));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.Lines(), Numbered(18101, 28100));
        QCOMPARE(view.LineNumber(view.document()->firstBlock()), 18101);
        VERIFY_NONE(CaretProblem(view));
    }

    // Painting a line shapes it anew; a line of letters standing alone looks the same without,
    // so only a line with a combining mark or joined characters is shaped.
    // Errors stand out: refusals, causes, and the summaries of jobs filed into red or left
    // without an answer; everything else keeps the view's own colour.
    void errorsStandOut()
    {
        LogView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const struct {
            QString line;
            bool error;
        } cases[] = {
            { "HATA : E12 = Kart okunamadı", true },
            { "HATA KODU :E1 = x", true },
            { "Neden: Connection refused", true },
            { "b.ini · SATIŞ · 50,00 TL → red, HATA E12 Kart okunamadı", true },
            { "u.ini · SATIŞ → cevap alınamadı", true },
            { "a.ini · SATIŞ · 1.234,50 TL → onay, fatura A-100", false },
            { "{\"Message\":\"HATA yok\"}", false },
            { "---Satış İsteği Gönderildi---", false },
        };
        for (const auto& c : cases) {
            view.AppendLines({ c.line });
            const QTextCharFormat format = view.document()->lastBlock().begin().fragment().charFormat();
            QVERIFY2(format.foreground().color() == (c.error ? LogView::ErrorColor : QColor(Qt::black))
                    || (!c.error && !format.hasProperty(QTextFormat::ForegroundBrush)),
                qPrintable(c.line));
            QCOMPARE(format.hasProperty(QTextFormat::ForegroundBrush), c.error);
        }
    }

    void shapesOnlyTheLinesThatNeedIt()
    {
        LogView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QString plain = QStringLiteral(
            "{\"Kalem adı\": \"Çay 500 g İĞÜŞÖÇığüşöç ½ € – “q” ‘x’ ffi fl → © ®\", \"Tutar\": 60.00}");
        view.AppendLines(
            { plain, QStringLiteral("Cafe\u0301 ve a\u0308"), QStringLiteral("\U0001F642 \u200D"), QString() });
        auto strategy = [&view](int line) {
            return view.document()->findBlockByNumber(line).begin().fragment().charFormat().fontStyleStrategy();
        };
        QCOMPARE(strategy(0), QFont::PreferNoShaping);
        QVERIFY(strategy(1) != QFont::PreferNoShaping);
        QVERIFY(strategy(2) != QFont::PreferNoShaping);

        // Drawn in the view's face both ways, the plain line is the same to the pixel.
        auto drawn = [&](QFont::StyleStrategy how) {
            QFont font = view.font();
            font.setStyleStrategy(how);
            QImage image(view.fontMetrics().horizontalAdvance(plain) + 20, 30, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            QTextLayout layout(plain, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            layout.draw(&painter, QPointF(2, 2));
            return image;
        };
        QCOMPARE(drawn(QFont::PreferNoShaping), drawn(QFont::PreferDefault));
    }

    // The view draws a long line only as far as it shows it: the picture must be Qt's own for the
    // same text, at the start of the lines and scrolled sideways to a line's end, with text selected,
    // and for long lines whose later part is of other proportions, has tabs, runs right to left or
    // is shaped.
    void drawsLongLinesAsQtDoes()
    {
        QApplication::setCursorFlashTime(0); // a steady caret, the same in both pictures
        const QString tail = QStringLiteral(" Kalem adı, miktar ve fiyat").repeated(40);
        const QStringList lines { LongLine(1), QStringLiteral("kısa satır"),
            LongLine(2) + QStringLiteral("₺ → 漢字 \u2713 \u0394 \u2A0C \u27F6 \u29BE") + tail,
            QStringLiteral("\tiki\tsekme\tarası") + tail,
            QStringLiteral("Fiş ") + tail + QStringLiteral(" \u05E9\u05DC\u05D5\u05DD ") + tail,
            QStringLiteral("Fiş ") + QStringLiteral("\u05E9\u05DC\u05D5\u05DD ").repeated(100) + tail,
            QStringLiteral("Cafe\u0301") + tail, QStringLiteral("0123456789").repeated(30), QString() };
        LogView view;
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.AppendLines(lines);

        QPlainTextEdit qt;
        qt.setFont(view.font());
        qt.setLineWrapMode(QPlainTextEdit::NoWrap);
        qt.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        qt.resize(500 - view.GutterWidth(), 300);
        qt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&qt));
        qt.setPlainText(lines.join(QLatin1Char('\n')));
        QCOMPARE(qt.viewport()->size(), view.viewport()->size());
        QVERIFY(view.fontMetrics().horizontalAdvance(lines[0]) > 10 * view.viewport()->width());

        auto both = [&](auto&& step) {
            for (QPlainTextEdit* edit : { static_cast<QPlainTextEdit*>(&view), &qt }) {
                QTextCursor cursor(edit->document());
                step(cursor);
                edit->setTextCursor(cursor);
                edit->ensureCursorVisible();
            }
            QCoreApplication::processEvents();
        };
        both([](QTextCursor& c) { c.movePosition(QTextCursor::End); });
        VERIFY_NONE(PictureDifference(*view.viewport(), *qt.viewport()));
        both([](QTextCursor& c) { c.setPosition(40), c.setPosition(90, QTextCursor::KeepAnchor); });
        VERIFY_NONE(PictureDifference(*view.viewport(), *qt.viewport()));
        for (int line : { 0, 2, 3, 4, 5, 6, 7 }) {
            both([&](QTextCursor& c) {
                c.setPosition(view.document()->findBlockByNumber(line).position());
                c.movePosition(QTextCursor::EndOfBlock);
            });
            QVERIFY(view.horizontalScrollBar()->value() > 0);
            VERIFY_NONE(PictureDifference(*view.viewport(), *qt.viewport()));
            // The caret is drawn by the whole line; scrolled sideways, the other lines are not.
            both([&](QTextCursor& c) {
                c.setPosition(view.document()->findBlockByNumber(line).position());
                c.movePosition(QTextCursor::EndOfBlock);
                c.movePosition(QTextCursor::Down);
            });
            VERIFY_NONE(PictureDifference(*view.viewport(), *qt.viewport()));
        }
    }

    // Hidden in the tray the view only takes the lines; shown again, it shows the newest at once,
    // also after the operator had moved the caret.
    void showsTheNewestLineWhenShownAgain()
    {
        // Every entry ends in an empty line.
        auto entry = [](int from, int to) { return Numbered(from, to) << QString(); };
        LogView view;
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.AppendLines(entry(1, 30));
        view.hide();
        for (int n = 31; n < 400; n += 10)
            view.AppendLines(entry(n, n + 9));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        VERIFY_NONE(CaretProblem(view));
        VERIFY_NONE(ScreenDifference(view));

        view.moveCursor(QTextCursor::Start);
        view.hide();
        view.AppendLines(entry(401, 600));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        VERIFY_NONE(CaretProblem(view));
    }

    // Each entry repaints only what it changed; the screen must still end up showing the view
    // as it is: while the view fills, once it scrolls, at its cap where lines drop off the top,
    // with long lines, after the operator scrolled to the top, and after being hidden.
    void screenShowsEveryEntryWhereItBelongs()
    {
        QApplication::setCursorFlashTime(0); // a steady caret, the same in both pictures
        LogView view;
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        auto request = [&view](int n) {
            for (const QStringList& entry :
                { QStringList { QString() }, { QStringLiteral("---- %1 İstek Gönderiliyor ----").arg(n), QString() },
                    { LongLine(n), QString() },
                    { QStringLiteral("PAVO :AT0000124707 Cihazla Eşleşildi"), QString() } }) {
                view.AppendLines(entry);
                QCoreApplication::processEvents();
            }
        };
        request(1);
        VERIFY_NONE(ScreenDifference(view));
        for (int n = 2; n < 10; ++n)
            request(n);
        VERIFY_NONE(ScreenDifference(view));

        view.AppendLines(Numbered(1, LogView::MaxLines - 20));
        QCoreApplication::processEvents();
        for (int n = 10; n < 16; ++n) {
            request(n);
            VERIFY_NONE(ScreenDifference(view));
        }
        QCOMPARE(view.document()->blockCount(), LogView::MaxLines);
        VERIFY_NONE(CaretProblem(view));

        view.verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        request(16);
        VERIFY_NONE(ScreenDifference(view));
        VERIFY_NONE(CaretProblem(view));

        view.hide();
        request(17);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        request(18);
        VERIFY_NONE(ScreenDifference(view));
        VERIFY_NONE(CaretProblem(view));
    }
};

QTEST_MAIN(LogViewTest)
#include "LogViewTest.moc"
