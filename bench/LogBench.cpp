// The activity log while the window is shown: what one request's log entries cost (the empty
// entry, the request banner, the request body as one line of about 2.2 KB and the outcome line,
// each followed by letting pending events run once, as WriteLog does) in the operator window's log
// view, against a bare QPlainTextEdit of the same size, font and wrapping doing the same appends.
// Each with an empty log, a log half full (the view scrolls) and a log at its cap of 10,000 lines
// (the oldest lines drop off); and once with the window hidden in the tray. Rounds turn the order
// of the eight; ratios are paired per round. The platform is offscreen unless a display is set.

#include "BenchStats.h"
#include "WindowBench.h"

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
#include <memory>
#include <string>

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

// The lines of as many requests as fill `count` lines.
QStringList RequestLines(int count)
{
    QStringList lines;
    const QStringList entries = RequestEntries();
    while (lines.size() < count)
        for (const QString& entry : entries)
            lines += LogEntryLines(entry);
    return lines.mid(0, count);
}

// The floor: Qt's own plain-text view, appended to the way any program would, through the same
// WriteLog, and kept to the same number of lines by its own block limit.
class BareEditPort final : public SilentOperator {
public:
    BareEditPort(const QFont& font, QSize size, int fill)
    {
        m_edit.setFont(font);
        m_edit.setLineWrapMode(QPlainTextEdit::NoWrap);
        m_edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_edit.setUndoRedoEnabled(false);
        m_edit.setMaximumBlockCount(CapLines);
        m_edit.resize(size);
        if (fill > 0)
            AppendLogLines(RequestLines(fill));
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

private:
    QPlainTextEdit m_edit;
};

// The operator window over a folder of its own, its automatic service stopped.
struct Window {
    QTemporaryDir folder;
    Bridge bridge { folder.path() };
    TAnaForm form { bridge };

    explicit Window(int fill)
    {
        form.tmrOto->stop();
        if (fill > 0)
            form.mDurum->AppendLines(RequestLines(fill));
    }
};

// One line of the table: the window and the bare view, each holding `fill` lines to begin with.
struct Case {
    std::string Name;
    bool Shown;
    int Fill;
    std::unique_ptr<Window> Win;
    std::unique_ptr<BareEditPort> Bare;
    bench::PairedSeries Series { Name, {}, {} };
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
    bench::OffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    const QStringList entries = RequestEntries();

    std::array<Case, 4> cases { {
        { "shown, empty log", true, 0, {}, {} },
        { "shown, log half full", true, CapLines / 2, {}, {} },
        { "shown, log at its cap", true, CapLines, {}, {} },
        { "hidden, log at its cap", false, CapLines, {}, {} },
    } };
    for (Case& c : cases) {
        c.Win = std::make_unique<Window>(c.Fill);
        c.Win->form.show();
    }
    Settle();
    const QSize viewSize = cases[0].Win->form.mDurum->size();
    const QFont font = cases[0].Win->form.mDurum->font();
    for (Case& c : cases) {
        c.Bare = std::make_unique<BareEditPort>(font, viewSize, c.Fill);
        c.Bare->Edit().show();
    }
    Settle();
    for (Case& c : cases)
        if (!c.Shown) {
            c.Win->form.hide();
            c.Bare->Edit().hide();
        }

    bench::PairedSeries capVsEmpty { "window: at cap / empty", {}, {} };
    bench::PairedSeries capVsHalf { "window: at cap / half full", {}, {} };
    for (int i = 0; i < rounds; ++i) {
        // A fresh empty log each round, outside the timing.
        cases[0].Win->form.mDurum->clear();
        cases[0].Bare->Edit().clear();
        Settle();
        // The window and its floor of every case, in an order that turns each round.
        std::array<double, 2 * cases.size()> ms {};
        for (size_t s = 0; s < ms.size(); ++s) {
            const size_t step = (s + size_t(i)) % ms.size();
            Case& c = cases[step / 2];
            ms[step] = step % 2 == 0 ? LogOneRequest(*c.Win->form.Service(), entries) : LogOneRequest(*c.Bare, entries);
        }
        for (size_t k = 0; k < cases.size(); ++k)
            cases[k].Series.Add(ms[2 * k], ms[2 * k + 1]);
        capVsEmpty.Add(ms[4], ms[0]);
        capVsHalf.Add(ms[4], ms[2]);
    }

    std::printf("log: one request's four entries (%d-character body line), the window's log view against a bare "
                "QPlainTextEdit, view %dx%d, font %s %d pt, %d rounds, platform %s (ms)\n\n",
        int(entries[2].size()), viewSize.width(), viewSize.height(), qPrintable(QFontInfo(font).family()),
        QFontInfo(font).pointSize(), rounds, qPrintable(QGuiApplication::platformName()));
    bench::PairedSeries::PrintHeader("log view ms (p10-p90)", "QPlainTextEdit (p10-p90)");
    for (const Case& c : cases)
        c.Series.Print(0);
    std::printf("\n");
    bench::PairedSeries::PrintHeader("at cap ms (p10-p90)", "other ms (p10-p90)");
    capVsEmpty.Print(1.1);
    capVsHalf.Print(1.1);
    return 0;
}
