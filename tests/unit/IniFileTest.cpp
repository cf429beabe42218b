/*
 * Tests for IniFile, which reads INI values and writes single keys or batches of keys. Reads here
 * tolerate case, blanks, quotes, duplicates and odd line ends, cut long values, and accept only
 * regular files up to 8 MiB, with ReadProblem giving the reason for a refusal. Writes change only
 * the line concerned and keep every other byte, the byte order mark and the file's line ends.
 * WriteStrings must leave exactly the bytes that repeated WriteString calls leave. A refused write
 * throws and leaves nothing behind.
 */
#include "platform/IniFile.h"

#include "support/Printing.h"
#include "support/SystemTexts.h"
#include "support/TempFolder.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using orvento::IniFile;
using orvento::test::TempFolder;
using orvento::test::ThrownMessage;

namespace {

// Each case names the section and key as UTF-8 text, and expected is what ReadString returns when
// the default is "<default>".
struct ReadCase {
    const char* name;
    QByteArray file;
    const char* section;
    const char* key;
    QString expected;
};

TEST(IniFileTest, ReadsByTheRoutinesRules)
{
    // The marked default tells a missing key apart from a key that is present with an empty value.
    const QString def = QStringLiteral("<default>");
    // There are 3000 characters here, but a read keeps only the first 2047, so the cut is visible
    // in the result.
    const QByteArray longValue(3000, 'x');
    const ReadCase cases[] = {
        { "plain value", "[Device]\r\neATKodu=AT1\r\n", "Device", "eATKodu", "AT1" },
        { "section and key ignore ASCII case", "[DEVICE]\r\nEATKODU=AT1\r\n", "device", "eatkodu", "AT1" },
        { "blanks around key and value", "[Device]\r\n  eATKodu  =  AT 1  \r\n", "Device", "eATKodu", "AT 1" },
        { "missing key gives default", "[Device]\r\ncbPort=1\r\n", "Device", "eATKodu", def },
        { "missing section gives default", "[Other]\r\neATKodu=AT1\r\n", "Device", "eATKodu", def },
        { "empty value is empty, not default", "[Device]\r\neATKodu=\r\n", "Device", "eATKodu", "" },
        { "first duplicate key wins", "[Device]\nk=first\nk=second\n", "Device", "k", "first" },
        { "first duplicate section wins", "[Device]\nk=first\n[Device]\nk=second\n[device]\nj=3\n", "Device", "j",
            def },
        { "key of another section not seen", "[A]\nk=1\n[B]\nj=2\n", "B", "k", def },
        { "quotes around the value dropped", "[S]\nk=\"a b\"\n", "S", "k", "a b" },
        { "unmatched quote kept", "[S]\nk=\"a b\n", "S", "k", "\"a b" },
        { "UTF-8 value and key", "\xEF\xBB\xBF[Genel]\r\nSon Fi\xC5\x9F No=7\r\n", "Genel", "Son Fi\xC5\x9F No", "7" },
        { "old Mac line ends", "[S]\rk=v\rj=w", "S", "j", "w" },
        { "value cut at 2047 characters", "[S]\nk=" + longValue + "\n", "S", "k", QString(2047, u'x') },
        { "split at the first =", "[S]\nk=a=b\n", "S", "k", "a=b" },
        { "line without = matches nothing", "[S]\nk\n", "S", "k", def },
    };
    for (const auto& c : cases) {
        // A fresh folder for each case keeps one case's file from being read by the next.
        TempFolder dir;
        const IniFile ini(dir.Write("t.ini", c.file));
        // Section and key are decoded from UTF-8, so the Turkish key is matched as text against
        // the file's UTF-8 bytes.
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), def), c.expected) << c.name;
    }
}

TEST(IniFileTest, MissingFileGivesDefault)
{
    TempFolder dir;
    // A file that does not exist yields the default instead of an exception.
    EXPECT_EQ(IniFile(dir.File("none.ini")).ReadString("S", "k", "d"), "d");
}

// after holds the exact bytes the whole file must contain after the write.
struct WriteCase {
    const char* name;
    QByteArray before;
    const char* section;
    const char* key;
    const char* value;
    QByteArray after;
};

TEST(IniFileTest, WritesOnlyTheLineItConcerns)
{
    const WriteCase cases[] = {
        { "new file", "", "Device", "eATKodu", "AT1", "[Device]\r\neATKodu=AT1\r\n" },
        { "replace keeps every other byte",
            "; note\r\n[Device]\r\n eATKodu = old \r\ncbPort=4567\r\n\r\n[X]\r\ny=1\r\n", "Device", "EATKODU", "AT1",
            "; note\r\n[Device]\r\nEATKODU=AT1\r\ncbPort=4567\r\n\r\n[X]\r\ny=1\r\n" },
        { "append to section before its blank lines", "[Device]\r\na=1\r\n\r\n[X]\r\n", "device", "b", "2",
            "[Device]\r\na=1\r\nb=2\r\n\r\n[X]\r\n" },
        { "append to last section without final line end", "[S]\na=1", "S", "b", "2", "[S]\na=1\nb=2\n" },
        { "new section after all others, file's line ends", "[A]\na=1\n", "Genel", "Son Fi\xC5\x9F No", "42",
            "[A]\na=1\n[Genel]\nSon Fi\xC5\x9F No=42\n" },
        { "first duplicate written", "[S]\nk=1\nk=2\n[S]\nk=3\n", "S", "k", "9", "[S]\nk=9\nk=2\n[S]\nk=3\n" },
        { "empty value written", "[S]\nk=1\n", "S", "k", "", "[S]\nk=\n" },
        { "byte order mark kept", "\xEF\xBB\xBF[S]\r\nk=1\r\n", "S", "k", "2", "\xEF\xBB\xBF[S]\r\nk=2\r\n" },
    };
    for (const auto& c : cases) {
        TempFolder dir;
        // An empty before leaves the file uncreated, so the "new file" case writes to a path that
        // is not there yet.
        const QString path = c.before.isEmpty() ? dir.File("t.ini") : dir.Write("t.ini", c.before);
        IniFile(path).WriteString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.value));
        // The whole file is compared byte for byte, so a changed line end, blank line or byte
        // order mark fails the case.
        EXPECT_EQ(dir.Read("t.ini"), c.after) << c.name;
    }
}

// Many keys in one write leave the bytes that writing them one by one would: the back office
// reads odeme.ini as it always read it.
TEST(IniFileTest, ManyKeysAtOnceWriteWhatOneByOneWould)
{
    // The keys "b" and "B" differ only in case. Under case-insensitive matching, "B" rewrites the
    // line that "b" wrote earlier in the same batch, so WriteStrings must see its own earlier
    // entries. "d" checks that an empty value is written.
    const IniFile::Entries entries = { { "b", "2" }, { "A", "yeni" }, { "c", "3" }, { "B", "iki" }, { "d", "" } };
    const struct {
        const char* name;
        QByteArray before;
    } cases[] = {
        { "new file", "" },
        { "no such section yet, last line without its end", "; not\r\n[X]\r\ny=1" },
        { "keys replaced in place, new ones before the blank lines", "[S]\r\n a = 1 \r\nx=0\r\n\r\n\r\n[X]\r\ny=1\r\n" },
        { "first duplicates written, later sections of the name untouched", "[S]\na=1\na=2\n[s]\nb=3\n" },
        { "section empty and last, without a line end", "\xEF\xBB\xBF[S]" },
        { "a line without '=' and a comment kept", "[S]\r\nserbest metin\r\n;a=9\r\n" },
    };
    for (const auto& c : cases) {
        TempFolder dir;
        // Two copies of the same starting bytes: one is written key by key, the other in a single
        // call.
        const QString one = c.before.isEmpty() ? dir.File("one.ini") : dir.Write("one.ini", c.before);
        const QString all = c.before.isEmpty() ? dir.File("all.ini") : dir.Write("all.ini", c.before);
        for (const auto& [key, value] : entries)
            IniFile(one).WriteString("S", key, value);
        IniFile(all).WriteStrings("S", entries);
        EXPECT_EQ(dir.Read("all.ini"), dir.Read("one.ini")) << c.name;
    }
    // Nothing to write makes no file.
    TempFolder dir;
    // An empty batch creates no file.
    IniFile(dir.File("none.ini")).WriteStrings("S", {});
    EXPECT_FALSE(QFileInfo::exists(dir.File("none.ini")));
}

TEST(IniFileTest, WriteThenReadRoundTrips)
{
    TempFolder dir;
    const IniFile ini(dir.File("Ayar.ini"));
    ini.WriteString("Device", "eIpAdres", "10.0.0.5");
    ini.WriteString("Device", "cbPort", "4568");
    // Rewriting eIpAdres must replace its line. Since the first duplicate wins on read, an
    // appended second line would make the read below return 10.0.0.5.
    ini.WriteString("Device", "eIpAdres", "127.0.0.1");
    EXPECT_EQ(ini.ReadString("Device", "eIpAdres", ""), "127.0.0.1");
    EXPECT_EQ(ini.ReadString("Device", "cbPort", ""), "4568");
}

TEST(IniFileTest, RefusedWriteLeavesNothingBehind)
{
    TempFolder dir;
    // A folder standing where the file should be: refused for root too.
    ASSERT_TRUE(QDir(dir.Path()).mkdir("Ayar.ini"));
    // ThrownMessage captures the exception text. The path in the message uses native separators.
    EXPECT_EQ(ThrownMessage([&] { IniFile(dir.File("Ayar.ini")).WriteString("S", "k", "v"); }),
        "Unable to write to " + QDir::toNativeSeparators(dir.File("Ayar.ini")));
    // The directory standing in for the file must survive the failed write untouched.
    EXPECT_TRUE(QFileInfo(dir.File("Ayar.ini")).isDir());
    EXPECT_EQ(
        QDir(dir.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList { "Ayar.ini" })
        << "no temporary file or folder left";

    // A missing folder cannot hold the file either.
    EXPECT_EQ(ThrownMessage([&] { IniFile(dir.File("missing/Ayar.ini")).WriteString("S", "k", "v"); }),
        "Unable to write to " + QDir::toNativeSeparators(dir.File("missing/Ayar.ini")));
    // A write does not create a missing parent folder.
    EXPECT_FALSE(QFileInfo::exists(dir.File("missing")));
}

// What is not a small regular file reads as missing, without waiting on a pipe, and says why.
TEST(IniFileTest, ReadsOnlySmallRegularFiles)
{
    TempFolder dir;
#ifdef _WIN32
    // On Windows "nul" names the null device in any folder, so this path is never a regular file.
    const QString special = dir.File("nul.ini"); // a device name wherever it stands
#else
    const QString special = dir.File("pipe.ini");
    // Opening a FIFO for reading blocks until a writer appears, so only a check made before
    // opening lets the read return at once.
    ASSERT_EQ(::mkfifo(QFile::encodeName(special).constData(), 0644), 0);
#endif
    const QString large = dir.Write("large.ini", "[S]\r\nk=v\r\n");
    // One byte over 8 MiB (8388609 bytes). The resize pads zero bytes after the text, which stays
    // readable.
    ASSERT_TRUE(QFile::resize(large, 8 * 1024 * 1024 + 1));
    const QString limit = dir.Write("limit.ini", "[S]\r\nk=v\r\n");
    // Exactly 8 MiB is still read and gives "v", so the size limit is inclusive.
    ASSERT_TRUE(QFile::resize(limit, 8 * 1024 * 1024));
    struct Case {
        QString path;
        QString value;
        QString problem;
    };
    const Case cases[] = {
        { dir.Write("plain.ini", "[S]\r\nk=v\r\n"), "v", "" },
        { dir.File("missing.ini"), "<default>", "" },
        { special, "<default>", orvento::test::SystemTexts::NotAFile() },
        { large, "<default>", "The file is larger than 8 MiB" },
        { limit, "v", "" },
    };
    for (const Case& c : cases) {
        const IniFile ini(c.path);
        EXPECT_EQ(ini.ReadString("S", "k", "<default>"), c.value) << c.path.toStdString();
        // A missing file reports no problem. Only a special file or one over the limit gets a
        // reason.
        EXPECT_EQ(ini.ReadProblem(), c.problem) << c.path.toStdString();
    }
}

} // namespace
