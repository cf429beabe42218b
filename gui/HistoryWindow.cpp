/*
 * Builds the history window and two text helpers for its attempts pane. The constructor lays out a
 * date bar, search box and export controls, then a note label, then a splitter with the job table
 * above the attempts text. It wires the signals, starts a timer that calls Refresh while the
 * window is visible, and shows today. ShowDay sets m_day and clears per-day state before Refresh,
 * which reads the journal again into the HistoryModel and picks one note to show. Selecting a row
 * fills the attempts pane through AttemptsText and IndentedJson, and export writes HistoryCsv
 * through a QSaveFile.
 */
#include "gui/HistoryWindow.h"

#include "app/ActivityLog.h"
#include "platform/Error.h"
#include "platform/RegionalSettings.h"

#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvento {

QString IndentedJson(const QByteArray& body)
{
    const QString text = QString::fromUtf8(body).trimmed();
    // Bodies that do not begin with a brace or bracket come back trimmed, with nothing else
    // changed.
    if (!text.startsWith(u'{') && !text.startsWith(u'['))
        return text;
    QString out;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    // Indents two spaces per level. Depth is read when the lambda is called, so after '{' the new
    // line is at the inner level, and after '}' at the outer level once depth has dropped.
    const auto newLine = [&] { out += u'\n' + QString(depth * 2, u' '); };
    for (const QChar c : text) {
        // Inside a string every character is copied as it is. `escaped` marks the character after
        // a backslash, so \" does not end the string.
        if (inString) {
            out += c;
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inString = false;
            continue;
        }
        switch (c.unicode()) {
        case u'"':
            inString = true;
            out += c;
            break;
        case u'{':
        case u'[':
            out += c;
            ++depth;
            newLine();
            break;
        case u'}':
        case u']':
            // Clamped so unbalanced closers never make the indent count negative.
            depth = std::max(0, depth - 1);
            newLine();
            out += c;
            break;
        case u',':
            out += c;
            newLine();
            break;
        case u':':
            out += QStringLiteral(": ");
            break;
        // Whitespace outside strings is dropped, so the layout comes from newLine alone. For
        // example, {"a":1,"b":[2]} becomes the lines {, "a": 1, "b": [, 2, ], } at indents 0, 2,
        // 2, 4, 2, 0.
        case u' ':
        case u'\t':
        case u'\r':
        case u'\n':
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString AttemptsText(const HistoryJob& job, const std::vector<Journal::Entry>& attempts, QChar timeSeparator)
{
    QString text = QStringLiteral("%1 · %2 · %3\n").arg(job.FileName, job.Type, OutcomeWord(job.Result));
    // A job with no attempts was never sent; its filed error code and message explain why.
    if (job.Attempts == 0) {
        text += QStringLiteral("\nGönderilmedi: %1 %2\n").arg(job.Filed.ErrorCode, job.Filed.ErrorMessage);
        return text;
    }
    int number = 0;
    for (const Journal::Entry& attempt : attempts) {
        // Entries without an endpoint are skipped and not counted, so the "Deneme" numbers count
        // only requests that were sent.
        if (attempt.Endpoint.isEmpty())
            continue;
        text += QStringLiteral("\n=== Deneme %1: %2, %3 ===\nİstek:\n%4\n")
                    .arg(++number)
                    .arg(LogTimeStamp(attempt.SentAt.toLocalTime(), timeSeparator), attempt.Endpoint,
                        IndentedJson(attempt.Body));
        // No Answer means no reply reached the program, so the text tells the operator to read the
        // result from the device.
        if (attempt.Answer)
            text += QStringLiteral("Cevap (%1), %2:\n%3\n")
                        .arg(attempt.Answer->Status)
                        .arg(LogTimeStamp(attempt.AnsweredAt.toLocalTime(), timeSeparator),
                            IndentedJson(attempt.Answer->Body));
        else
            text += QStringLiteral("Cevap alınamadı: cevap programa hiç ulaşmadı. Cihaz işlemi tamamlamış olabilir; "
                                   "sonucu (fatura numarasını) cihazdan okuyun.\n");
        // How the operator closed this attempt, if they did, follows its request and answer.
        if (attempt.Reason == Journal::CloseReason::Resent)
            text += QStringLiteral("Operatör cihazı kontrol edip yeniden gönderdi.\n");
        else if (attempt.Reason == Journal::CloseReason::CountedNotDone)
            text += QStringLiteral("Operatör yapılmadı saydı.\n");
        else if (attempt.Reason == Journal::CloseReason::CompletedOnDevice)
            text += QStringLiteral("Operatör cihazda tamamlandığını bildirdi (fatura %1).\n")
                        .arg(attempt.Settlement.isEmpty() ? QStringLiteral("-") : attempt.Settlement);
    }
    return text;
}

HistoryWindow::HistoryWindow(const QString& journalPath, const Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_history(journalPath)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("İş Geçmişi"));
    resize(900, 600);

    m_previous = new QToolButton(this);
    m_previous->setText(QStringLiteral("←"));
    m_previous->setToolTip(QStringLiteral("Önceki gün"));
    m_date = new QDateEdit(this);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_next = new QToolButton(this);
    m_next->setText(QStringLiteral("→"));
    m_next->setToolTip(QStringLiteral("Sonraki gün"));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("eAra"));
    m_search->setPlaceholderText(QStringLiteral("Ara: dosya adı, fatura no, tutar ya da hata"));
    m_search->setClearButtonEnabled(true);
    m_export = new QPushButton(QStringLiteral("Dışa Aktar…"), this);
    m_until = new QDateEdit(this);
    m_until->setCalendarPopup(true);
    m_until->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_until->setToolTip(QStringLiteral("Dışa aktarılacak son gün (gösterilen günden başlayarak)"));
    m_note = new QLabel(this);
    // Plain text, so journal error messages and paths are never read as rich text.
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);

    m_table = new QTableView(this);
    m_table->setModel(&m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_attempts = new QPlainTextEdit(this);
    m_attempts->setReadOnly(true);
    m_attempts->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_previous);
    bar->addWidget(m_date);
    bar->addWidget(m_next);
    bar->addWidget(m_search, 1);
    bar->addWidget(new QLabel(QStringLiteral("Son gün:"), this));
    bar->addWidget(m_until);
    bar->addWidget(m_export);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_table);
    split->addWidget(m_attempts);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_note);
    layout->addWidget(split, 1);

    // Both buttons step from m_day, not from the date edit's text.
    connect(m_previous, &QToolButton::clicked, this, [this] { ShowDay(m_day.addDays(-1)); });
    connect(m_next, &QToolButton::clicked, this, [this] { ShowDay(m_day.addDays(1)); });
    connect(m_date, &QDateEdit::dateChanged, this, [this](QDate day) {
        // ShowDay itself calls setDate, which emits dateChanged again; this check stops a second
        // ShowDay for the same day.
        if (day != m_day)
            ShowDay(day);
    });
    // A new search resets the model and loses the selection, so the attempts pane is cleared to
    // match.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.SetSearch(text);
        m_attempts->clear();
    });
    connect(
        m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ShowSelectedAttempts(); });
    connect(m_export, &QPushButton::clicked, this, [this] { Export(); });

    m_refresh = new QTimer(this);
    m_refresh->setInterval(RefreshMs);
    // The timer keeps running while the window is hidden, but the journal is only read again while
    // it is visible.
    connect(m_refresh, &QTimer::timeout, this, [this] {
        if (isVisible())
            Refresh();
    });
    m_refresh->start();

    // Today is taken from the given Clock rather than the system clock.
    ShowDay(m_clock.Now().date());
}

void HistoryWindow::ShowDay(const QDate& day)
{
    m_day = day;
    if (m_date->date() != day)
        m_date->setDate(day);
    // The export's last day is reset to the shown day, so an export covers only that day until the
    // user picks a later one.
    m_until->setDate(day);
    m_attempts->clear();
    // An earlier export notice belongs to the day that was shown before.
    m_exported.clear();
    Refresh();
}

void HistoryWindow::Refresh()
{
    // The selected job is remembered by its id because SetJobs resets the model and clears the
    // selection; it is selected again below.
    const HistoryJob* selected
        = m_table->currentIndex().isValid() ? m_model.JobAt(m_table->currentIndex().row()) : nullptr;
    // 0 stands for no selection, and RowOf is not consulted for it.
    const qint64 selectedId = selected ? selected->JobId : 0;
    QString note;
    try {
        // Regional settings are read on every refresh, so a change in the system's settings shows
        // without reopening the window.
        m_model.SetJobs(m_history.Jobs(m_day, m_day), RegionalSettings::FromSystem());
    } catch (const Error& e) {
        // On a read error the table is emptied and the error becomes the note.
        m_model.SetJobs({}, RegionalSettings::FromSystem());
        note = e.Message();
    }
    // One note at a time, in this order: a read error, then the journal's keeping limit for older
    // days, then the last export's path.
    if (note.isEmpty() && JobHistory::BeyondKeeping(m_day, m_clock.Now().date()))
        note = QStringLiteral("İş kaydı işleri %1 gün saklar; bu tarih daha eski. O günün günlük dosyası (log "
                              "klasörü) 90 gün saklanır.")
                   .arg(Journal::KeepDays);
    if (note.isEmpty())
        note = m_exported;
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    if (const int row = m_model.RowOf(selectedId); selectedId != 0 && row >= 0) {
        // Signals are blocked while the row is selected again, so the attempts pane is not
        // rewritten on every refresh.
        const QSignalBlocker quiet(m_table->selectionModel());
        m_table->selectRow(row);
    }
}

void HistoryWindow::ShowSelectedAttempts()
{
    // An invalid current index gives row -1, which JobAt turns into null.
    const HistoryJob* job = m_model.JobAt(m_table->currentIndex().row());
    if (!job) {
        m_attempts->clear();
        return;
    }
    try {
        m_attempts->setPlainText(
            AttemptsText(*job, m_history.Attempts(job->JobId), RegionalSettings::FromSystem().TimeSeparator));
    } catch (const Error& e) {
        m_attempts->setPlainText(e.Message());
    }
}

bool HistoryWindow::ExportTo(const QString& path)
{
    // QSaveFile replaces `path` only on commit, so a failed export leaves any existing file there
    // as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        // By default the export holds exactly the rows the table shows for the single day.
        std::vector<HistoryJob> jobs = m_model.Shown();
        // For a later last day, a separate model reads the whole range and applies the same search
        // text, so the rows are filtered by the table's rules. For example, showing the 1st with
        // the 3rd as last day exports three days.
        if (m_until->date() > m_day) {
            try {
                HistoryModel range;
                range.SetJobs(m_history.Jobs(m_day, m_until->date()), RegionalSettings::FromSystem());
                range.SetSearch(m_search->text());
                jobs = range.Shown();
            } catch (const Error& e) {
                m_note->setText(e.Message());
                m_note->setVisible(true);
                // Returning here leaves the QSaveFile uncommitted, so nothing is written at
                // `path`.
                return false;
            }
        }
        file.write(HistoryCsv(jobs, RegionalSettings::FromSystem()));
        if (file.commit()) {
            // Where the file went stays in sight until another day is shown.
            m_exported = QStringLiteral("Dışa aktarıldı: %1").arg(QDir::toNativeSeparators(path));
            // Refresh shows the export notice unless a read error or the keeping notice takes its
            // place.
            Refresh();
            return true;
        }
    }
    // Reached when either open or commit fails; errorString gives the reason from the file.
    m_note->setText(
        QStringLiteral("Dışa aktarılamadı: %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    m_note->setVisible(true);
    return false;
}

void HistoryWindow::SetExportUntil(const QDate& day)
{
    // Export and ExportTo treat a day not later than m_day as the shown day.
    m_until->setDate(day);
}

void HistoryWindow::Export()
{
    // The suggested name is "is-gecmisi-<day>.csv", or "is-gecmisi-<day>_<last day>.csv" for a
    // range, with ISO dates.
    QString suggested = QStringLiteral("is-gecmisi-%1").arg(m_day.toString(Qt::ISODate));
    if (m_until->date() > m_day)
        suggested += u'_' + m_until->date().toString(Qt::ISODate);
    suggested += QStringLiteral(".csv");
    // AskExportPath, when set, replaces the dialog; an empty path means the user cancelled and
    // nothing is written.
    const QString path = AskExportPath
        ? AskExportPath(suggested)
        : QFileDialog::getSaveFileName(this, QStringLiteral("Dışa Aktar"), suggested, QStringLiteral("CSV (*.csv)"));
    if (!path.isEmpty())
        ExportTo(path);
}

} // namespace orvento
