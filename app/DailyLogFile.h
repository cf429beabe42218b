#pragma once

#include "app/SettingsStore.h"
#include "platform/Clock.h"

#include <QDate>
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvento {

// The activity log on disk: one file a day, log/YYYY-MM-DD.log beside the executable, so that
// support can read after a restart what was sent to the device and what it answered. Each line
// is the time it was logged, a tab and the line as the log view shows it; UTF-8 without BOM,
// CR LF. Files older than the retention (days, `Gun` in section `Log` of Ayar.ini) are removed
// at start and when the day changes. A file that cannot be written never stops the program.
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

    // Prunes, then writes the start line naming the device the program will talk to.
    void Start(const DeviceFields& device);
    // Appends the lines of one entry, all stamped with the same time, and flushes them.
    void Append(const QStringList& lines);
    // Prunes and moves on to the new day's file once the date has changed; the program calls
    // it now and then so that an idle night still prunes.
    void NewDayCheck();

    // The text that says the file cannot be written, once for each run of failures: it is
    // returned once after a failure and not again until a write has succeeded in between.
    std::optional<QString> TakeFailure();

    QString Folder() const { return m_folder; }
    QString PathFor(const QDate& day) const;
    int RetentionDays() const;

private:
    void EnterDay(const QDate& today);
    void Write(const QDateTime& now, const QStringList& lines);
    void Prune(const QDate& today);
    void Fail(const QString& path, const QString& reason);

    QString m_folder;
    const Clock& m_clock;
    const SettingsStore& m_settings;
    QFile m_file;
    QDate m_day; // the day of the last entry or check; m_file, while open, is that day's file
    bool m_failing = false;
    std::optional<QString> m_failure;
};

// "=== Orvento Connection vs.1.02.01 başladı; cihaz 192.168.1.1:4567 AT0000124707 ==="
QString LogStartLine(const DeviceFields& device);

// A log line as the view shows it: the characters the view would take for a line or paragraph
// break are shown as their escape text, so one line stays one line.
QString LogLineAsShown(const QString& line);

} // namespace orvento
