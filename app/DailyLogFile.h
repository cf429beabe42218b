#pragma once

#include "app/SettingsStore.h"
#include "platform/Clock.h"

#include <QDate>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace orvento {

// The activity log on disk: one file a day, log/YYYY-MM-DD.log beside the executable, so that
// support can read after a restart what was sent to the device and what it answered. Each line
// is the time it was logged, a tab and the line as the log view shows it; UTF-8 without BOM,
// CR LF. Files older than the retention (days, `Gun` in section `Log` of Ayar.ini) are removed
// at start and when the day changes. A file that cannot be written never stops the program.
// The file is written by a thread of its own, in the order the entries came, so that no entry
// waits for the disk on its way to the view (a request's entries are logged before it leaves).
class DailyLogFile {
public:
    static constexpr auto FolderName = "log";
    static constexpr auto RetentionSection = "Log";
    static constexpr auto RetentionKey = "Gun";
    static constexpr int DefaultRetentionDays = 90;

    // `baseFolder` is the executable's folder; `settings` gives the retention, read anew at
    // every pruning so that a changed Ayar.ini counts from the next day on.
    DailyLogFile(const QString& baseFolder, const Clock& clock, const SettingsStore& settings);
    DailyLogFile(const DailyLogFile&) = delete;
    DailyLogFile& operator=(const DailyLogFile&) = delete;
    // Writes what is still waiting, then ends the writer.
    ~DailyLogFile();

    // Prunes, then writes the start line naming the device the program will talk to, and waits
    // until it is written, so that a failure is known before the window attaches.
    void Start(const DeviceFields& device);
    // Hands over the lines of one entry, all stamped with the same time: the writer appends and
    // flushes them (not synced to the disk) while the caller goes on.
    void Append(const QStringList& lines);
    // Prunes and moves on to the new day's file once the date has changed; the program calls
    // it now and then so that an idle night still prunes.
    void NewDayCheck();
    // Waits until everything handed over so far is written (or has failed).
    void Flush();

    // The text that says the file cannot be written, once for each run of failures: it is
    // returned once after a failure and not again until a write has succeeded in between. A
    // failure is known once the writer has met it: at the latest after Flush.
    std::optional<QString> TakeFailure();

    QString Folder() const { return m_folder; }
    QString PathFor(const QDate& day) const;
    int RetentionDays() const;

private:
    // One piece of the writer's work: an entry's lines, or (no lines) the move to a new day,
    // with the files older than `OldestKept` removed.
    struct Work {
        QDateTime Now;
        QStringList Lines;
        QDate OldestKept;
    };

    void EnterDay(const QDate& today);
    void Hand(Work work);
    void WriterLoop();
    // The writer's own; m_file is touched by nothing else.
    void Write(const QDateTime& now, const QStringList& lines);
    void Prune(const QDate& oldestKept);
    void Fail(const QString& path, const QString& reason);

    QString m_folder;
    const Clock& m_clock;
    const SettingsStore& m_settings;
    QDate m_day; // the day of the last entry or check, as the callers saw it
    QFile m_file; // the writer's: while open, the file of the day it last wrote
    bool m_failing = false; // the writer's

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Work> m_work; // handed over, not yet taken by the writer
    bool m_writing = false; // the writer holds a piece of work
    bool m_stop = false;
    std::optional<QString> m_failure;
    // A thread of Qt's own: on Windows, Qt code run in a thread Qt did not start (the file, the
    // folder's listing) crashed when that thread ended.
    std::unique_ptr<QThread> m_writer;
};

// "=== Orvento Connection vs.1.02.01 başladı; cihaz 192.168.1.1:4567 AT0000124707 ==="
QString LogStartLine(const DeviceFields& device);

// A log line as the view shows it: the characters the view would take for a line or paragraph
// break are shown as their escape text, so one line stays one line.
QString LogLineAsShown(const QString& line);

} // namespace orvento
