// The job history window on a journal of 100,000 jobs (30 days of 3,334 jobs, each with a request
// of about 1.5 KB and an answer): from opening the window to the day's table shown and painted,
// cold (a new window, a new connection) each round, for today and for a day in the middle. Also
// the day's reading alone (JobHistory::Jobs) and one job's attempts. Goal: the day within 200 ms.

#include "BenchStats.h"
#include "WindowBench.h"

#include "gui/HistoryWindow.h"
#include "inbox/JobHistory.h"
#include "inbox/Journal.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

using namespace orvento;
using namespace orvento::bench;

namespace {

// With these counts the jobs are spaced 25,920 ms apart, about 3,333 a day.
constexpr int Jobs = 100000;
constexpr int Days = 30;

// Creates the journal through Journal so its schema exists, then bulk-inserts every job straight
// through SQLite.
void Fill(const QString& path, const QDateTime& now)
{
    {
        // The journal as the program makes it, at its current version.
        SystemClock clock;
        Journal journal(path, clock);
        journal.FindOpen(JobIdentity::Of(QStringLiteral("x"), "x"));
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // A single transaction around all 100,000 inserts, so the rows are committed once rather than
    // row by row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT INTO Exchanges (FileName, Sha256, JobType, Endpoint, Body, SentAt, State, Status, ContentType, Reply,"
        " AnsweredAt, ClosedAt, CloseReason, Folder, Amount, Result) VALUES (?1, ?2, 'SATIŞ', 'CompleteSale', ?3, ?4,"
        " 'closed', 200, 'application/json', ?5, ?4, ?4, 'written-back', 'onay', ?6, ?7)",
        -1, &insert, nullptr);
    const QByteArray body
        = "{\"TransactionHandle\":{\"SerialNumber\":\"AT0000124707\"},\"Sale\":{" + QByteArray(1400, 'x') + "}}";
    const QByteArray reply = "{\"HasError\":false,\"Data\":{\"FinancialDocuments\":[{\"InvoiceNo\":\"A-1\"}]}}";
    const qint64 end = now.toMSecsSinceEpoch();
    // 30 days in milliseconds over 100,000 jobs gives 25,920; job i is sent at end minus (Jobs -
    // i) steps, so job 0 falls 30 days back and the last job 25.92 s before now.
    const qint64 step = qint64(Days) * 24 * 3600 * 1000 / Jobs;
    for (int i = 0; i < Jobs; ++i) {
        const QByteArray name = "satis" + QByteArray::number(i) + ".ini";
        // Hex of the decimal index padded with '0' to 64 bytes, so each row gets a distinct hash:
        // i = 12 gives "3132" followed by 60 zeros.
        const QByteArray hash = QByteArray::number(i).toHex().leftJustified(64, '0');
        const QByteArray invoice = "A" + QByteArray::number(i);
        sqlite3_bind_text(insert, 1, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 2, hash.constData(), int(hash.size()), SQLITE_TRANSIENT);
        // Body and reply outlive every step, so SQLite may use them in place; the per-row values
        // are rebuilt each pass and are copied.
        sqlite3_bind_blob(insert, 3, body.constData(), int(body.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 4, end - qint64(Jobs - i) * step);
        sqlite3_bind_blob(insert, 5, reply.constData(), int(reply.size()), SQLITE_STATIC);
        // Amounts cycle from 10 to 1009.
        sqlite3_bind_double(insert, 6, 10.0 + i % 1000);
        sqlite3_bind_text(insert, 7, invoice.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // Reset lets the same statement be stepped again; every binding is overwritten next pass.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void Row(const char* name, const std::vector<double>& times)
{
    const Spread s = Spread::Of(times);
    std::printf("%-44s median %7.2f ms   p10 %7.2f   p90 %7.2f\n", name, s.Median, s.P10, s.P90);
}

} // namespace

int main(int argc, char** argv)
{
    OffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QString::fromLatin1(Journal::FileName));
    const QDateTime now = QDateTime::currentDateTime();
    std::printf("filling a journal of %d jobs over %d days...\n", Jobs, Days);
    Fill(path, now);
    std::printf("journal %.1f MB; platform %s\n", double(QFileInfo(path).size()) / 1e6,
        qPrintable(QGuiApplication::platformName()));

    FixedClock clock(now);
    const int rounds = 20;
    // back 0 measures today and back 15 a day in the middle of the 30; the fixed clock makes that
    // day the window's today.
    for (const int back : { 0, 15 }) {
        clock.Set(now.addDays(-back));
        std::vector<double> open, read, attempts;
        int rows = 0;
        for (int round = 0; round < rounds; ++round) {
            // The window is built and destroyed inside the timed call, so each round opens cold
            // and the time includes closing it.
            open.push_back(TimeMs([&] {
                HistoryWindow window(path, clock);
                window.show();
                // repaint paints at once, so the table is painted before the time is taken.
                window.Table()->viewport()->repaint();
                rows = window.Model().rowCount();
            }));
            // Made outside the timing, so the read time excludes opening the history.
            JobHistory history(path);
            std::vector<HistoryJob> jobs;
            read.push_back(TimeMs([&] { jobs = history.Jobs(clock.Now().date(), clock.Now().date()); }));
            // The middle job of that day; at throws when the day has no jobs.
            attempts.push_back(TimeMs([&] { history.Attempts(jobs.at(jobs.size() / 2).JobId); }));
        }
        // rows holds the count seen in the last round.
        std::printf("\n%s (%d jobs that day)\n", back == 0 ? "today" : "15 days ago", rows);
        Row("open the window, table shown and painted", open);
        Row("the day's jobs read (JobHistory::Jobs)", read);
        Row("one job's attempts with bodies", attempts);
    }
    std::printf("\ngoal: the day shown within 200 ms\n");
    return 0;
}
