// The C example of the Windows back offices' way to write a job and read its answer, run as a back
// office would run it.

#include "jobs/JobFile.h"
#include "operations/JobCompleteness.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace orvento {
namespace {

#ifdef ORVENTO_WINDOWS_JOB_EXAMPLE
QString RunExample(const QStringList& arguments, int* exitCode)
{
    QProcess example;
    example.start(QStringLiteral(ORVENTO_WINDOWS_JOB_EXAMPLE), arguments);
    if (!example.waitForFinished(60'000))
        return QStringLiteral("did not finish");
    *exitCode = example.exitCode();
    return QString::fromUtf8(example.readAllStandardOutput() + example.readAllStandardError());
}
#endif

TEST(WindowsJobExampleTest, WritesAJobTheProgramTakesAndReadsItsAnswer)
{
#ifndef ORVENTO_WINDOWS_JOB_EXAMPLE
    GTEST_SKIP() << "the example is a Windows program; the Windows build runs it";
#else
    test::TempFolder folder;
    ASSERT_TRUE(QDir().mkpath(folder.File(QStringLiteral("tavro"))));
    int code = -1;
    QString output = RunExample({ QStringLiteral("write"), QDir::toNativeSeparators(folder.Path()),
                                    QStringLiteral("satis.ini") },
        &code);
    ASSERT_EQ(code, 0) << output.toStdString();

    // UTF-8, whole, renamed in: nothing of it is left beside the inbox.
    const QByteArray expected = "[YazarKasa]\r\nIP=192.168.1.10\r\nPort=4567\r\nSeriNo=AT0000124707\r\n"
                                "Tip=SATI\xC5\x9E\r\n[Fis]\r\nOnay=0\r\nAltToplam=60\r\nOdemeTuru=1\r\nOdemeTutari=60\r\n"
                                "[Musteri]\r\neSenaryo=1\r\n[1]\r\nKalemAdi=\xC3\x87"
                                "ay\r\nKisimNo=1\r\nMiktar=2\r\nFiyat=30\r\nBirim=ADET\r\n";
    EXPECT_EQ(folder.Read(QStringLiteral("tavro/satis.ini")), expected);
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files), QStringList());
    JobFile job = JobFile::Open(folder.File(QStringLiteral("tavro/satis.ini")));
    EXPECT_EQ(job.ReadString(QStringLiteral("YazarKasa"), QStringLiteral("Tip")), QStringLiteral("SATIŞ"));
    EXPECT_EQ(MissingFromJob(job), std::nullopt);

    // The answer as the program writes it back: a UTF-8 byte order mark first, Turkish letters kept.
    job.WriteInteger(QStringLiteral("Fis"), QStringLiteral("Onay"), 1);
    job.WriteString(QStringLiteral("Sonuc"), QStringLiteral("FaturaNo"), QStringLiteral("ÖRN2026000000001"));
    job.WriteBack();
    output = RunExample({ QStringLiteral("read"),
                            QDir::toNativeSeparators(folder.File(QStringLiteral("tavro/satis.ini"))) },
        &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output, QStringLiteral("[Fis] Onay=1\r\n[Sonuc] FaturaNo=ÖRN2026000000001\r\n"));

    // A name already waiting in the inbox is never written over.
    output = RunExample({ QStringLiteral("write"), QDir::toNativeSeparators(folder.Path()),
                            QStringLiteral("satis.ini") },
        &code);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(folder.Read(QStringLiteral("tavro/satis.ini")).startsWith("\xEF\xBB\xBF"));
#endif
}

} // namespace
} // namespace orvento
