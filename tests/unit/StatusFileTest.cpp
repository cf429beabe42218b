#include "service/StatusFile.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace orvento;

namespace {

QByteArray Utf16le(const QString& text)
{
    QByteArray bytes("\xff\xfe", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

} // namespace

// Byte for byte what the back office reads: UTF-16LE with its mark, CR LF, one line per value
// whatever the reason holds, and nothing in a name or reason taken for a placeholder.
TEST(StatusFileTest, ContentsAreExact)
{
    ServiceStatus status;
    status.State = ServiceState::Stopped;
    status.Running = false;
    status.Reason = QStringLiteral("\"%1 ş.ini\" bekletildi\r\nikinci satır");
    status.WaitingJobs = 3;
    status.OperatorWaiting = 1;
    status.LastJobName = QStringLiteral("satış %2.ini");
    status.LastJobFolder = QStringLiteral("red");
    const QByteArray bytes = StatusFile::Contents(status, false, { "AT1", "4568", "192.168.1.5" },
        QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 42)));
    EXPECT_EQ(bytes,
        Utf16le(QStringLiteral("[Durum]\r\nCalisiyor=0\r\nNeden=\"%1 ş.ini\" bekletildi ikinci satır\r\nBekleyenIs=3\r\n"
                               "OperatorBekleyenIs=1\r\nSonIs=satış %2.ini\r\nSonSonuc=red\r\nCihaz=192.168.1.5:4568\r\n"
                               "Guncelleme=2026-03-05 14:07:09\r\n")));
}
