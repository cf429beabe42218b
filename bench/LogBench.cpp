// The activity log while the window is shown: what one request's log entries cost (the empty
// entry, the request banner, the request body as one line of about 2.2 KB and the outcome line,
// each followed by letting pending events run once, as WriteLog does) in the operator window's log
// view, against a bare QPlainTextEdit of the same size, font and wrapping doing the same appends.
// Each with an empty log and with the log at its cap of 10,000 lines; and once with the window
// hidden in the tray. Rounds rotate which goes first; ratios are paired per round.

#include "BenchStats.h"

#include "app/ActivityLog.h"
#include "app/OperatorPort.h"
#include "gui/LogView.h"
#include "gui/TAnaForm.h"
#include "inbox/Bridge.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace orvento;

namespace {

constexpr int CapLines = 10000;

// A sale body as the log shows it: one line of JSON, about 2.2 KB, with Turkish letters.
QString SaleBodyLine()
{
    QString body = QStringLiteral(R"({ "TransactionHandle": {   "SerialNumber": "AT0000124707",   )"
                                  R"("TransactionDate": "2026-03-05T14:07:09.042",   "TransactionSequence": 2,   )"
                                  R"("Fingerprint": "KORVEN" }, "Sale": { "AddedSaleItems": [)");
    int item = 0;
    while (body.size() < 2150)
        body += QStringLiteral(R"({ "Name": "Kalem %1 çay şeker", "Quantity": 1, "UnitPriceAmount": 12.5 }, )")
                    .arg(++item);
    return body + QStringLiteral("] } }");
}

// The texts one request logs, in order.
QStringList RequestEntries()
{
    return { QString(), QStringLiteral("---------------- 05.03.2026 14:07:09 İstek Gönderiliyor ----------------"),
        SaleBodyLine(), QStringLiteral("----- Satış Tmamlandı :) ------") };
}

// The lines of many requests, enough to fill a log to its cap.
QStringList CapFill()
{
    QStringList lines;
    const QStringList entries = RequestEntries();
    while (lines.size() < CapLines)
        for (const QString& entry : entries)
            lines += LogEntryLines(entry);
    return lines.mid(0, CapLines);
}

// The floor: Qt's own plain-text view, appended to the way any program would, through the same
// WriteLog. At the cap it drops old lines by its own block limit.
class BareEditPort final : public OperatorPort {
public:
    BareEditPort(const QFont& font, QSize size, bool capped)
    {
        m_edit.setFont(font);
        m_edit.setLineWrapMode(QPlainTextEdit::NoWrap);
        m_edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_edit.setUndoRedoEnabled(false);
        m_edit.resize(size);
        if (capped) {
            m_edit.setMaximumBlockCount(CapLines);
            AppendLogLines(CapFill());
        }
    }
    QPlainTextEdit& Edit() { return m_edit; }

    void AppendLogLines(const QStringList& lines) override
    {
        QTextCursor cursor(m_edit.document());
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        for (const QString& line : lines) {
            if (!m_edit.document()->isEmpty())
                cursor.insertBlock();
            cursor.insertText(line);
        }
        cursor.endEditBlock();
        QTextCursor caret(m_edit.document()->lastBlock());
        m_edit.setTextCursor(caret);
        m_edit.ensureCursorVisible();
    }
    void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
    void SetTrayHint(const QString&) override { }
    void ShowBalloon(const QString&, const QString&) override { }
    void ShowMessage(const QString&) override { }
    void DeviceFieldsChanged() override { }

private:
    QPlainTextEdit m_edit;
};

// The operator window over a folder of its own, its automatic service stopped.
struct Window {
    QTemporaryDir folder;
    Bridge bridge { folder.path() };
    TAnaForm form { bridge };

    explicit Window(bool capped)
    {
        form.tmrOto->stop();
        if (capped)
            form.mDurum->AppendLines(CapFill());
    }
};

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

double LogOneRequest(OperatorPort& port, const QStringList& entries)
{
    return bench::TimeMs([&] {
        for (const QString& entry : entries)
            WriteLog(port, entry);
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    const QStringList entries = RequestEntries();

    Window emptyWindow(false), cappedWindow(true), hiddenWindow(true);
    emptyWindow.form.show();
    cappedWindow.form.show();
    hiddenWindow.form.show();
    Settle();
    hiddenWindow.form.hide();
    const QSize viewSize = emptyWindow.form.mDurum->size();
    const QFont font = emptyWindow.form.mDurum->font();
    BareEditPort emptyEdit(font, viewSize, false), cappedEdit(font, viewSize, true), hiddenEdit(font, viewSize, true);
    emptyEdit.Edit().show();
    cappedEdit.Edit().show();
    hiddenEdit.Edit().show();
    Settle();
    hiddenEdit.Edit().hide();

    bench::PairedSeries empty { "shown, empty log", {}, {} };
    bench::PairedSeries capped { "shown, log at its cap", {}, {} };
    bench::PairedSeries hidden { "hidden, log at its cap", {}, {} };
    bench::PairedSeries capVsEmpty { "window: at cap / empty", {}, {} };
    for (int i = 0; i < rounds; ++i) {
        // A fresh empty log each round, outside the timing.
        emptyWindow.form.mDurum->clear();
        emptyEdit.Edit().clear();
        Settle();
        std::array<double, 6> ms {};
        std::array<std::function<void()>, 6> steps {
            [&] { ms[0] = LogOneRequest(emptyWindow.form, entries); },
            [&] { ms[1] = LogOneRequest(emptyEdit, entries); },
            [&] { ms[2] = LogOneRequest(cappedWindow.form, entries); },
            [&] { ms[3] = LogOneRequest(cappedEdit, entries); },
            [&] { ms[4] = LogOneRequest(hiddenWindow.form, entries); },
            [&] { ms[5] = LogOneRequest(hiddenEdit, entries); },
        };
        for (size_t s = 0; s < steps.size(); ++s)
            steps[(s + size_t(i)) % steps.size()]();
        empty.Add(ms[0], ms[1]);
        capped.Add(ms[2], ms[3]);
        hidden.Add(ms[4], ms[5]);
        capVsEmpty.Add(ms[2], ms[0]);
    }

    std::printf("log: one request's four entries (%d-character body line), the window's log view against a bare "
                "QPlainTextEdit, view %dx%d, font %s %d pt, %d rounds, platform %s (ms)\n\n",
        int(entries[2].size()), viewSize.width(), viewSize.height(), qPrintable(QFontInfo(font).family()),
        QFontInfo(font).pointSize(), rounds, qPrintable(QGuiApplication::platformName()));
    bench::PairedSeries::PrintHeader("log view ms (p10-p90)", "QPlainTextEdit (p10-p90)");
    empty.Print(0);
    capped.Print(0);
    hidden.Print(0);
    std::printf("\n");
    bench::PairedSeries::PrintHeader("at cap ms (p10-p90)", "empty ms (p10-p90)");
    capVsEmpty.Print(1.1);
    return 0;
}
