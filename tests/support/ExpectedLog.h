#pragma once

#include <QString>
#include <QStringList>

namespace orvento::test {

// Expected activity log lines, spelled out the way each entry appends them, for comparing with
// RecordingOperator::LogLines.

// The LinkHarness clock as a log time stamp.
inline QString HarnessTimeStamp()
{
    return QStringLiteral("05.03.2026 14:07:09");
}

// An entry with empty text: one empty line.
inline QStringList EmptyEntry()
{
    return { QString() };
}

// An entry of one line: the line, then an empty one.
inline QStringList Entry(const QString& line)
{
    return { line, QString() };
}

// The banner logged before a request body.
inline QString RequestBanner(const QString& timeStamp = HarnessTimeStamp())
{
    return QStringLiteral("---------------- ") + timeStamp + QStringLiteral(" İstek Gönderiliyor ----------------");
}

// Everything logged for one request before it is sent: an empty entry, the banner, the body.
inline QStringList RequestLog(const QString& body, const QString& timeStamp = HarnessTimeStamp())
{
    return EmptyEntry() + Entry(RequestBanner(timeStamp)) + Entry(body);
}

} // namespace orvento::test
