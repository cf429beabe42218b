// The activity log view on its own: what it shows for a line, and that it keeps no history.

#include "gui/LogView.h"

#include <QTest>
#include <QTextDocument>

using namespace orvento;

class LogViewTest : public QObject {
    Q_OBJECT

private slots:
    // The text document breaks lines at these characters; the view shows their escapes instead,
    // so one entry line stays one line and the character stays visible.
    void lineAndParagraphSeparatorsShowAsTheirEscapes()
    {
        LogView view;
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
};

QTEST_MAIN(LogViewTest)
#include "LogViewTest.moc"
