/*
 * Tests LogEntryLines, which splits an entry and cuts long lines, as well as WriteLog and
 * AppendLog into a recording operator and the LogTimeStamp format.
 */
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
    // CR, LF and CR LF are each one break, LF CR is two, text after a NUL is dropped, and one
    // empty line always follows; the JSON body keeps its inner spaces.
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

// A request of megabytes keeps its first 64 KiB in the log, cut where a character begins, and says
// how large it was; the journal keeps the whole of it.
TEST(ActivityLogTest, ALineOver64KiBKeepsItsStartAndItsSize)
{
    const auto x = [](qsizetype n) { return QString(n, u'x'); };
    // The expected cut line: the kept text followed by the marker giving the bytes kept and the
    // whole line's UTF-8 size.
    const auto cut = [](const QString& kept, qsizetype bytes, qsizetype total) {
        return kept + QStringLiteral(" … [satırın ilk %1 baytı; tamamı %2 bayt]").arg(bytes).arg(total);
    };
    const QString face = QString::fromUtf16(u"\U0001F600"); // four bytes, two units
    struct Case {
        const char* name;
        QString text;
        QStringList lines;
    };
    // Worked limits: 65535 x plus "ş" (2 bytes) is 65537 bytes, and cutting at 65536 would split
    // "ş", so 65535 are kept; 32768 "ş" fill exactly 65536; the face takes bytes 65535 to 65538,
    // so the cut falls before it at 65534; 21845 "€" of 3 bytes make 65535 bytes, under the limit.
    const Case cases[] = {
        { "64 KiB exactly", x(65536), { x(65536), "" } },
        { "one byte more", x(65537), { cut(x(65536), 65536, 65537), "" } },
        { "two-byte letter across the limit", x(65535) + u'ş', { cut(x(65535), 65535, 65537), "" } },
        { "two-byte letters to the limit", QString(32768, u'ş') + u'x', { cut(QString(32768, u'ş'), 65536, 65537), "" } },
        { "pair of units across the limit", x(65534) + face + u'y', { cut(x(65534), 65534, 65539), "" } },
        { "three-byte characters, never checked by bytes", QString(21845, u'€'), { QString(21845, u'€'), "" } },
        { "each line of an entry on its own", "a\n" + x(70000) + "\nb",
            { "a", cut(x(65536), 65536, 70000), "b", "" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogEntryLines(c.text), c.lines) << c.name;
}

// Each WriteLog call lets pending events run once, whatever number of lines it adds.
TEST(ActivityLogTest, WriteLogAppendsAndLetsEventsRunOncePerEntry)
{
    test::RecordingOperator op;
    WriteLog(op, "");
    WriteLog(op, "x\ny");
    EXPECT_EQ(op.LogLines, (QStringList { "", "x", "y", "" }));
    EXPECT_EQ(op.PendingEventRuns, 2);
    // The entries of a request not yet sent let nothing run.
    AppendLog(op, "z");
    EXPECT_EQ(op.LogLines, (QStringList { "", "x", "y", "", "z", "" }));
    EXPECT_EQ(op.PendingEventRuns, 2);
}

TEST(ActivityLogTest, TimeStampIsZeroPaddedWithTheUsersTimeSeparator)
{
    const QDateTime t(QDate(2026, 3, 5), QTime(14, 7, 9, 42));
    EXPECT_EQ(LogTimeStamp(t, u':'), "05.03.2026 14:07:09");
    EXPECT_EQ(LogTimeStamp(t, u'.'), "05.03.2026 14.07.09");
    // A three-digit year is padded to four digits.
    EXPECT_EQ(LogTimeStamp(QDateTime(QDate(987, 12, 31), QTime(0, 0, 0)), u':'), "31.12.0987 00:00:00");
}

} // namespace
