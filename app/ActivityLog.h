#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace orvento {

class OperatorPort;

// The most of one line the log keeps, in UTF-8 bytes, as of a device's answer: support reads the
// start of a request of megabytes, and laying it out whole held a large job for seconds.
inline constexpr qsizetype LogLineBytes = 64 * 1024;

// The lines one log entry appends: the text split at CR LF, CR or LF (a NUL ends it), then one
// empty line; an empty text appends just the empty line. A line longer than LogLineBytes keeps
// its start, cut where a character begins, and a note of its size:
// "<start> … [satırın ilk 65536 baytı; tamamı 25600000 bayt]".
QStringList LogEntryLines(const QString& text);

// Appends one entry to the activity log and lets pending events run once.
void WriteLog(OperatorPort& port, const QString& text);
// Appends one entry and lets no event run: for the entries of a request that has not left yet.
void AppendLog(OperatorPort& port, const QString& text);

// "05.03.2026 14:07:09", with the user's time separator between the time fields.
QString LogTimeStamp(const QDateTime& now, QChar timeSeparator);

} // namespace orvento
