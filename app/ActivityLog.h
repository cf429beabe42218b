#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace orvento {

class OperatorPort;

// The lines one log entry appends: the text split at CR LF, CR or LF (a NUL ends it), then one
// empty line; an empty text appends just the empty line.
QStringList LogEntryLines(const QString& text);

// Appends one entry to the activity log and lets pending events run once.
void WriteLog(OperatorPort& port, const QString& text);

// "05.03.2026 14:07:09", with the user's time separator between the time fields.
QString LogTimeStamp(const QDateTime& now, QChar timeSeparator);

} // namespace orvento
