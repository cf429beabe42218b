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

#ifdef _WIN32
#include "platform/WindowsApi.h"

#include "support/TempFolder.h"

#include <QDir>

// Both of Windows' private-profile routines read it, the ANSI one as the back office's older
// programs call it and the wide one.
TEST(StatusFileTest, WindowsPrivateProfileRoutinesReadIt)
{
    test::TempFolder dir;
    StatusFile file(dir.Path());
    ServiceStatus status;
    status.Reason = QStringLiteral("Cihaza bağlanılamadı");
    status.LastJobName = QStringLiteral("s1.ini");
    status.LastJobFolder = QStringLiteral("onay");
    ASSERT_TRUE(file.Write(status, true, { "AT1", "4568", "10.0.0.5" }, QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))));
    const std::wstring path = QDir::toNativeSeparators(file.Path()).toStdWString();
    wchar_t wide[256] = {};
    GetPrivateProfileStringW(L"Durum", L"Neden", L"", wide, 256, path.c_str());
    EXPECT_EQ(QString::fromWCharArray(wide), status.Reason);
    GetPrivateProfileStringW(L"Durum", L"Guncelleme", L"", wide, 256, path.c_str());
    EXPECT_EQ(QString::fromWCharArray(wide), QStringLiteral("2026-03-05 14:07:09"));
    char ansi[256] = {};
    const std::string ansiPath = QDir::toNativeSeparators(file.Path()).toLocal8Bit().toStdString();
    GetPrivateProfileStringA("Durum", "Calisiyor", "", ansi, 256, ansiPath.c_str());
    EXPECT_STREQ(ansi, "1");
    GetPrivateProfileStringA("Durum", "SonIs", "", ansi, 256, ansiPath.c_str());
    EXPECT_STREQ(ansi, "s1.ini");
    GetPrivateProfileStringA("Durum", "Cihaz", "", ansi, 256, ansiPath.c_str());
    EXPECT_STREQ(ansi, "10.0.0.5:4568");
}
#endif
