#include "app/ActivityLog.h"

#include "app/OperatorPort.h"
#include "platform/TextRules.h"

namespace orvento {

QStringList LogEntryLines(const QString& text)
{
    // Most entries are one line, a request body of kilobytes among them: kept as they are.
    if (!text.isEmpty() && !BreaksLine(text))
        return { text, QString() };
    QStringList lines;
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    const QString body = nul < 0 ? text : text.left(nul);
    for (const TextLine<QStringView>& line : SplitLines(body))
        lines << line.Text.toString();
    lines << QString();
    return lines;
}

void WriteLog(OperatorPort& port, const QString& text)
{
    port.AppendLogLines(LogEntryLines(text));
    port.ProcessPendingEvents();
}

QString LogTimeStamp(const QDateTime& now, QChar timeSeparator)
{
    const QDate d = now.date();
    const QTime t = now.time();
    // Written digit by digit: every request's banner carries one.
    QString stamp;
    stamp.reserve(19);
    auto two = [&stamp](int value) {
        stamp += QChar(char16_t(u'0' + value / 10));
        stamp += QChar(char16_t(u'0' + value % 10));
    };
    two(d.day());
    stamp += u'.';
    two(d.month());
    stamp += u'.';
    if (const int year = d.year(); year >= 0 && year <= 9999) {
        two(year / 100);
        two(year % 100);
    } else {
        stamp += QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    }
    stamp += u' ';
    two(t.hour());
    stamp += timeSeparator;
    two(t.minute());
    stamp += timeSeparator;
    two(t.second());
    return stamp;
}

} // namespace orvento
