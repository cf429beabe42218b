// birim.ini and odeme.ini, the files shared with the back office: the rules both sides rely on,
// and the bytes, which on Windows are the system's own INI routines' and their code page.

#include "platform/SharedIniFile.h"

#include "platform/Error.h"
#include "support/Printing.h"
#include "support/SharedIniBytes.h"
#include "support/SystemTexts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>

#ifdef _WIN32
#include "platform/WindowsApi.h"
#endif

namespace orvento {
namespace {

using test::SharedIniBytes;
using test::SharedIniEncoding;
using test::TempFolder;

// What the back office finds in birim.ini is read by the rules of the system's INI routines,
// which our own layer follows elsewhere.
TEST(SharedIniFileTest, ReadsByTheRoutinesRules)
{
    const QString def = QStringLiteral("<default>");
    const struct {
        const char* name;
        QByteArray file;
        const char* section;
        const char* key;
        QString expected;
    } cases[] = {
        { "plain value", "[Birim]\r\nADET=C62\r\n", "Birim", "ADET", "C62" },
        { "section and key ignore ASCII case", "[BIRIM]\r\nAdet=C62\r\n", "birim", "ADET", "C62" },
        { "blanks around key and value", "[Birim]\r\n  KG  =  KGM  \r\n", "Birim", "KG", "KGM" },
        { "quotes around the value dropped", "[Birim]\r\nGRAM=\"GRM\"\r\n", "Birim", "GRAM", "GRM" },
        { "empty value is empty, not default", "[Birim]\r\nKOLI=\r\n", "Birim", "KOLI", "" },
        { "missing key", "[Birim]\r\nADET=C62\r\n", "Birim", "KOLI", def },
        { "key of another section", "[Diger]\r\nPAKET=PK\r\n[Birim]\r\nADET=C62\r\n", "Birim", "PAKET", def },
        { "comment lines are no keys", "; ADET=X\r\n[Birim]\r\n;KOLI=Y\r\nADET=C62\r\n", "Birim", "ADET", "C62" },
        { "LF line ends", "[Birim]\nADET=C62\nKG=KGM\n", "Birim", "KG", "KGM" },
        { "value cut at 2047 characters", "[S]\r\nk=" + QByteArray(3000, 'x') + "\r\n", "S", "k", QString(2047, u'x') },
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const SharedIniFile ini(dir.Write("birim.ini", SharedIniBytes(c.file)));
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), def), c.expected) << c.name;
    }
    TempFolder dir;
    EXPECT_EQ(SharedIniFile(dir.File("birim.ini")).ReadString("Birim", "ADET", def), def) << "no file";
}

// A new odeme.ini, and one the back office keeps: every other line stays, new lines end in CR LF.
TEST(SharedIniFileTest, WritesOnlyTheLineItConcerns)
{
    const struct {
        const char* name;
        QByteArray before; // empty: no file yet
        const char* section;
        const char* key;
        const char* value;
        QByteArray after;
    } cases[] = {
        { "new file", "", "ODEMELER", "OdemeTipi_0", "[ 1 ]  => [ NAKIT ]",
            "[ODEMELER]\r\nOdemeTipi_0=[ 1 ]  => [ NAKIT ]\r\n" },
        { "replaces the key, keeps the rest", "; back office\r\n[ODEMELER]\r\nOdemeTipi_0=eski\r\nOdemeTipi_1=x\r\n",
            "ODEMELER", "OdemeTipi_0", "yeni", "; back office\r\n[ODEMELER]\r\nOdemeTipi_0=yeni\r\nOdemeTipi_1=x\r\n" },
        { "appends to its section", "[ODEMELER]\r\nOdemeTipi_0=a\r\n[Diger]\r\nx=1\r\n", "ODEMELER", "OdemeTipi_1", "b",
            "[ODEMELER]\r\nOdemeTipi_0=a\r\nOdemeTipi_1=b\r\n[Diger]\r\nx=1\r\n" },
        { "a new section at the end", "[Diger]\r\nx=1\r\n", "ODEMELER", "OdemeTipi_0", "a",
            "[Diger]\r\nx=1\r\n[ODEMELER]\r\nOdemeTipi_0=a\r\n" },
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const QString path
            = c.before.isEmpty() ? dir.File("odeme.ini") : dir.Write("odeme.ini", SharedIniBytes(c.before));
        SharedIniFile(path).WriteString(
            QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.value));
        EXPECT_EQ(dir.Read("odeme.ini"), SharedIniBytes(c.after)) << c.name;
    }
}

// Turkish payment type names reach the back office as its own routines will read them. On
// Windows that is the system's ANSI code page: exact on a Turkish system (1254); on a Western one
// (1252) the letters it lacks become their nearest. Elsewhere it is UTF-8.
TEST(SharedIniFileTest, TurkishTextInTheSystemsCodePage)
{
    const QString name = QStringLiteral("KREDİ KARTI / Çek / ışığ");
#ifdef _WIN32
    QByteArray expected;
    QString readBack;
    switch (GetACP()) {
    case 1254:
        expected = "[ODEMELER]\r\nOdemeTipi_0=KRED\xDD KARTI / \xC7"
                   "ek / \xFD\xFE\xFD\xF0\r\n";
        readBack = name;
        break;
    case 1252:
        expected = "[ODEMELER]\r\nOdemeTipi_0=KREDI KARTI / \xC7"
                   "ek / isig\r\n";
        readBack = QStringLiteral("KREDI KARTI / Çek / isig");
        break;
    default:
        GTEST_SKIP() << "expected bytes are known for code pages 1254 and 1252, not " << GetACP();
    }
#else
    const QByteArray expected = "[ODEMELER]\r\nOdemeTipi_0=" + name.toUtf8() + "\r\n";
    const QString readBack = name;
#endif
    TempFolder dir;
    const SharedIniFile ini(dir.File("odeme.ini"));
    ini.WriteString("ODEMELER", "OdemeTipi_0", name);
    EXPECT_EQ(dir.Read("odeme.ini"), expected);
    EXPECT_EQ(ini.ReadString("ODEMELER", "OdemeTipi_0", ""), readBack);
}

// A file the back office made Unicode stays Unicode, and every Turkish letter comes through
// whatever the system's code page.
TEST(SharedIniFileTest, AUnicodeFileStaysUnicode)
{
#ifndef _WIN32
    GTEST_SKIP() << "our own INI layer reads UTF-8 only; UTF-16 files are the Windows routines' own";
#else
    TempFolder dir;
    const QString path = dir.Write("odeme.ini", SharedIniBytes("[ODEMELER]\r\n", SharedIniEncoding::Unicode));
    const SharedIniFile ini(path);
    ini.WriteString("ODEMELER", "OdemeTipi_0", QStringLiteral("[ 1 ]  => [ NAKİT ışığ ]"));
    EXPECT_EQ(dir.Read("odeme.ini"),
        SharedIniBytes("[ODEMELER]\r\nOdemeTipi_0=[ 1 ]  => [ NAKİT ışığ ]\r\n", SharedIniEncoding::Unicode));
    EXPECT_EQ(ini.ReadString("odemeler", "ODEMETIPI_0", ""), QStringLiteral("[ 1 ]  => [ NAKİT ışığ ]"));
#endif
}

TEST(SharedIniFileTest, RefusedWritesNameTheFileAndSayWhy)
{
    const QString lineBreak
        = QStringLiteral("Neden: A section name, key or value holds a line break or a NUL character");
    const struct {
        const char* name;
        QString section;
        QString key;
        QString value;
    } cases[] = {
        { "value with CR LF and a section", "ODEMELER", "OdemeTipi_0", "x\r\n[ODEMELER]\r\nOdemeTipi_1=y" },
        { "value with LF", "ODEMELER", "OdemeTipi_0", "x\ny" },
        { "value with NUL", "ODEMELER", "OdemeTipi_0", QString("x") + QChar(u'\0') + "y" },
        { "key with CR", "ODEMELER", "OdemeTipi_0\r[Diger]", "x" },
        { "section with LF", "ODEMELER]\n[Diger", "OdemeTipi_0", "x" },
    };
    const QByteArray before = SharedIniBytes("[ODEMELER]\r\nOdemeTipi_0=eski\r\n");
    for (const auto& c : cases) {
        TempFolder dir;
        const QString path = dir.Write("odeme.ini", before);
        try {
            SharedIniFile(path).WriteString(c.section, c.key, c.value);
            ADD_FAILURE() << c.name << ": written";
        } catch (const Error& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + QDir::toNativeSeparators(path)) << c.name;
            EXPECT_EQ(e.CauseLines(), QStringList { lineBreak }) << c.name;
        }
        EXPECT_EQ(dir.Read("odeme.ini"), before) << c.name;
    }

    // A folder in the file's place.
    TempFolder dir;
    ASSERT_TRUE(QDir(dir.Path()).mkdir("odeme.ini"));
    try {
        SharedIniFile(dir.File("odeme.ini")).WriteString("ODEMELER", "OdemeTipi_0", "x");
        ADD_FAILURE() << "written into a folder";
    } catch (const Error& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + QDir::toNativeSeparators(dir.File("odeme.ini")));
        EXPECT_EQ(e.CauseLines(), QStringList { "Neden: " + test::SystemTexts::IsAFolder() });
    }
}

} // namespace
} // namespace orvento
