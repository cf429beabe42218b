#include "app/ActivityLog.h"
#include "device/PostJson.h"
#include "inbox/Bridge.h"

#include "support/ScriptedTransport.h"

#include "support/Printing.h"
#include "support/RecordingOperator.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#endif

#include <functional>
#include <memory>

using namespace orvento;

namespace {

const QByteArray Ayar = "[Device]\r\neATKodu=AT0000999999\r\ncbPort=4568\r\neIpAdres=127.0.0.1\r\n";
const QByteArray StartLines = "=== Orvento Connection vs.1.02.01 başladı; cihaz 127.0.0.1:4568 AT0000999999 ===\r\n";

// The core as main.cpp makes it, over a temporary folder, with the window played by a recorder
// and the clock fixed at 05.03.2026 14:07:09.042.
struct LoggedBridge {
    test::TempFolder Folder;
    FixedClock Clock { QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 42)) };
    test::RecordingOperator Window;
    std::unique_ptr<Bridge> Core;

    explicit LoggedBridge(const QByteArray& ayarIni = Ayar) { Folder.Write("Ayar.ini", ayarIni); }

    // Starts the program; the window attaches after the core has written its start line.
    Bridge& Start()
    {
        Core = std::make_unique<Bridge>(Folder.Path(), &Clock);
        Core->SetOperator(&Window);
        return *Core;
    }
    // One entry, and the writer given the time to write it, as a reader of the file would.
    void Log(const QString& text)
    {
        WriteLog(Core->Link.Port(), text);
        Core->LogFile.Flush();
    }
    void At(int day, QTime time) { Clock.Set(QDateTime(QDate(2026, 3, day), time)); }
    QByteArray Day(const QString& date) const
    {
        Core->LogFile.Flush();
        return Folder.Read("log/" + date + ".log");
    }
    QStringList LogFiles() const
    {
        Core->LogFile.Flush();
        return QDir(Folder.File("log")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

TEST(DailyLogFileTest, EveryEntryReachesTheDaysFileAsTheViewShowsIt)
{
    LoggedBridge b;
    // Earlier runs of the day stay: the file is only ever appended to.
    b.Folder.Write("log/2026-03-05.log", "14:00:00.000\tearlier run\r\n");
    b.Start();
    b.Log(QStringLiteral("Satış \"1\"\r\n{ \"Ad\": \"Ayşe\tÖz\" }\rson\n"));
    b.At(5, QTime(14, 7, 10, 5));
    b.Log("");
    // Characters the view would take for line breaks are shown, and kept, as escape texts; a
    // NUL ends the entry.
    b.Log(QString::fromUtf16(u"a\u2028b\u2029c\uFDD0d\uFDD1e\u0085f") + QChar(u'\0') + "hidden");
    b.Core->LogFile.NewDayCheck(); // the same day: nothing changes

    EXPECT_EQ(b.Day("2026-03-05"),
        QByteArray("14:00:00.000\tearlier run\r\n"
                   "14:07:09.042\t")
            + StartLines
            + "14:07:09.042\t\r\n"
              "14:07:09.042\tSatış \"1\"\r\n"
              "14:07:09.042\t{ \"Ad\": \"Ayşe\tÖz\" }\r\n"
              "14:07:09.042\tson\r\n"
              "14:07:09.042\t\r\n"
              "14:07:10.005\t\r\n"
              "14:07:10.005\ta\\u2028b\\u2029c\\ufdd0d\\ufdd1e\xc2\x85"
              "f\r\n"
              "14:07:10.005\t\r\n");
    EXPECT_EQ(b.Window.LogLines.size(), 7) << "the window gets the entries, not the start line";
    EXPECT_EQ(b.LogFiles(), QStringList { "2026-03-05.log" });
}

TEST(DailyLogFileTest, EverythingElseGoesOnToTheWindow)
{
    LoggedBridge b;
    Bridge& core = b.Start();
    OperatorPort& port = core.Link.Port();
    port.SetTrayHint("hint");
    port.ShowBalloon("title", "text");
    port.ShowMessage("box");
    port.DeviceFieldsChanged();
    port.ProcessPendingEvents();
    EXPECT_EQ(b.Window.TrayHints, std::vector<QString> { "hint" });
    EXPECT_EQ(b.Window.Balloons, (std::vector<std::pair<QString, QString>> { { "title", "text" } }));
    EXPECT_EQ(b.Window.Messages, std::vector<QString> { "box" });
    EXPECT_EQ(b.Window.FieldChanges, 1);
    EXPECT_EQ(b.Window.PendingEventRuns, 1);

    // Without a window the core talks to nobody, and still keeps its record.
    core.SetOperator(nullptr);
    b.Log("alone");
    EXPECT_TRUE(b.Day("2026-03-05").endsWith("14:07:09.042\talone\r\n14:07:09.042\t\r\n"));
    EXPECT_EQ(b.Window.LogLines.size(), 0);
}

// Support reads afterwards what the device said; the operator's view keeps to the requests and
// outcomes. A body longer than 64 KiB is cut where a character begins, and says so.
TEST(DailyLogFileTest, EachDeviceAnswerGoesToTheFileAlone)
{
    LoggedBridge b;
    Bridge& core = b.Start();
    test::ScriptedTransport device;
    core.Link.SetTransport(&device);
    core.Link.SetFieldsQuietly(DeviceFields { "AT0000999999", "4568", "127.0.0.1" });
    const std::string answer = "{\"HasError\":false,\"Message\":\"Şu an\"}";
    // "Ş" is two bytes: its second is the 65537th byte of the body, so the cut goes before it.
    const std::string large = std::string(AnswerLogBytes - 1, ' ') + "Ş" + std::string(10, 'x');
    device.ThenJson(answer).Then(test::ScriptedTransport::Json(large));
    HttpResult failed = test::ScriptedTransport::Json("busy");
    failed.StatusCode = 503;
    device.Then(failed);

    PostJson(core.Link, Endpoint::QueryReport, "{}");
    PostJson(core.Link, Endpoint::QueryReport, "{}");
    EXPECT_ANY_THROW(PostJson(core.Link, Endpoint::QueryReport, "{}"));

    const QList<QByteArray> answers = [&] {
        QList<QByteArray> lines;
        for (const QByteArray& line : b.Day("2026-03-05").split('\n'))
            if (line.contains("\tCevap ("))
                lines.append(line.mid(line.indexOf('\t') + 1));
        return lines;
    }();
    ASSERT_EQ(answers.size(), 3);
    EXPECT_EQ(answers[0], "Cevap (200): " + QByteArray::fromStdString(answer) + "\r");
    EXPECT_EQ(answers[1],
        "Cevap (200): " + QByteArray(AnswerLogBytes - 1, ' ')
            + " \xE2\x80\xA6 [cevab\xC4\xB1n ilk 65535 bayt\xC4\xB1; tamam\xC4\xB1 65547 bayt]\r");
    EXPECT_EQ(answers[2], "Cevap (503): busy\r") << "an answer that stops the service is kept too";
    EXPECT_TRUE(b.Window.LogLines.filter("Cevap (").isEmpty()) << "the view does not show them";
}

#ifdef Q_OS_LINUX
// A request's entries are logged before it leaves: the view has them at once, whatever the disk
// is doing, and the file gets them behind it. Here the day's file is a pipe nobody reads yet, on
// which a write would wait for ever.
TEST(DailyLogFileTest, AnEntryDoesNotWaitForTheFile)
{
    LoggedBridge b;
    b.Start();
    b.At(6, QTime(0, 0));
    QDir().mkpath(b.Folder.File("log"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(b.Folder.File("log/2026-03-06.log")).constData(), 0600), 0);

    WriteLog(b.Core->Link.Port(), QStringLiteral("İstek"));
    WriteLog(b.Core->Link.Port(), QStringLiteral("cevap"));
    EXPECT_EQ(b.Window.LogLines.mid(b.Window.LogLines.size() - 4), (QStringList { "İstek", "", "cevap", "" }));

    QFile pipe(b.Folder.File("log/2026-03-06.log"));
    ASSERT_TRUE(pipe.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const QByteArray expected
        = "00:00:00.000\t\xC4\xB0stek\r\n00:00:00.000\t\r\n00:00:00.000\tcevap\r\n00:00:00.000\t\r\n";
    QByteArray read;
    while (read.size() < expected.size()) {
        const QByteArray more = pipe.read(expected.size() - read.size());
        ASSERT_FALSE(more.isEmpty());
        read += more;
    }
    EXPECT_EQ(read, expected) << "in the order logged";
    b.Core->LogFile.Flush();
}
#endif

TEST(DailyLogFileTest, AtMidnightTheNextEntryStartsTheNewDaysFile)
{
    LoggedBridge b;
    b.Start();
    b.At(5, QTime(23, 59, 59, 999));
    b.Log("last of the day");
    b.At(6, QTime(0, 0, 0, 0));
    b.Log("first of the next");

    EXPECT_TRUE(b.Day("2026-03-05").endsWith("23:59:59.999\tlast of the day\r\n23:59:59.999\t\r\n"));
    EXPECT_EQ(b.Day("2026-03-06"), "00:00:00.000\tfirst of the next\r\n00:00:00.000\t\r\n");

    // A night without entries makes no file of its own.
    b.At(7, QTime(0, 0, 30));
    b.Core->LogFile.NewDayCheck();
    EXPECT_EQ(b.LogFiles(), (QStringList { "2026-03-05.log", "2026-03-06.log" }));
}

TEST(DailyLogFileTest, FilesOlderThanTheRetentionGoAtStart)
{
    struct Case {
        const char* name;
        QByteArray logSection; // appended to Ayar.ini
        QStringList kept;
    };
    // Today is 2026-03-05; 90 days back is 2025-12-05.
    const QStringList others { "2025-12-04.log.bak", "2026-03-05.txt", "2025-13-01.log", "201-01-01.log", "notes.log" };
    const Case cases[] = {
        { "no Gun: 90 days", "", { "2025-12-05.log", "2026-03-04.log", "2026-03-05.log", "2026-03-06.log" } },
        { "Gun 90", "[Log]\r\nGun=90\r\n", { "2025-12-05.log", "2026-03-04.log", "2026-03-05.log", "2026-03-06.log" } },
        { "Gun 1, key in any case", "[log]\r\ngun= 1 \r\n", { "2026-03-04.log", "2026-03-05.log", "2026-03-06.log" } },
        { "Gun 0 keeps today only", "[Log]\r\nGun=0\r\n", { "2026-03-05.log", "2026-03-06.log" } },
        { "Gun 100", "[Log]\r\nGun=100\r\n",
            { "2025-11-25.log", "2025-12-04.log", "2025-12-05.log", "2026-03-04.log", "2026-03-05.log",
                "2026-03-06.log" } },
        { "negative: the default", "[Log]\r\nGun=-5\r\n",
            { "2025-12-05.log", "2026-03-04.log", "2026-03-05.log", "2026-03-06.log" } },
        { "not a number: the default", "[Log]\r\nGun=otuz\r\n",
            { "2025-12-05.log", "2026-03-04.log", "2026-03-05.log", "2026-03-06.log" } },
    };
    for (const auto& c : cases) {
        LoggedBridge b(Ayar + c.logSection);
        for (const char* day :
            { "2024-02-29", "2025-11-25", "2025-12-04", "2025-12-05", "2026-03-04", "2026-03-05", "2026-03-06" })
            b.Folder.Write(QStringLiteral("log/%1.log").arg(day), "x\r\n");
        for (const QString& other : others)
            b.Folder.Write("log/" + other, "x\r\n");
        QDir(b.Folder.File("log")).mkdir("2020-01-01.log");
        b.Start();

        QStringList expected = c.kept + others + QStringList { "2020-01-01.log" };
        expected.sort();
        EXPECT_EQ(b.LogFiles(), expected) << c.name;
    }
}

TEST(DailyLogFileTest, AtMidnightTheRetentionIsReadAgainAndOldFilesGo)
{
    LoggedBridge b(Ayar + "[Log]\r\nGun=2\r\n");
    b.Folder.Write("log/2026-03-03.log", "x\r\n");
    b.Folder.Write("log/2026-03-02.log", "x\r\n");
    b.Start();
    EXPECT_EQ(b.LogFiles(), (QStringList { "2026-03-03.log", "2026-03-05.log" }));

    b.At(5, QTime(23, 59, 59, 999));
    b.Core->LogFile.NewDayCheck();
    EXPECT_EQ(b.LogFiles(), (QStringList { "2026-03-03.log", "2026-03-05.log" }));

    b.At(6, QTime(0, 0));
    b.Core->LogFile.NewDayCheck();
    EXPECT_EQ(b.LogFiles(), (QStringList { "2026-03-05.log" })) << "2 days before the 6th is the 4th";

    // Shortened while running: counts from the next midnight, and the next entry finds it too.
    b.Core->Settings.SaveSetting("Gun", "0", "Log");
    b.At(7, QTime(0, 0, 1));
    b.Log("x");
    EXPECT_EQ(b.LogFiles(), (QStringList { "2026-03-07.log" }));
}

TEST(DailyLogFileTest, AFileThatCannotBeWrittenIsShownOnceAndTheProgramGoesOn)
{
    struct Case {
        const char* name;
        std::function<void(const test::TempFolder&)> block;
        std::function<void(const test::TempFolder&)> unblock;
        QString linuxReason; // the system's own words, which differ from one system to another
    };
    const Case cases[] = {
        { "a file where the folder should be", [](const test::TempFolder& f) { f.Write("log", "not a folder"); },
            [](const test::TempFolder& f) { QFile::remove(f.File("log")); }, "Not a directory" },
        { "a folder where the day's file should be",
            [](const test::TempFolder& f) { QDir().mkpath(f.File("log/2026-03-05.log")); },
            [](const test::TempFolder& f) { QDir(f.File("log/2026-03-05.log")).removeRecursively(); },
            "Is a directory" },
        { "a full disk",
            [](const test::TempFolder& f) {
                QDir().mkpath(f.File("log"));
                QFile::link("/dev/full", f.File("log/2026-03-05.log"));
            },
            [](const test::TempFolder& f) { QFile::remove(f.File("log/2026-03-05.log")); }, "No space left on device" },
    };
    for (const auto& c : cases) {
        if (std::string(c.name) == "a full disk" && !QFile::exists("/dev/full"))
            continue;
        LoggedBridge b;
        c.block(b.Folder);
        b.Start();
        b.Log("first");
        b.Log("second");

        const QString prefix
            = "Günlük dosyası yazılamıyor: " + QDir::toNativeSeparators(b.Folder.File("log/2026-03-05.log")) + ": ";
        ASSERT_EQ(b.Window.LogLines.size(), 6) << c.name;
        const QString shown = b.Window.LogLines[0];
#ifdef Q_OS_LINUX
        EXPECT_EQ(shown, prefix + c.linuxReason) << c.name;
#else
        EXPECT_TRUE(shown.startsWith(prefix) && shown.size() > prefix.size()) << c.name << ": " << shown.toStdString();
#endif
        EXPECT_EQ(b.Window.LogLines.mid(1), (QStringList { "", "first", "", "second", "" })) << c.name;

        // Once the way is clear again the record resumes; a later failure is shown again.
        c.unblock(b.Folder);
        b.Log("third");
        EXPECT_EQ(b.Day("2026-03-05"), "14:07:09.042\tthird\r\n14:07:09.042\t\r\n") << c.name;
        b.At(6, QTime(0, 0));
        QDir().mkpath(b.Folder.File("log/2026-03-06.log"));
        b.Log("fourth");
        b.Log("fifth");
        ASSERT_EQ(b.Window.LogLines.size(), 14) << c.name;
        EXPECT_EQ(b.Window.LogLines.mid(6, 4), (QStringList { "third", "", "fourth", "" })) << c.name;
        EXPECT_TRUE(b.Window.LogLines[10].startsWith(
            "Günlük dosyası yazılamıyor: " + QDir::toNativeSeparators(b.Folder.File("log/2026-03-06.log")) + ": "))
            << c.name;
        EXPECT_EQ(b.Window.LogLines.mid(11), (QStringList { "", "fifth", "" })) << c.name;
    }
}

} // namespace
