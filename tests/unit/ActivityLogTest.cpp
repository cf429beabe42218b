#include "app/ActivityLog.h"

#include "support/RecordingOperator.h"

#include <gtest/gtest.h>

using namespace orvento;

namespace {

TEST(ActivityLogTest, EntrySplitsIntoLinesFollowedByOneEmptyLine)
{
    struct Case {
        const char* name;
        QString text;
        QStringList lines;
    };
    const Case cases[] = {
        { "empty entry", "", { "" } },
        { "one line", "a", { "a", "" } },
        { "two lines by CR LF", "a\r\nb", { "a", "b", "" } },
        { "CR and LF alone", "a\rb\nc", { "a", "b", "c", "" } },
        { "LF CR is two breaks", "a\n\rb", { "a", "", "b", "" } },
        { "trailing break adds no line", "a\r\n", { "a", "" } },
        { "inner empty line kept", "a\n\nb", { "a", "", "b", "" } },
        { "NUL ends the text", QString("a\nb") + QChar(u'\0') + "c\nd", { "a", "b", "" } },
        { "NUL first is an empty entry", QString(QChar(u'\0')) + "x", { "" } },
        { "request body stays one line", R"({ "TransactionHandle": {   "SerialNumber": "AT1" }})",
            { R"({ "TransactionHandle": {   "SerialNumber": "AT1" }})", "" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogEntryLines(c.text), c.lines) << c.name;
}

TEST(ActivityLogTest, WriteLogAppendsAndLetsEventsRunOncePerEntry)
{
    test::RecordingOperator op;
    WriteLog(op, "");
    WriteLog(op, "x\ny");
    EXPECT_EQ(op.LogLines, (QStringList { "", "x", "y", "" }));
    EXPECT_EQ(op.PendingEventRuns, 2);
}

TEST(ActivityLogTest, TimeStampIsZeroPaddedWithTheUsersTimeSeparator)
{
    const QDateTime t(QDate(2026, 3, 5), QTime(14, 7, 9, 42));
    EXPECT_EQ(LogTimeStamp(t, u':'), "05.03.2026 14:07:09");
    EXPECT_EQ(LogTimeStamp(t, u'.'), "05.03.2026 14.07.09");
    EXPECT_EQ(LogTimeStamp(QDateTime(QDate(987, 12, 31), QTime(0, 0, 0)), u':'), "31.12.0987 00:00:00");
}

} // namespace
