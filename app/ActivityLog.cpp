#include "app/ActivityLog.h"

#include "app/OperatorPort.h"
#include "platform/TextRules.h"

namespace orvento {

namespace {

// The bytes of one UTF-16 unit (or of a pair) in UTF-8; a lone surrogate is written as U+FFFD.
qsizetype Utf8Bytes(QStringView text, qsizetype at, qsizetype& units)
{
    const char16_t u = text[at].unicode();
    units = 1;
    if (u < 0x80)
        return 1;
    if (u < 0x800)
        return 2;
    if (QChar::isHighSurrogate(u) && at + 1 < text.size() && QChar::isLowSurrogate(text[at + 1].unicode())) {
        units = 2;
        return 4;
    }
    return 3;
}

QString CutToLogLine(QStringView line)
{
    // Three bytes at most a unit: nearly every line is short of the limit without counting.
    if (line.size() <= LogLineBytes / 3)
        return line.toString();
    qsizetype kept = 0;
    qsizetype bytes = 0;
    qsizetype units = 1;
    for (qsizetype n; kept < line.size() && bytes + (n = Utf8Bytes(line, kept, units)) <= LogLineBytes;
        kept += units)
        bytes += n;
    if (kept == line.size())
        return line.toString();
    qsizetype total = bytes;
    for (qsizetype at = kept; at < line.size(); at += units)
        total += Utf8Bytes(line, at, units);
    return line.left(kept).toString() + QStringLiteral(" … [satırın ilk %1 baytı; tamamı %2 bayt]").arg(bytes).arg(total);
}

} // namespace

QStringList LogEntryLines(const QString& text)
{
    // Most entries are one line, a request body of kilobytes among them: kept as they are.
    if (!text.isEmpty() && !BreaksLine(text))
        return { text.size() <= LogLineBytes / 3 ? text : CutToLogLine(text), QString() };
    QStringList lines;
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    const QString body = nul < 0 ? text : text.left(nul);
    for (const TextLine<QStringView>& line : SplitLines(body))
        lines << CutToLogLine(line.Text);
    lines << QString();
    return lines;
}

void WriteLog(OperatorPort& port, const QString& text)
{
    AppendLog(port, text);
    port.ProcessPendingEvents();
}

void AppendLog(OperatorPort& port, const QString& text)
{
    port.AppendLogLines(LogEntryLines(text));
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
