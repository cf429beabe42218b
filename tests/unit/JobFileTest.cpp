/*
 * Checks JobFile, the reader and writer of job INI files, through its public calls. Bytes or files
 * become a document via FromBytes or Open, are changed with WriteString and WriteInteger, and are
 * checked through Dump, the Read calls, ToBytes or the file left on disk. Parsing is covered for
 * line ends, trimming, comments and strict UTF-8; lookups use ASCII-only case folding, and numbers
 * use the caller's decimal separator. Writes replace the first match or append. Save keeps
 * permissions, replaces links, retries busy files through a wait callback, and leaves the original
 * whole on failure. The JobFileOnDisk fixture gives each disk test its own temporary folder and
 * lists what is left in it.
 */
#include "device/JsonStringBody.h"
#include "jobs/JobFile.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"

#include "support/HeldFile.h"
#include "support/Printing.h"
#include "support/SystemTexts.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>

#ifdef _WIN32
#include "platform/WindowsApi.h"
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace std::string_view_literals;

namespace orvento {
namespace {

// NoMapping is the message for any bytes that are not valid UTF-8, NUL included. InUse is the text
// for a file held by another program; it is also the reason handed to the wait callback.
const QString NoMapping
    = QStringLiteral("No mapping for the Unicode character exists in the target multi-byte code page");
const QString InUse = QStringLiteral("The process cannot access the file because it is being used by another process");

// The size is passed explicitly so embedded NUL bytes survive. A QByteArray built from a plain
// const char* would stop at the first NUL.
QByteArray Bytes(std::string_view text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// ORVENTO_TEST_DATA is a string literal pasted in front, giving the fixture files under the test
// data's jobs folder.
QString Data(const char* name)
{
    return QStringLiteral(ORVENTO_TEST_DATA "/jobs/") + QLatin1String(name);
}

// A failed open records a failure but still returns the empty content, so the caller's comparison
// also fails rather than the test stopping.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// ASSERT in a void helper returns only from the helper; the calling test goes on.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The document as one line: each section as "[name]" followed by its stored lines, each ended by "|".
std::string Dump(const JobFile& job)
{
    // Sections are walked by position, so duplicate names appear separately. An empty section
    // shows only its name: "[A]\r\na=1\r\n[B]" dumps as "[A]a=1|[B]".
    QString out;
    const QStringList names = job.SectionNames();
    for (qsizetype i = 0; i < names.size(); ++i) {
        out += QLatin1Char('[') + names[i] + QLatin1Char(']');
        for (const QString& line : job.Lines(i))
            out += line + QLatin1Char('|');
    }
    return out.toStdString();
}

TEST(JobFileTest, SplitsTrimsAndSortsLinesIntoSections)
{
    struct Case {
        const char* what;
        std::string_view bytes;
        const char* dump;
    };
    const Case cases[] = {
        { "CR LF, CR and LF all end lines", "[A]\r\na=1\rb=2\nc=3\r\n\r\n[B]\n\nd=4"sv, "[A]a=1|b=2|c=3|[B]d=4|" },
        { "LF CR is two line ends", "[A]\n\ra=1\n\r"sv, "[A]a=1|" },
        { "blanks and control characters trimmed", " \t[ Fis ]\x01 \r\n\t onay \t=\t 1 \x1f"sv, "[Fis]onay=1|" },
        { "no-break space is not trimmed", "[A]\r\nk=\xC2\xA0v\xC2\xA0"sv, "[A]k=\xC2\xA0v\xC2\xA0|" },
        { "';' comments only at line start, '#' none", "[A]\r\n;x=1\r\n  ;y=2\r\n#z=3\r\nw=1 ; done"sv,
            "[A]#z=3|w=1 ; done|" },
        { "text before the first section dropped", "k=1\r\nloose\r\n[A]\r\nk=2"sv, "[A]k=2|" },
        { "lines without '=' kept as they are", "[A]\r\nloose text\r\n[x\r\nx]\r\n"sv, "[A]loose text|[x|x]|" },
        { "split at the first '='", "[A]\r\n a = b = c \r\nk==v"sv, "[A]a=b = c|k==v|" },
        { "empty key and empty value", "[A]\r\n= v\r\nk =\r\n"sv, "[A]=v|k=|" },
        { "duplicates kept in file order", "[A]\r\nk=1\r\nK=2\r\n[a]\r\nk=3"sv, "[A]k=1|K=2|[a]k=3|" },
        { "empty section names", "[]\r\nk=1\r\n[ ]"sv, "[]k=1|[]" },
        { "brackets inside a section name", "[a]b]\r\n[ [c] ]"sv, "[a]b][[c]]" },
        { "nothing", ""sv, "" },
        { "only blank lines", "\r\n \t\r\n\n"sv, "" },
        { "a second BOM is text and spoils the first line", "\xEF\xBB\xBF\xEF\xBB\xBF[A]\r\nk=1\r\n[B]"sv, "[B]" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dump(JobFile::FromBytes(Bytes(c.bytes))), c.dump) << c.what;
}

TEST(JobFileTest, RefusesWhatIsNotUtf8)
{
    // Each input must be refused whole with NoMapping rather than decoded with replacement
    // characters. This includes valid UTF-16 and a legacy single-byte code page.
    const std::string_view invalid[] = {
        "[A]\r\nk=\xC0\xAF"sv, // overlong "/"
        "[A]\r\nk=\xE0\x80\xAF"sv, // overlong in three bytes
        "[A]\r\nk=\xED\xA0\x80"sv, // a surrogate
        "[A]\r\nk=\xF4\x90\x80\x80"sv, // above U+10FFFF
        "[A]\r\nk=\xF5\x80\x80\x80"sv, // no such lead byte
        "[A]\r\nk=\x80"sv, // continuation without lead
        "[A]\r\nk=\xE2\x82"sv, // cut off at the end
        "[A]\r\nk=\xE2\x82=\r\n"sv, // cut off inside
        "\xFF\xFE[\0A\0]\0"sv, // UTF-16 with its byte order mark
        "[Fis]\r\nEkBilgi=\xDE\x69\xFE\x65"sv, // Windows Turkish code page
    };
    for (std::string_view bytes : invalid) {
        try {
            JobFile::FromBytes(Bytes(bytes));
            ADD_FAILURE() << "accepted " << testing::PrintToString(std::string(bytes));
        } catch (const Error& e) {
            EXPECT_EQ(e.Message(), NoMapping);
            EXPECT_EQ(e.GetKind(), Error::Kind::General);
        }
    }
    // The edges that are valid.
    const JobFile job = JobFile::FromBytes(
        Bytes("[A]\r\nk=\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xC2\x80"sv));
    EXPECT_EQ(job.ReadString("A", "k"), QString::fromUtf8("\U0001F600\U0010FFFF\uD7FF\uE000\uFFFF\u0080"));
}

TEST(JobFileTest, FilesInOtherEncodingsFailToOpen)
{
    // Open from disk must fail with the same message and kind as FromBytes on the same kind of
    // content.
    for (const char* name : { "cp1254.ini", "utf16le.ini" }) {
        try {
            JobFile::Open(Data(name));
            ADD_FAILURE() << name << " was read";
        } catch (const Error& e) {
            EXPECT_EQ(e.Message(), NoMapping) << name;
            EXPECT_EQ(e.GetKind(), Error::Kind::General) << name;
        }
    }
}

TEST(JobFileTest, ByteOrderMarkIsOptionalOnReadAndAlwaysWritten)
{
    const JobFile withBom = JobFile::Open(Data("bom.ini"));
    const JobFile without = JobFile::Open(Data("nobom.ini"));
    EXPECT_EQ(Dump(withBom), "[YazarKasa]Tip=ZRAPOR|[Fis]Onay=1|AltToplam=12,50|");
    EXPECT_EQ(Dump(without), Dump(withBom));
    // ToBytes adds the BOM whether or not the file had one, so both documents write the same
    // bytes.
    EXPECT_EQ(without.ToBytes(), withBom.ToBytes());
    EXPECT_TRUE(without.ToBytes().startsWith("\xEF\xBB\xBF[YazarKasa]\r\n"));
}

// A device's text may hold half of a surrogate pair (an escaped "\udc00" passes its reader): the
// write-back has always written it as "?", next to whole pairs and Turkish letters as UTF-8.
TEST(JobFileTest, ALoneHalfOfASurrogatePairIsWrittenAsAQuestionMark)
{
    JobFile job = JobFile::FromBytes("[Sonuc]\r\n");
    // A low half first and a high half last, each alone, become '?'. The ş and the whole pair
    // between them come out as UTF-8.
    job.WriteString("Sonuc", "FaturaTipi", QString(QChar(0xDC00)) + QStringLiteral("ş\U0001F642") + QChar(0xD800));
    EXPECT_EQ(job.ToBytes(), "\xEF\xBB\xBF[Sonuc]\r\nFaturaTipi=?ş\xF0\x9F\x99\x82?\r\n\r\n");
}

TEST(JobFileTest, FindsSectionsAndKeysByAsciiCaseOnlyAndTakesTheFirst)
{
    const JobFile job = JobFile::FromBytes(QStringLiteral("[Fis]\r\n"
                                                          "Onay\r\n"
                                                          "onay=7\r\n"
                                                          "ONAY=8\r\n"
                                                          "Bos=\r\n"
                                                          "[FIS]\r\n"
                                                          "Extra=1\r\n"
                                                          "[ILCE]\r\n"
                                                          "Ilce=Kadıköy\r\n"
                                                          "[Şube]\r\n"
                                                          "Ad=Merkez\r\n")
                                               .toUtf8());
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // The section match folds only ASCII letters. So "fis" finds [Fis], and "ŞUBE" finds [Şube]
    // only because Ş is written the same and only U, B, E fold. İ and ı never match I.
    const Case cases[] = {
        { "fis", "Onay", "7" }, // a line without '=' is no key; the first duplicate wins
        { "Fis", "Extra", "<none>" }, // a later section of the same name is never searched
        { "Fis", "Bos", "" }, // present but empty is not missing
        { "Fis", "Eksik", "<none>" },
        { "Yok", "Onay", "<none>" },
        { "ilce", "ILCE", "Kadıköy" },
        { "İLCE", "Ilce", "<none>" }, // Turkish capital İ is not I
        { "ılce", "Ilce", "<none>" }, // nor is dotless ı
        { "şube", "Ad", "<none>" }, // letters beyond ASCII keep their case
        { "ŞUBE", "AD", "Merkez" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(job.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), "<none>"),
            QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
    }
    // Without a fallback a missing key reads as an empty QString. ReadInteger falls back for an
    // empty value just as for a missing key.
    EXPECT_EQ(job.ReadString("Fis", "Eksik"), QString());
    EXPECT_EQ(job.ReadInteger("fis", "ONAY", -1), 7);
    EXPECT_EQ(job.ReadInteger("Fis", "Eksik", -1), -1);
    EXPECT_EQ(job.ReadInteger("Fis", "Bos", -1), -1);
}

// A long section is looked up through an index of its keys: the same rules hold there, for reads
// and for writes, however many keys it has.
TEST(JobFileTest, LongSectionsFindTheFirstKeyToo)
{
    QByteArray bytes = "[Fis]\r\nOnay\r\n";
    // Forty numbered keys make the section long. The duplicates of Onay and k5 are put after them,
    // so the index must still answer with the earliest line.
    for (int i = 0; i < 40; ++i)
        bytes += "k" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    bytes += "onay=7\r\nONAY=8\r\nk5=again\r\n[FIS]\r\nExtra=1\r\n";
    JobFile job = JobFile::FromBytes(bytes);

    EXPECT_EQ(job.ReadInteger("FIS", "Onay", -1), 7);
    EXPECT_EQ(job.ReadString("fis", "K5"), "5");
    EXPECT_EQ(job.ReadString("Fis", "k39"), "39");
    EXPECT_EQ(job.ReadString("Fis", "Extra", "<none>"), "<none>");
    // A key with a non-ASCII letter appended matches nothing.
    EXPECT_EQ(job.ReadString("Fis", "Onay\u0130", "<none>"), "<none>");

    // The first matching line, onay=7, is rewritten with the key spelled as in the call, so it
    // becomes ONAY=0. The later ONAY=8 stays as it was.
    job.WriteInteger("fis", "ONAY", 0); // the first one, spelled as written here
    // Yeni is appended; the write under YENI finds it at once and replaces it, so one line
    // remains, spelled YENI.
    job.WriteString("Fis", "Yeni", "1"); // appended, and found at once
    job.WriteString("Fis", "YENI", "2");
    EXPECT_EQ(job.ReadString("Fis", "yeni"), "2");
    EXPECT_EQ(job.Lines(0).filter(QRegularExpression("^(onay|yeni)=", QRegularExpression::CaseInsensitiveOption)),
        (QStringList { "ONAY=0", "ONAY=8", "YENI=2" }));
}

TEST(JobFileTest, NumbersUseOnlyTheUsersDecimalSeparator)
{
    // -1 never occurs as a real expected value below, so it marks every case that falls back.
    constexpr double F = -1; // the fallback
    struct Case {
        const char* value;
        char separator;
        double expected;
    };
    // Only the given separator is accepted. There is no grouping, no currency sign or unit, no
    // hex, and no blanks. Either side of the separator may be empty, but not both. An exponent
    // with a sign is taken, for example "1,5E-2" with ',' gives 0.015. Underflow reads as 0.
    const Case cases[] = {
        { "12,50", ',', 12.5 },
        { "12.50", ',', F },
        { "1.234,50", ',', F },
        { "12,50 TL", ',', F },
        { "\u20BA12,50", ',', F },
        { ",5", ',', 0.5 },
        { "5,", ',', 5 },
        { "-0,25", ',', -0.25 },
        { "+1,5e+2", ',', 150 },
        { "1,5E-2", ',', 0.015 },
        { "2e3", ',', 2000 },
        { "1,2,3", ',', F },
        { "E5", ',', F },
        { "1E", ',', F },
        { "1E+", ',', F },
        { ",", ',', F },
        { "", ',', F },
        { "1 5", ',', F },
        { "0x10", ',', F },
        { "1E-400", ',', 0 },
        { "1e308", ',', 1e308 },
        { "0,1", ',', 0.1 },
        { "12.50", '.', 12.5 },
        { "12,50", '.', F },
        { "1,234.50", '.', F },
        { ".5", '.', 0.5 },
    };
    for (const Case& c : cases) {
        const JobFile job = JobFile::FromBytes(QByteArray("[Fis]\r\nAltToplam=") + c.value);
        EXPECT_EQ(job.ReadFloat("Fis", "AltToplam", F, QLatin1Char(c.separator)), c.expected)
            << '"' << c.value << "\" with '" << c.separator << "'";
    }
    const JobFile job = JobFile::FromBytes("[Fis]\r\nIndirimTutari=0\r\n");
    // The key is missing here, so the fallback 3.5 comes back.
    EXPECT_EQ(job.ReadFloat("Fis", "AltToplam", 3.5, QLatin1Char(',')), 3.5);
}

TEST(JobFileTest, NumbersBeyondDoubleRangeRaiseOverflow)
{
    // A small mantissa does not help: "0,001E312" is 1E309, still above the double range. An
    // exponent too big for any integer also ends in overflow rather than in a wrapped value.
    for (const QByteArray& value : { QByteArray("1E400"), QByteArray("-1E400"), "1" + QByteArray(400, '0'),
             QByteArray("0,001E312"), QByteArray("1E99999999999999999999") }) {
        const JobFile job = JobFile::FromBytes("[Fis]\r\nAltToplam=" + value);
        try {
            job.ReadFloat("Fis", "AltToplam", 0, QLatin1Char(','));
            ADD_FAILURE() << value.toStdString() << " was read";
        } catch (const Error& e) {
            EXPECT_EQ(e.Message(), "Floating point overflow") << value.toStdString();
        }
    }
}

TEST(JobFileTest, BackOfficeExamples)
{
    // Blanks around the section name and around '=' are trimmed. "; done" after a value is part of
    // the value, so reading it as an integer falls back to 0.
    const JobFile job = JobFile::FromBytes("[ Fis ]\r\nonay = 1\r\nOnayNotu=1 ; done\r\n");
    EXPECT_EQ(job.SectionNames(), QStringList { "Fis" });
    EXPECT_EQ(job.ReadInteger("Fis", "Onay", 0), 1);
    EXPECT_EQ(job.ReadString("Fis", "OnayNotu"), "1 ; done");
    EXPECT_EQ(job.ReadInteger("Fis", "OnayNotu", 0), 0);
}

TEST(JobFileTest, WritesReplaceTheFirstMatchOrAppend)
{
    struct Case {
        const char* what;
        const char* before;
        std::function<void(JobFile&)> change;
        std::string_view after; // without the byte order mark
    };
    // The output writes each section as its name line, then its lines, then an empty line, all
    // ending in CR LF. A missing section goes after all others. The empty document of the last
    // case writes only the BOM, because text before the first section and comments are not kept.
    const Case cases[] = {
        { "key spelled as written, blanks around '=' gone", "[ Fis ]\r\nonay = 1\r\n",
            [](JobFile& j) { j.WriteInteger("Fis", "Onay", 0); }, "[Fis]\r\nOnay=0\r\n\r\n"sv },
        { "first duplicate key of first duplicate section", "[Fis]\nOnay=1\nonay=2\n[FIS]\nOnay=3",
            [](JobFile& j) { j.WriteInteger("fis", "ONAY", 0); },
            "[Fis]\r\nONAY=0\r\nonay=2\r\n\r\n[FIS]\r\nOnay=3\r\n\r\n"sv },
        { "missing key appended to its section", "[Fis]\nA=1\n[Sonuc]\nX=1",
            [](JobFile& j) { j.WriteString("fis", "Onay", "1"); },
            "[Fis]\r\nA=1\r\nOnay=1\r\n\r\n[Sonuc]\r\nX=1\r\n\r\n"sv },
        { "missing section appended after all others", "[A]\n[B]\n",
            [](JobFile& j) { j.WriteString("Sonuc", "SatisNo", "42"); },
            "[A]\r\n\r\n[B]\r\n\r\n[Sonuc]\r\nSatisNo=42\r\n\r\n"sv },
        { "a line without '=' is not the key", "[Fis]\nOnay\n", [](JobFile& j) { j.WriteInteger("Fis", "Onay", 1); },
            "[Fis]\r\nOnay\r\nOnay=1\r\n\r\n"sv },
        { "plain decimal, empty text", "",
            [](JobFile& j) {
                j.WriteInteger("Fis", "Onay", INT_MIN);
                j.WriteString("Fis", "Not", "");
            },
            "[Fis]\r\nOnay=-2147483648\r\nNot=\r\n\r\n"sv },
        { "Turkish text as UTF-8", "[Sonuc]\r\n",
            [](JobFile& j) { j.WriteString("Sonuc", "FaturaTipi", QStringLiteral("e-Arşiv")); },
            "[Sonuc]\r\nFaturaTipi=e-Ar\xC5\x9Fiv\r\n\r\n"sv },
        { "comments and text before the first section are lost", "x=1\r\n; not\r\n", [](JobFile&) {}, ""sv },
    };
    for (const Case& c : cases) {
        JobFile job = JobFile::FromBytes(c.before);
        c.change(job);
        EXPECT_EQ(job.ToBytes(), "\xEF\xBB\xBF" + Bytes(c.after)) << c.what;
    }
}

// A copy is a document of its own: it reads and writes after the one it was copied from is gone,
// and neither sees the other's changes.
TEST(JobFileTest, ACopyOutlivesItsOriginalAndChangesAlone)
{
    // The copy is taken before any change, then the original is changed and destroyed. The copy
    // must read and write on its own afterwards.
    std::optional<JobFile> original = JobFile::FromBytes("[Fis]\r\nonay = 0\r\nA=1\r\n[1]\r\nMiktar=2\r\n");
    JobFile copy = *original;
    original->WriteString("fis", "a", "changed");
    original->WriteString("Sonuc", "FaturaNo", "Y");
    const QByteArray originalBytes = original->ToBytes();
    original.reset();

    copy.WriteInteger("Fis", "Onay", 1);
    copy.WriteString("Sonuc", "FaturaNo", "X");
    EXPECT_EQ(copy.ReadString("FIS", "A"), "1");
    // Miktar is read from [1], which is also the section at position 1, with its key matched in
    // another case.
    EXPECT_EQ(copy.ReadFloat(1, u"miktar", 0, QLatin1Char(',')), 2);
    EXPECT_EQ(copy.ToBytes(),
        "\xEF\xBB\xBF[Fis]\r\nOnay=1\r\nA=1\r\n\r\n[1]\r\nMiktar=2\r\n\r\n[Sonuc]\r\nFaturaNo=X\r\n\r\n");
    // The original's onay keeps its spelling because it was never written. Its A became a, as
    // spelled in its own write.
    EXPECT_EQ(originalBytes,
        "\xEF\xBB\xBF[Fis]\r\nonay=0\r\na=changed\r\n\r\n[1]\r\nMiktar=2\r\n\r\n[Sonuc]\r\nFaturaNo=Y\r\n\r\n");
}

// A line break written raw would start lines and sections of its own in the back office's file.
TEST(JobFileTest, SettersRefuseLineBreaksAndNul)
{
    // A CR, LF or NUL in a section name, key or value is refused. The message names the job's
    // absolute path in native form, and the document is left byte for byte as it was.
    const QString nul(QChar(u'\0'));
    struct Case {
        QString section, key, value;
    };
    const Case cases[] = {
        { "Sonuc", "FaturaTipi", "e-Ar\r\n[Fis]\r\nOnay=1" },
        { "Sonuc", "FaturaTipi", "a\nb" },
        { "Sonuc", "FaturaTipi", "a\rb" },
        { "Sonuc", "FaturaTipi", "a" + nul + "b" },
        { "Sonuc", "Satis\nNo", "1" },
        { "Sonuc", "SatisNo" + nul, "1" },
        { "Sonuc]\r\n[Fis", "Onay", "1" },
        { "Yeni\n", "Onay", "1" },
    };
    for (const Case& c : cases) {
        JobFile job = JobFile::FromBytes("[Fis]\r\nOnay=0\r\n[Sonuc]\r\n", "/inbox/job.ini");
        const QByteArray before = job.ToBytes();
        try {
            job.WriteString(c.section, c.key, c.value);
            ADD_FAILURE() << "written: " << testing::PrintToString(c.value);
        } catch (const Error& e) {
            EXPECT_EQ(e.Message(),
                "Cannot create file \"" + QDir::toNativeSeparators(QFileInfo("/inbox/job.ini").absoluteFilePath())
                    + "\". A section name, key or value holds a line break or a NUL character");
        }
        EXPECT_EQ(job.ToBytes(), before) << testing::PrintToString(c.key);
    }
    // Tab, other control characters, U+2028 and U+0085 are not line ends here, so they are
    // written.
    JobFile job = JobFile::FromBytes("[Fis]\r\n");
    EXPECT_NO_THROW(job.WriteString("Sonuc", "FaturaTipi", "e-Ar\t\x01\u2028\u0085siv"))
        << "other control characters are no line ends of a job file";
}

class JobFileOnDisk : public testing::Test {
protected:
    QString Path(const char* name = "job.ini") const { return m_dir.filePath(QLatin1String(name)); }
    // The path as the messages show it.
    QString Shown(const char* name = "job.ini") const { return QDir::toNativeSeparators(Path(name)); }
    // What is in the folder; our hidden folder for temporary files stays once made, and counts
    // only when something was left in it.
    QStringList Entries() const
    {
        // Hidden and system entries are listed too, so a temporary file left behind cannot escape
        // notice.
        const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        QStringList entries = QDir(m_dir.path()).entryList(all);
        // The hidden temporary folder is dropped from the listing only while empty, so anything
        // left inside it still fails the comparison.
        if (QDir(m_dir.filePath(".orvento-tmp")).exists() && QDir(m_dir.filePath(".orvento-tmp")).isEmpty(all))
            entries.removeOne(".orvento-tmp");
        return entries;
    }

    QTemporaryDir m_dir;
};

TEST_F(JobFileOnDisk, MissingOrEmptyFilesAreEmptyDocuments)
{
    // No bytes at all, a lone BOM, and only blank and comment lines all read as a document with no
    // sections.
    for (const QByteArray& content : { QByteArray(), QByteArray("\xEF\xBB\xBF"), QByteArray("\r\n; yok\r\n") }) {
        WriteAll(Path("empty.ini"), content);
        EXPECT_TRUE(JobFile::Open(Path("empty.ini")).SectionNames().isEmpty());
    }
    // A missing file opens as an empty document that keeps its path. Saving it creates the file
    // with just the BOM.
    const JobFile missing = JobFile::Open(Path());
    EXPECT_EQ(missing.Path(), Path());
    EXPECT_TRUE(missing.SectionNames().isEmpty());
    missing.Save();
    EXPECT_EQ(ReadAll(Path()), "\xEF\xBB\xBF");
}

// Whatever the inbox can hold is either read whole and written back whole, or refused whole:
// never a sale with part of its items, never a write-back that drops the back office's text.
TEST_F(JobFileOnDisk, EveryFileTheInboxCanHoldIsReadWholeOrRefusedWhole)
{
    // Valid UTF-8 after the NUL, so only the NUL can cause the refusal.
    const QByteArray turkishTail = QStringLiteral("\u2028ş").toUtf8(); // valid text after the NUL
#ifdef _WIN32
    // Here the limit is the whole path's (MAX_PATH less its NUL): a name that fills it.
    const qsizetype room = std::min<qsizetype>(255, 259 - QDir::toNativeSeparators(m_dir.path()).size() - 1);
#else
    // Names are counted in bytes, and 255 is the usual limit for one name.
    const qsizetype room = 255; // bytes, the most a name may have
#endif
    const QString longName = QString(room - 4, u'a') + QStringLiteral(".ini");
    // ş takes two bytes in UTF-8. With room 255 this gives 125 ş (250 bytes), one a, and ".ini":
    // 255 bytes in all.
    const QString longTurkish = QString((room - 5) / 2, u'ş') + QString((room - 5) % 2 + 1, u'a') + ".ini";
    struct Case {
        const char* what;
        QString name;
        QByteArray bytes;
        QString thrown; // empty: read, and written back whole
        QString ekBilgi; // as read
        QString inBody; // as the sale body carries it
    };
    // Only the BOM at the very start of the file is stripped. A U+FEFF after '=' stays part of the
    // value. JsonStringBody escapes the quotation marks, backslash and tab after it.
    const Case cases[] = {
        { "a NUL before the item sections", "sifir.ini",
            Bytes("[Fis]\r\nEkBilgi=a\r\n\0\r\n[1]\r\nKalemAdi=Çay\r\n"sv), NoMapping, {}, {} },
        { "a NUL as the last byte", "sifir-son.ini", Bytes("[Fis]\r\nEkBilgi=a\0"sv), NoMapping, {}, {} },
        { "a NUL inside a value", "sifir-deger.ini", Bytes("[Fis]\r\nEkBilgi=a\0"sv) + turkishTail, NoMapping, {}, {} },
        { "a name of 255 bytes", longName, "[Fis]\r\nEkBilgi=uzun\r\n", {}, "uzun", "uzun" },
        { "a name of 255 bytes in Turkish letters", longTurkish, "[Fis]\r\nEkBilgi=ş\r\n", {}, "ş", "ş" },
        { "a leading U+FEFF in a text with a quotation mark", "feff.ini",
            "\xEF\xBB\xBF[Fis]\r\nEkBilgi=\xEF\xBB\xBF\"alıntı\"\r\n", {}, QStringLiteral("\uFEFF\"alıntı\""),
            QStringLiteral("\uFEFF\\\"alıntı\\\"") },
        { "a leading U+FEFF in a text with a backslash and a tab", "feff2.ini",
            "[Fis]\r\nEkBilgi=\xEF\xBB\xBF\\\tx\r\n", {}, QStringLiteral("\uFEFF\\\tx"),
            QStringLiteral("\uFEFF\\\\\\tx") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = m_dir.filePath(c.name);
        WriteAll(path, c.bytes);
        ASSERT_EQ(ReadAll(path), c.bytes);
        // A refused file must be left with its bytes unchanged. It is then removed so the next
        // case starts from an empty folder.
        if (!c.thrown.isEmpty()) {
            try {
                JobFile::Open(path);
                ADD_FAILURE() << "read";
            } catch (const Error& e) {
                EXPECT_EQ(e.Message(), c.thrown);
            }
            EXPECT_EQ(ReadAll(path), c.bytes) << "the back office's file is left as it was";
            QFile::remove(path);
            continue;
        }
        JobFile job = JobFile::Open(path);
        EXPECT_EQ(job.ReadString("Fis", "EkBilgi"), c.ekBilgi);
        EXPECT_EQ(JsonStringBody(job.ReadString("Fis", "EkBilgi")), c.inBody);
        // Onay is written and the file is saved and read again. The disk must hold exactly
        // ToBytes, the value must survive, and no temporary file may be left beside it.
        job.WriteInteger("Fis", "Onay", 1);
        EXPECT_NO_THROW(job.Save());
        EXPECT_EQ(ReadAll(path), job.ToBytes());
        EXPECT_EQ(JobFile::Open(path).ReadString("Fis", "EkBilgi"), c.ekBilgi);
        EXPECT_EQ(Entries(), QStringList { c.name }) << "nothing of ours is left beside it";
        QFile::remove(path);
    }
}

TEST_F(JobFileOnDisk, WhatIsNotAFileFailsToOpenWithoutBlocking)
{
    // A pipe, a device or a folder put where a job file was listed must not freeze the window
    // on open.
#ifdef _WIN32
    const char* const special = "nul.ini"; // a device name wherever it stands
#else
    const char* const special = "pipe.ini";
    // No process opens the pipe for writing, so an open that waited for a writer would hang the
    // test forever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path(special)).constData(), 0600), 0);
#endif
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.ini"));
    for (const char* name : { special, "folder.ini" }) {
        try {
            JobFile::Open(Path(name));
            ADD_FAILURE() << name << " opened";
        } catch (const Error& e) {
            // Both a pipe or device and a folder must fail with the open message for the native
            // path, and with the General kind.
            EXPECT_TRUE(e.Message().startsWith("Cannot open file \"" + Shown(name) + "\". ")) << e.what();
            EXPECT_EQ(e.GetKind(), Error::Kind::General) << name;
        }
    }
}

TEST_F(JobFileOnDisk, SaleWriteBackIsByteExact)
{
    ASSERT_TRUE(QFile::copy(Data("sale.ini"), Path()));
    JobFile job = JobFile::Open(Path());
    EXPECT_EQ(job.SectionNames(), (QStringList { "YazarKasa", "Fis", "Musteri", "1" }));
    EXPECT_EQ(job.ReadString("YazarKasa", "Tip"), QStringLiteral("SATIŞ"));
    EXPECT_EQ(job.ReadString("YazarKasa", "IP"), "127.0.0.1");
    EXPECT_EQ(job.ReadFloat("Fis", "AltToplam", 0, QLatin1Char(',')), 125.5);
    // With '.' as the separator the item's Fiyat is not read, and the fallback 0 comes back.
    EXPECT_EQ(job.ReadFloat("1", "Fiyat", 0, QLatin1Char('.')), 0);
    EXPECT_EQ(job.ReadString("Musteri", "AdresIli"), QStringLiteral("İstanbul"));
    // TC_VN is present but empty, so the empty text wins over the fallback.
    EXPECT_EQ(job.ReadString("Musteri", "TC_VN", "11111111111"), "");

    job.WriteString("Sonuc", "SatisID", "9f1c");
    job.WriteString("Sonuc", "SatisNo", "42");
    job.WriteString("Sonuc", "SatisGuid", "0b6e2f4a-51d3-4c1e-9a57-3c2d8e1f7b10");
    job.WriteString("Sonuc", "FaturaNo", "GIB2026000000042");
    job.WriteString("Sonuc", "FaturaGuid", "7d3e");
    job.WriteString("Sonuc", "FaturaTipi", QStringLiteral("e-Arşiv"));
    job.WriteInteger("Fis", "Onay", 1);
    job.Save();

    // The written file must equal the expected fixture byte for byte, and only job.ini may remain
    // in the folder.
    EXPECT_EQ(ReadAll(Path()), ReadAll(Data("sale.expected.ini")));
    EXPECT_EQ(Entries(), QStringList { "job.ini" }); // nothing left behind for the poller to pick up
    EXPECT_EQ(JobFile::Open(Path()).ReadInteger("Fis", "Onay", 0), 1);
}

TEST_F(JobFileOnDisk, SaveKeepsPermissionsAndReportsFailures)
{
    WriteAll(Path(), "[Fis]\r\nOnay=0\r\n");
#ifdef _WIN32
    const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesW(NativePath(Path()).c_str(), attributes));
#else
    // Save replaces the file, yet the mode set here (or the attributes, on Windows) must be found
    // on the new file afterwards.
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0640), 0);
#endif
    JobFile job = JobFile::Open(Path());
    job.WriteInteger("Fis", "Onay", 1);
    job.Save();
    EXPECT_EQ(JobFile::Open(Path()).ReadInteger("Fis", "Onay", -1), 1);
#ifdef _WIN32
    EXPECT_EQ(GetFileAttributesW(NativePath(Path()).c_str()), attributes);
#else
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif

    // The yok folder is never created, so Save fails with the create message and the system's text
    // for a missing folder.
    const QString nowhere = m_dir.filePath("yok/job.ini");
    try {
        JobFile::FromBytes("[Fis]\r\nOnay=1\r\n", nowhere).Save();
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const Error& e) {
        EXPECT_EQ(e.Message(),
            "Cannot create file \"" + QDir::toNativeSeparators(nowhere) + "\". " + test::SystemTexts::NoSuchFolder());
        EXPECT_EQ(e.GetKind(), Error::Kind::General);
    }
}

TEST_F(JobFileOnDisk, FileHeldByAnotherProgramIsBusy)
{
    const QByteArray original("[Fis]\r\nOnay=0\r\n");
    using Access = test::HeldFile::Access;
    struct Case {
        Access heldFor;
        bool save;
        bool busy;
    };
    // Opening only to read succeeds unless the other program holds the file for writing. Saving
    // fails even against a reader.
    const Case cases[] = {
        // readers share, writers don't
        { Access::Write, false, true },
        { Access::ReadWrite, false, true },
        { Access::Read, false, false },
        // a write-back wants it alone
        { Access::Read, true, true },
        { Access::Write, true, true },
    };
    for (const Case& c : cases) {
        const std::string what
            = std::string(c.save ? "save" : "open") + " while held for " + test::HeldFile::Name(c.heldFor);
        WriteAll(Path(), original);
        test::HeldFile held(Path(), c.heldFor);
        ASSERT_TRUE(held.IsOpen());
        try {
            // The save gets a wait callback that does nothing. A file that stays held still ends
            // in FileBusy once the tries are used up.
            if (c.save)
                JobFile::FromBytes("[Fis]\r\nOnay=1\r\n", Path()).Save([](int, const QString&) {});
            else
                EXPECT_EQ(JobFile::Open(Path()).ReadInteger("Fis", "Onay", -1), 0) << what;
            EXPECT_FALSE(c.busy) << what;
        } catch (const Error& e) {
            EXPECT_TRUE(c.busy) << what << ": " << e.what();
            EXPECT_EQ(e.GetKind(), Error::Kind::FileBusy) << what;
            // Messages say "open" for Open and "create" for Save, each followed by InUse.
            const QString verb = c.save ? "create" : "open";
            EXPECT_EQ(e.Message(), "Cannot " + verb + " file \"" + Shown() + "\". " + InUse) << what;
        }
        held.Release();
        // After release the file must still hold its original bytes, whatever the case.
        EXPECT_EQ(ReadAll(Path()), original) << what;
    }
    // Once the other program lets go, both work.
    JobFile::FromBytes("[Fis]\r\nOnay=1\r\n", Path()).Save();
    EXPECT_EQ(JobFile::Open(Path()).ReadInteger("Fis", "Onay", -1), 1);
}

// A write-back cut short, by a crash or a full disk, leaves the job file as it was.
TEST_F(JobFileOnDisk, InterruptedSaveLeavesTheOriginal)
{
#ifdef _WIN32
    GTEST_SKIP() << "a process cannot be made to die in the middle of a write by a file size limit on Windows; "
                    "FileSystemTest covers a replace refused at its last step there";
#else
    ASSERT_TRUE(QFile::copy(Data("sale.ini"), Path()));
    const QByteArray original = ReadAll(Path());
    JobFile job = JobFile::Open(Path());
    job.WriteString("Sonuc", "SatisNo", "42");
    job.WriteInteger("Fis", "Onay", 1);
    ASSERT_GT(job.ToBytes().size(), 100);

    // Core dumps are turned off and files are capped at 100 bytes. The new content is over 100
    // bytes, so writing it must cross the cap.
    auto limitFileSize = [] {
        const rlimit noCore { 0, 0 };
        ::setrlimit(RLIMIT_CORE, &noCore);
        const rlimit small { 100, 100 };
        ::setrlimit(RLIMIT_FSIZE, &small);
    };
    // The process dies in the middle of writing the new content.
    EXPECT_EXIT(
        {
            limitFileSize();
            job.Save();
        },
        testing::KilledBySignal(SIGXFSZ), "");
    // EXPECT_EXIT ran the save in a child process that the signal killed. The original is
    // untouched, and ListFiles shows no extra file beside job.ini.
    EXPECT_EQ(ReadAll(Path()), original);
    // What the crash left, if anything, is in our hidden folder, where the poller never looks.
    EXPECT_EQ(FileSystem::ListFiles(m_dir.path()), QStringList { Path() });

    // The disk is full: the write fails, and so does the save.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            limitFileSize();
            try {
                // With SIGXFSZ ignored the write fails with an error instead of a signal. The
                // child exits 0 only when Save throws the General kind, 1 for any other kind, and
                // 2 when it does not throw.
                job.Save();
            } catch (const Error& e) {
                std::fprintf(stderr, "%s\n", e.what());
                std::_Exit(e.GetKind() == Error::Kind::General ? 0 : 1);
            }
            std::_Exit(2);
        },
        testing::ExitedWithCode(0), "Cannot create file \".*/job\\.ini\"\\. File too large");
    EXPECT_EQ(ReadAll(Path()), original);
    // Even after the failed write the temporary folder must be empty again.
    EXPECT_EQ(Entries(), QStringList { "job.ini" });
#endif
}

// Checked on the mode itself (on Windows, the read-only attribute): we may run as the
// administrator, who may write anything.
TEST_F(JobFileOnDisk, SaveRefusesAFileMadeReadOnly)
{
    const QByteArray original("[Fis]\r\nOnay=0\r\n");
#ifdef _WIN32
    using Mode = DWORD;
    auto setMode = [&](Mode mode) { return SetFileAttributesW(NativePath(Path()).c_str(), mode) != 0; };
    const Mode writable = FILE_ATTRIBUTE_NORMAL;
    struct Case {
        Mode mode;
        bool refused;
    };
    const Case cases[] = { { FILE_ATTRIBUTE_READONLY, true }, { FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, true },
        { FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, true }, { FILE_ATTRIBUTE_HIDDEN, false },
        { FILE_ATTRIBUTE_ARCHIVE, false }, { FILE_ATTRIBUTE_NORMAL, false } };
#else
    using Mode = mode_t;
    // Only the owner's write bit counts: any mode without it is refused, and 0200 is accepted
    // although it cannot be read.
    auto setMode = [&](Mode mode) { return ::chmod(QFile::encodeName(Path()).constData(), mode) == 0; };
    const Mode writable = 0600;
    struct Case {
        Mode mode;
        bool refused;
    };
    const Case cases[]
        = { { 0444, true }, { 0400, true }, { 0555, true }, { 0000, true }, { 0200, false }, { 0600, false } };
#endif
    for (const Case& c : cases) {
        WriteAll(Path(), original);
        ASSERT_TRUE(setMode(c.mode));
        try {
            JobFile::FromBytes("[Fis]\r\nOnay=1\r\n", Path()).Save();
            EXPECT_FALSE(c.refused) << std::oct << c.mode;
            EXPECT_EQ(JobFile::Open(Path()).ReadInteger("Fis", "Onay", -1), 1) << std::oct << c.mode;
        } catch (const Error& e) {
            EXPECT_TRUE(c.refused) << std::oct << c.mode << ": " << e.what();
            // A refused save gives the create message with the system's text for a refused write,
            // and the file keeps its bytes.
            EXPECT_EQ(e.Message(), "Cannot create file \"" + Shown() + "\". " + test::SystemTexts::WriteRefused());
            EXPECT_EQ(e.GetKind(), Error::Kind::General);
            EXPECT_EQ(ReadAll(Path()), original);
        }
        EXPECT_EQ(Entries(), QStringList { "job.ini" }) << std::oct << c.mode;
        // The file is made writable again so the next case's WriteAll and the folder's removal can
        // proceed.
        setMode(writable);
    }
}

// A program that has the job file open for a while (a virus scanner) does not fail the job at once:
// it is tried again after growing pauses, 10 s in all, each told why.
TEST_F(JobFileOnDisk, BusyFileIsTriedAgainBeforeTheSaveFails)
{
    const QByteArray original("[Fis]\r\nOnay=0\r\n");
    const int tries = int(JobFile::BusyPausesMs.size());
    // Release after the first wait, after the last wait, or never within the tries. The first two
    // cases must save; the last must fail.
    for (const int releasedAfter : { 1, tries, tries + 1 }) {
        WriteAll(Path(), original);
        test::HeldFile held(Path(), test::HeldFile::Access::Read);
        ASSERT_TRUE(held.IsOpen());
        int waits = 0;
        std::vector<int> pauses;
        // Save calls this with the pause and the reason before each new try. It releases the file
        // on the chosen call.
        auto wait = [&](int pauseMs, const QString& why) {
            pauses.push_back(pauseMs);
            EXPECT_EQ(why, InUse);
            if (++waits == releasedAfter)
                held.Release();
        };
        const bool released = releasedAfter <= tries;
        try {
            JobFile::FromBytes("[Fis]\r\nOnay=1\r\n", Path()).Save(wait);
            EXPECT_TRUE(released) << releasedAfter;
            EXPECT_EQ(JobFile::Open(Path()).ReadInteger("Fis", "Onay", -1), 1);
        } catch (const Error& e) {
            EXPECT_FALSE(released) << releasedAfter;
            EXPECT_EQ(e.GetKind(), Error::Kind::FileBusy);
            EXPECT_EQ(e.Message(), "Cannot create file \"" + Shown() + "\". " + InUse);
            EXPECT_EQ(ReadAll(Path()), original);
        }
        // There is no wait after the last try, so the count stops at the number of pauses.
        EXPECT_EQ(waits, std::min(releasedAfter, tries)) << releasedAfter;
        if (!released) {
            // The pauses double from 100 ms, and the last is cut to 3700 ms, so they add up to
            // 10000 ms.
            EXPECT_EQ(pauses, (std::vector<int> { 100, 200, 400, 800, 1600, 3200, 3700 }));
        }
    }
}

TEST_F(JobFileOnDisk, FilesLargerThan8MiBAreNotRead)
{
    // 8 MiB is 8388608 bytes. A file of exactly that size is read, and one byte more is refused.
    const qint64 limit = 8 * 1024 * 1024;
    const QByteArray job = "[Fis]\r\nOnay=1\r\n";
    // The padding is one line of blanks, which trims to nothing, so the document keeps only its
    // job.
    WriteAll(Path(), job + QByteArray(limit - job.size(), ' ')); // a line of blanks reads as nothing
    EXPECT_EQ(JobFile::Open(Path()).ReadInteger("Fis", "Onay", -1), 1);

    WriteAll(Path(), job + QByteArray(limit - job.size() + 1, ' '));
    try {
        JobFile::Open(Path());
        ADD_FAILURE() << "read a file above 8 MiB";
    } catch (const Error& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + Shown() + "\". The file is larger than 8 MiB");
        EXPECT_EQ(e.GetKind(), Error::Kind::General);
    }
}

// Written back, a job may grow past what a job may be (CR LF for LF, an empty line after each
// section, the answer's values): such a file is read when it is our own recorded answer, up to the
// largest a write-back can make, and refused as too large otherwise.
TEST_F(JobFileOnDisk, OurRecordedAnswerIsReadPastTheLimitOfAJob)
{
    const qint64 limit = 8 * 1024 * 1024;
    const QByteArray job = "[Fis]\r\nOnay=1\r\n";
    const auto sized = [&job](qint64 size) { return job + QByteArray(size - job.size(), ' '); };
    const QString tooLarge = "Cannot open file \"" + Shown() + "\". The file is larger than 8 MiB";
    // Recorded is the journal's answer for these bytes. Asked tells whether the journal should be
    // consulted. Read tells whether Open should succeed.
    const struct {
        const char* What;
        qint64 Size;
        bool Recorded; // what the journal says of the bytes
        bool Asked; // whether the journal is asked at all
        bool Read;
    } cases[] = {
        { "a job within the limit is not looked up", limit, false, false, true },
        { "just above, not ours", limit + 1, false, true, false },
        { "just above, our answer", limit + 1, true, true, true },
        { "the largest answer", JobFile::MaxWrittenBackSize, true, true, true },
        { "larger than any answer", JobFile::MaxWrittenBackSize + 1, true, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QByteArray bytes = sized(c.Size);
        WriteAll(Path(), bytes);
        int asked = 0;
        // The callback gets the SHA-256 of the whole file as read. It is called only for sizes
        // above 8 MiB and at most MaxWrittenBackSize. Files within 8 MiB never need it, and larger
        // ones are refused without asking.
        const auto recorded = [&](const QByteArray& sha256) {
            ++asked;
            EXPECT_EQ(sha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
            return c.Recorded;
        };
        try {
            const JobFile read = JobFile::Open(Path(), recorded);
            EXPECT_TRUE(c.Read);
            EXPECT_EQ(read.ReadInteger("Fis", "Onay", -1), 1);
        } catch (const Error& e) {
            EXPECT_FALSE(c.Read);
            EXPECT_EQ(e.Message(), tooLarge);
        }
        EXPECT_EQ(asked, c.Asked ? 1 : 0);
    }
}

// The most a write-back can grow a job: a job of the largest size made only of empty section names
// on LF line ends doubles, and every value an answer writes is at its longest in three-byte
// characters. The result is still within what is read back as our answer.
TEST(JobFileTest, TheLargestAnswerToTheLargestJobCanBeReadBack)
{
    const qint64 limit = 8 * 1024 * 1024;
    QByteArray bytes;
    bytes.reserve(limit);
    // "[]\n" is three bytes and repeated until the next one would pass 8 MiB. Blanks fill the
    // rest.
    while (bytes.size() + 3 <= limit)
        bytes += "[]\n";
    bytes += QByteArray(limit - bytes.size(), ' ');
    JobFile job = JobFile::FromBytes(bytes);
    // 1024 € make 3072 bytes, the longest value this test writes for each answer key.
    const QString longest(1024, QChar(0x20AC)); // €, three bytes in UTF-8
    job.WriteInteger("Fis", "Onay", INT_MIN);
    for (const char* key : { "SatisID", "SatisNo", "SatisGuid", "FaturaNo", "FaturaGuid", "FaturaTipi", "ZNo" })
        job.WriteString("Sonuc", key, longest);
    for (const char* key : { "Kaynak", "Kod", "Mesaj" })
        job.WriteString("Hata", key, longest);
    const QByteArray written = job.ToBytes();
    // Each "[]\n" is written as "[]\r\n" plus an empty line, six bytes for three. So the result
    // passes twice the limit but must stay within MaxWrittenBackSize.
    EXPECT_GT(written.size(), 2 * limit);
    EXPECT_LE(written.size(), JobFile::MaxWrittenBackSize);
}

// Writing through a link would let whoever writes the inbox make us overwrite any file: the
// link itself is replaced, its target keeps its content.
TEST_F(JobFileOnDisk, SaveReplacesALinkNotItsTarget)
{
    WriteAll(Path("target.txt"), "[Fis]\r\nOnay=0\r\n");
#ifdef _WIN32
    if (!CreateSymbolicLinkW(NativePath(Path()).c_str(), NativePath(Path("target.txt")).c_str(),
            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "no right to make a symbolic link here: " << WindowsErrorText(GetLastError()).toStdString();
#else
    // The link is relative, so it points to target.txt in the same folder.
    ASSERT_EQ(::symlink("target.txt", QFile::encodeName(Path()).constData()), 0);
#endif
    JobFile job = JobFile::Open(Path());
    job.WriteInteger("Fis", "Onay", 1);
    job.Save();
    // After Save the path is a regular file holding the new content, and target.txt keeps its old
    // bytes.
    EXPECT_FALSE(QFileInfo(Path()).isSymLink());
    EXPECT_EQ(ReadAll(Path()), "\xEF\xBB\xBF[Fis]\r\nOnay=1\r\n\r\n");
    EXPECT_EQ(ReadAll(Path("target.txt")), "[Fis]\r\nOnay=0\r\n");
}

} // namespace
} // namespace orvento
