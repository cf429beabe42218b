#include "app/ActivityLog.h"

#include "app/OperatorPort.h"
#include "platform/TextRules.h"

namespace orvento {

QStringList LogEntryLines(const QString& text)
{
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
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(d.day()) + u'.' + two(d.month()) + u'.' + QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'))
        + u' ' + two(t.hour()) + timeSeparator + two(t.minute()) + timeSeparator + two(t.second());
}

} // namespace orvento
