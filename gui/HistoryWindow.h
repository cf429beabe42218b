#pragma once

#include "gui/HistoryModel.h"
#include "inbox/JobHistory.h"
#include "platform/Clock.h"

#include <QDate>
#include <QWidget>

#include <functional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;

namespace orvento {

// "İş Geçmişi": what happened to each job of a day, from the job journal, read-only beside the
// running service. A day's table (today first; ← and → step a day), a search by file name,
// invoice number or amount, every attempt's request and answer of the selected job, and the
// day's jobs as CSV ("Dışa Aktar…"). It reads the journal again every few seconds, so jobs
// that finish meanwhile appear.
class HistoryWindow final : public QWidget {
public:
    static constexpr int RefreshMs = 2000;

    HistoryWindow(const QString& journalPath, const Clock& clock, QWidget* parent = nullptr);

    void ShowDay(const QDate& day);
    QDate Day() const { return m_day; }
    // Reads the shown day again, keeping the selected job selected.
    void Refresh();
    // Writes the jobs from the shown day to the export's last day (the search applied) to `path` as
    // CSV; false with the reason in the note.
    bool ExportTo(const QString& path);
    // The last day "Dışa Aktar…" takes in; the shown day when it is not later.
    void SetExportUntil(const QDate& day);

    // Where "Dışa Aktar…" writes: asks with a save dialog unless a test sets it.
    std::function<QString(const QString& suggested)> AskExportPath;

    HistoryModel& Model() { return m_model; }
    QTableView* Table() const { return m_table; }
    QLineEdit* Search() const { return m_search; }
    QPlainTextEdit* Attempts() const { return m_attempts; }
    QLabel* Note() const { return m_note; }

private:
    void ShowSelectedAttempts();
    void Export();

    JobHistory m_history;
    const Clock& m_clock;
    HistoryModel m_model;
    QDate m_day;
    QToolButton* m_previous;
    QDateEdit* m_date;
    QToolButton* m_next;
    QLineEdit* m_search;
    QPushButton* m_export;
    QDateEdit* m_until; // the last day of the export
    QLabel* m_note;
    QString m_exported; // "Dışa aktarıldı: <path>" after an export
    QTableView* m_table;
    QPlainTextEdit* m_attempts;
    QTimer* m_refresh;
};

// An attempt's request or answer laid out for reading: JSON indented by its structure (members
// kept in their order, texts as they are), anything else as it came.
QString IndentedJson(const QByteArray& body);
// Every attempt of a job for reading and copying: when, where to, the request and the answer,
// or that no answer came (then the result is read on the device).
QString AttemptsText(const HistoryJob& job, const std::vector<Journal::Entry>& attempts, QChar timeSeparator);

} // namespace orvento
