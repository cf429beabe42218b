#pragma once

#include "inbox/Journal.h"
#include "platform/Error.h"
#include "platform/RegionalSettings.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

struct sqlite3;

namespace orvento {

// One job as the history shows it: every attempt of it taken together.
struct HistoryJob {
    // What the back office sees of it.
    enum class Outcome {
        Done, // "tamam": filed into onay
        Refused, // "red": filed into red, by the device or by us
        Unknown, // "belirsiz": sent without an answer; the device may have completed it
        Waiting, // "bekliyor": waiting for the operator, or for its name in the target folder
    };

    qint64 JobId = 0;
    QDateTime Time; // the first attempt, or the filing of a job filed unsent
    QString FileName;
    QString Type;
    QString Folder;
    QString Settlement; // the invoice number the operator typed for a job completed on the device
    Journal::Outcome Filed;
    Outcome Result = Outcome::Waiting;
    int Attempts = 0; // requests sent; none for a job filed unsent
    QStringList Warnings; // the "UYARI" lines of its latest attempt that had any
};

// "tamam", "red", "belirsiz", "bekliyor"
QString OutcomeWord(HistoryJob::Outcome outcome);

// The job journal read for the operator and support: a second connection, read-only, that never
// creates, upgrades or writes the file, so it can be open while the service keeps writing; a journal
// without its -wal file (the program stopped) is read from a copy in memory, so that nothing is
// created beside it either. A journal of an earlier version shows what it kept. Failures throw Error.
class JobHistory {
public:
    explicit JobHistory(QString journalPath);
    ~JobHistory();
    JobHistory(const JobHistory&) = delete;
    JobHistory& operator=(const JobHistory&) = delete;

    // The jobs whose first attempt falls on the local days from `first` to `last`, oldest first;
    // none when there is no journal yet. Request and answer bodies are left out (see Attempts).
    std::vector<HistoryJob> Jobs(const QDate& first, const QDate& last);
    // Every attempt of the job, with its request and answer, oldest first.
    std::vector<Journal::Entry> Attempts(qint64 jobId);

    // The journal keeps closed jobs 30 days: a day before that shows only what was still open.
    static bool BeyondKeeping(const QDate& day, const QDate& today) { return day < today.addDays(-Journal::KeepDays); }

private:
    bool Open();
    // The journal's bytes as they are now, opened in memory.
    void OpenCopy(const QString& path);
    Error Failure() const;
    // The entries matching `where` (parameters ?1 and, if there, ?2), oldest first.
    std::vector<Journal::Entry> Select(const char* where, qint64 first, qint64 second, bool bodies);

    QString m_path;
    sqlite3* m_db = nullptr;
    int m_version = 0;
    bool m_copy = false; // m_db holds a copy of the file in memory
};

// The jobs as CSV for Turkish Excel: UTF-8 with BOM, ";" between fields, CR LF, local times,
// amounts with the regional decimal separator and no grouping.
QByteArray HistoryCsv(const std::vector<HistoryJob>& jobs, const RegionalSettings& regional);

} // namespace orvento
