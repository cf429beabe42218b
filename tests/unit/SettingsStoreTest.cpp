#include "app/SettingsStore.h"
#include "device/PostJson.h"
#include "platform/Error.h"

#include "support/LinkHarness.h"
#include "support/Printing.h"
#include "support/RecordingOperator.h"
#include "support/SystemTexts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <utility>

#ifdef _WIN32
#include "platform/WindowsApi.h"
#else
#include "support/ScratchMount.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace orvento;
using orvento::test::ScriptedTransport;
using orvento::test::TempFolder;

namespace {

const QByteArray Pinned("[Device]\r\neATKodu=AT1\r\ncbPort=4567\r\neIpAdres=127.0.0.1\r\n\r\n"
                        "[Sertifika]\r\nAT1=3f2a9c0d5e6b7a8190a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f607\r\n");

// The error box text and the cause lines logged before it, or "<no error>".
struct Refusal {
    QString Message;
    QStringList Causes;
};

Refusal RefusalOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& e) {
        return { e.Message(), e.CauseLines() };
    }
    return { QStringLiteral("<no error>"), {} };
}

// What is in the folder; the program's hidden folder for temporary files stays once made, and
// counts only when something was left in it.
QStringList Entries(const QString& folder)
{
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QStringList entries = QDir(folder).entryList(all, QDir::Name);
    if (QDir(folder).exists(".orvento-tmp") && QDir(folder + "/.orvento-tmp").isEmpty(all))
        entries.removeOne(".orvento-tmp");
    return entries;
}

TEST(SettingsStoreTest, MissingFileGivesTheStartDefaults)
{
    TempFolder dir;
    const SettingsStore store(dir.File("Ayar.ini"));
    test::RecordingOperator op;
    const DeviceFields fields = store.LoadAtStart(op);
    EXPECT_EQ(fields.eATKodu, "AT0000124707");
    EXPECT_EQ(fields.cbPort, "4567");
    EXPECT_EQ(fields.eIpAdres, "192.168.1.1");
    EXPECT_TRUE(op.LogLines.isEmpty()) << "a missing file is no problem";
    EXPECT_FALSE(QFileInfo::exists(dir.File("Ayar.ini"))) << "reading creates nothing";
}

TEST(SettingsStoreTest, SavedFieldsLoadAtTheNextStartEmptiedOnesStayEmpty)
{
    TempFolder dir;
    SettingsStore(dir.File("Ayar.ini")).SaveDeviceFields({ "AT9", "", "127.0.0.1" });

    EXPECT_EQ(dir.Read("Ayar.ini"), QByteArray("[Device]\r\neATKodu=AT9\r\ncbPort=\r\neIpAdres=127.0.0.1\r\n"));
    const DeviceFields loaded = SettingsStore(dir.File("Ayar.ini")).LoadDeviceFields();
    EXPECT_EQ(loaded, (DeviceFields { "AT9", "", "127.0.0.1" }));
    EXPECT_EQ(Entries(dir.Path()), QStringList { "Ayar.ini" }) << "no temporary file or folder left";
}

TEST(SettingsStoreTest, LastInvoiceNumberGoesUnderItsTurkishKey)
{
    TempFolder dir;
    const SettingsStore store(dir.File("Ayar.ini"));
    store.SaveSetting(QStringLiteral("Son Fiş No"), "F-17", "Genel");
    EXPECT_EQ(dir.Read("Ayar.ini"), QByteArray("[Genel]\r\nSon Fi\xC5\x9F No=F-17\r\n"));
    EXPECT_EQ(store.LoadSetting(QStringLiteral("son fiş no"), "", "GENEL"), "F-17");
}

// The last invoice number of a burst of sales is written once, at its end: until then the file
// keeps what it had, while the store already answers with the newest number.
TEST(SettingsStoreTest, TheLastInvoiceNumberWaitsToBeWrittenOnce)
{
    TempFolder dir;
    const QByteArray before = "[Device]\r\ncbPort=4568\r\n[Genel]\r\nSon Fi\xC5\x9F No=F-1\r\n";
    dir.Write("Ayar.ini", before);
    const SettingsStore store(dir.File("Ayar.ini"));
    store.SaveNote(QStringLiteral("Son Fiş No"), "F-2", "Genel");
    store.SaveNote(QStringLiteral("Son Fiş No"), "F-3", "Genel");
    EXPECT_EQ(dir.Read("Ayar.ini"), before);
    EXPECT_EQ(store.LoadSetting(QStringLiteral("son fiş no"), "", "GENEL"), "F-3");
    EXPECT_EQ(store.LoadSetting(store.Read(), QStringLiteral("Son Fiş No"), "", "Genel"), "F-3");
    EXPECT_EQ(store.LoadSetting(QStringLiteral("cbPort"), "", "Device"), "4568") << "other keys from the file";

    store.WriteNote();
    EXPECT_FALSE(store.NoteWaiting());
    EXPECT_EQ(dir.Read("Ayar.ini"), "[Device]\r\ncbPort=4568\r\n[Genel]\r\nSon Fi\xC5\x9F No=F-3\r\n");
    store.WriteNote(); // nothing waits: the file is left alone
    EXPECT_EQ(store.LoadSetting(QStringLiteral("Son Fiş No"), "", "Genel"), "F-3");

    // A write of the key itself wins over a note still waiting.
    store.SaveNote(QStringLiteral("Son Fiş No"), "F-4", "Genel");
    store.SaveSetting(QStringLiteral("SON Fiş NO"), "F-5", "genel");
    EXPECT_FALSE(store.NoteWaiting());
    store.WriteNote();
    EXPECT_EQ(store.LoadSetting(QStringLiteral("Son Fiş No"), "", "Genel"), "F-5");
}

// The file as found on disk: which file it is (a rewrite puts a new one in its place) and when it
// was last written.
struct Stamp {
    quint64 Identity = 0;
    QDateTime Written;
    bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const QString& path)
{
#ifdef _WIN32
    const WinHandle file(CreateFileW(NativePath(path).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info {};
    if (!file.Valid() || !GetFileInformationByHandle(file.Get(), &info))
        return {};
    return { (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow, QFileInfo(path).lastModified() };
#else
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return { st.st_ino, QFileInfo(path).lastModified() };
#endif
}

// Gives the file a mode, or on Windows the read-only attribute when the mode allows no writing.
bool SetMode(const QString& path, unsigned mode)
{
#ifdef _WIN32
    return SetFileAttributesW(
        NativePath(path).c_str(), (mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
#else
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
#endif
}

// Dates the file back, so that a rewrite within the same clock tick still shows.
void DateBack(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)), QFileDevice::FileModificationTime));
}

// Every request saves the device fields. Saving what Ayar.ini already holds leaves the file
// alone, not even rewritten with the same bytes; what it does not hold yet is written as always.
TEST(SettingsStoreTest, SavingWhatTheFileHoldsLeavesItUntouched)
{
    struct Case {
        const char* what;
        QByteArray before;
        DeviceFields fields;
        QByteArray after; // empty: the file is not touched
    };
    const QByteArray device("[Device]\r\neATKodu=AT1\r\ncbPort=4567\r\neIpAdres=127.0.0.1\r\n");
    const Case cases[] = {
        { "the same device", Pinned, { "AT1", "4567", "127.0.0.1" }, {} },
        { "the same device, LF line ends and none at the end", "[device]\neATKodu=AT1\ncbPort=4567\neIpAdres=127.0.0.1",
            { "AT1", "4567", "127.0.0.1" }, {} },
        { "the same device after a byte order mark", "\xEF\xBB\xBF" + device, { "AT1", "4567", "127.0.0.1" }, {} },
        { "another port", Pinned, { "AT1", "4568", "127.0.0.1" },
            QByteArray(Pinned).replace("cbPort=4567", "cbPort=4568") },
        { "an emptied field", device, { "AT1", "4567", "" }, QByteArray(device).replace("=127.0.0.1", "=") },
        { "a key not there yet", "[Device]\r\neATKodu=AT1\r\ncbPort=4567\r\n", { "AT1", "4567", "127.0.0.1" }, device },
        { "a section not there yet", "[Genel]\r\nSon Fi\xC5\x9F No=F-17\r\n", { "AT1", "4567", "127.0.0.1" },
            "[Genel]\r\nSon Fi\xC5\x9F No=F-17\r\n" + device },
        // The same values written otherwise are rewritten the way every save writes them.
        { "blanks around the equals sign", "[Device]\r\neATKodu = AT1\r\ncbPort=4567\r\neIpAdres=127.0.0.1\r\n",
            { "AT1", "4567", "127.0.0.1" }, device },
        { "a key in other letters", "[Device]\r\neatkodu=AT1\r\ncbPort=4567\r\neIpAdres=127.0.0.1\r\n",
            { "AT1", "4567", "127.0.0.1" }, device },
        { "a value in quotes", "[Device]\r\neATKodu=AT1\r\ncbPort=\"4567\"\r\neIpAdres=127.0.0.1\r\n",
            { "AT1", "4567", "127.0.0.1" }, device },
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const QString path = dir.Write("Ayar.ini", c.before);
        DateBack(path);
        const Stamp before = StampOf(path);
        SettingsStore(path).SaveDeviceFields(c.fields);
        if (c.after.isEmpty()) {
            EXPECT_EQ(StampOf(path), before) << c.what;
            EXPECT_EQ(dir.Read("Ayar.ini"), c.before) << c.what;
        } else {
            EXPECT_NE(StampOf(path), before) << c.what;
            EXPECT_EQ(dir.Read("Ayar.ini"), c.after) << c.what;
        }
        EXPECT_EQ(Entries(dir.Path()), QStringList { "Ayar.ini" }) << c.what;
    }

    // A missing file is written.
    TempFolder dir;
    SettingsStore(dir.File("Ayar.ini")).SaveDeviceFields({ "AT1", "4567", "127.0.0.1" });
    EXPECT_EQ(dir.Read("Ayar.ini"), device);
}

// A request saves the device fields before it is sent. To the same device it leaves Ayar.ini
// untouched; once the operator has changed a field, the next request writes it.
TEST(SettingsStoreTest, ARequestToTheSameDeviceLeavesAyarIniUntouched)
{
    test::LinkHarness h;
    h.UseScriptedDevice().ThenJson(R"({"HasError":false})").ThenJson(R"({"HasError":false})");
    h.Device.ThenJson(R"({"HasError":false})");
    const QString path = h.Settings.Path();
    PostJson(h.Link, Endpoint::Pairing, QStringLiteral("{}"));
    const QByteArray saved = h.Folder.Read("Ayar.ini");
    EXPECT_EQ(saved, QByteArray("[Device]\r\neATKodu=AT0000124707\r\ncbPort=4568\r\neIpAdres=127.0.0.1\r\n"));

    DateBack(path);
    const Stamp before = StampOf(path);
    PostJson(h.Link, Endpoint::Pairing, QStringLiteral("{}"));
    EXPECT_EQ(StampOf(path), before);

    h.Link.SetFieldsQuietly({ "AT0000124707", "4568", "127.0.0.2" });
    PostJson(h.Link, Endpoint::Pairing, QStringLiteral("{}"));
    EXPECT_NE(StampOf(path), before);
    EXPECT_EQ(h.Folder.Read("Ayar.ini"), QByteArray(saved).replace("127.0.0.1", "127.0.0.2"));
    EXPECT_EQ(h.Device.Requests.size(), 3u);
}

// Lets pending events run by running a click's handler once, in the middle of a request.
class ClickingOperator final : public OperatorPort {
public:
    std::function<void()> Click;

    void AppendLogLines(const QStringList&) override { }
    void ProcessPendingEvents() override
    {
        if (Click)
            std::exchange(Click, nullptr)();
    }
    void SetTrayHint(const QString&) override { }
    void ShowBalloon(const QString&, const QString&) override { }
    void ShowMessage(const QString&) override { }
    void DeviceFieldsChanged() override { }
    UnansweredJobAnswer AskUnansweredJob(const UnansweredJob&) override { return {}; }
    GrownJobChoice AskGrownJob(const QString&, const QString&) override { return GrownJobChoice::FileRefused; }
};

// A request reads Ayar.ini once, and the next request reads it again: what the operator or another
// tool changed in between counts for the next request, and no click's own request comes in the
// middle of one.
TEST(SettingsStoreTest, EachRequestSeesAyarIniAsItIsThen)
{
    test::LinkHarness h;
    ScriptedTransport& device = h.UseScriptedDevice();
    for (int i = 0; i < 4; ++i)
        device.ThenJson(R"({"HasError":false})");
    const QByteArray saved("[Device]\r\neATKodu=AT0000124707\r\ncbPort=4568\r\neIpAdres=127.0.0.1\r\n");
    const std::string pin = "3f2a9c0d5e6b7a8190a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f607";
    PostJson(h.Link, Endpoint::Pairing, QStringLiteral("{}"));
    EXPECT_EQ(device.Requests.back().PinnedSha256, "");

    // The operator pastes the device's fingerprint; another tool adds a section of its own.
    h.Folder.Write("Ayar.ini",
        saved + "[Sertifika]\r\nAT0000124707=" + QByteArray::fromStdString(pin).toUpper() + "\r\n[Kasa]\r\nNo=2\r\n");
    PostJson(h.Link, Endpoint::Pairing, QStringLiteral("{}"));
    EXPECT_EQ(device.Requests.back().PinnedSha256, pin);

    // The line is removed again and the address changed by hand: the request saves the fields as
    // the window shows them, and keeps the other tool's section.
    h.Folder.Write("Ayar.ini", QByteArray(saved).replace("127.0.0.1", "10.0.0.9") + "[Kasa]\r\nNo=2\r\n");
    PostJson(h.Link, Endpoint::Pairing, QStringLiteral("{}"));
    EXPECT_EQ(device.Requests.back().PinnedSha256, "");
    EXPECT_EQ(h.Folder.Read("Ayar.ini"), saved + "[Kasa]\r\nNo=2\r\n");

    // A click waiting while a request is logged does not run before the request has left: no
    // request of its own can come in between and change what this one reads.
    ClickingOperator clicking;
    clicking.Click = [&] { PostJson(h.Link, Endpoint::Pairing, QStringLiteral("{}")); };
    h.Link.SetOperator(&clicking);
    PostJson(h.Link, Endpoint::Pairing, QStringLiteral("{}"));
    EXPECT_EQ(device.Requests.size(), 4u);
    EXPECT_TRUE(clicking.Click) << "the click still waits";
}

// Every refused write leaves Ayar.ini byte for byte as it was (pins and all), names the file in
// the error box and says why in one log line.
TEST(SettingsStoreTest, RefusedWritesLeaveAyarIniAsItWas)
{
    struct Case {
        const char* what;
        unsigned mode;
        const char* key;
        QString value;
        const char* section;
        QString cause;
    };
    const QString lineBreak
        = QStringLiteral("Neden: A section name, key or value holds a line break or a NUL character");
    const QString denied = QStringLiteral("Neden: ") + test::SystemTexts::WriteRefused();
    const Case cases[] = {
        // The administrator may write anything; a read-only file stays refused all the same.
        { "read-only file", 0444, "eIpAdres", "127.0.0.2", "Device", denied },
        { "file for its owner's reading only", 0400, "eIpAdres", "127.0.0.2", "Device", denied },
        { "file without any permission", 0000, "eIpAdres", "127.0.0.2", "Device", denied },
        { "value with CR LF and a section", 0644, "eIpAdres",
            "127.0.0.6\r\n[Sertifika]\r\nAT1=0000000000000000000000000000000000000000000000000000000000000000",
            "Device", lineBreak },
        { "value with LF", 0644, "eIpAdres", "127.0.0.6\nx=1", "Device", lineBreak },
        { "value with CR", 0644, "eIpAdres", "127.0.0.6\rx=1", "Device", lineBreak },
        { "value with NUL", 0644, "eIpAdres", QString("127.0.0.6") + QChar(u'\0'), "Device", lineBreak },
        { "key with LF", 0644, "AT2\n[Device]\neIpAdres", "1", "Sertifika", lineBreak },
        { "section with CR", 0644, "AT2", "1", "Sertifika]\r[Device", lineBreak },
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const QString path = dir.Write("Ayar.ini", Pinned);
        ASSERT_TRUE(SetMode(path, c.mode));
        const SettingsStore store(path);
        const Refusal refusal = RefusalOf([&] { store.SaveSetting(c.key, c.value, c.section); });
        EXPECT_EQ(refusal.Message, "Unable to write to " + QDir::toNativeSeparators(path)) << c.what;
        EXPECT_EQ(refusal.Causes, QStringList { c.cause }) << c.what;
        EXPECT_EQ(dir.Read("Ayar.ini"), Pinned) << c.what;
        EXPECT_EQ(Entries(dir.Path()), QStringList { "Ayar.ini" }) << c.what;
        SetMode(path, 0644); // so that the folder can go
    }
}

// A pasted address with line breaks: the fields are saved in their order until the one that
// holds a break, which is refused; no section is added and the pin stays.
TEST(SettingsStoreTest, PastedLineBreaksCannotAddASection)
{
    TempFolder dir;
    const SettingsStore store(dir.Write("Ayar.ini", Pinned));
    const Refusal refusal = RefusalOf([&] {
        store.SaveDeviceFields({ "AT1", "4568", "127.0.0.6\r\n[Sertifika]\r\nAT1=00" });
    });
    EXPECT_EQ(refusal.Message, "Unable to write to " + QDir::toNativeSeparators(store.Path()));
    EXPECT_EQ(dir.Read("Ayar.ini"), QByteArray(Pinned).replace("cbPort=4567", "cbPort=4568"));
}

TEST(SettingsStoreTest, FullDiskLeavesAyarIniAsItWas)
{
#ifdef _WIN32
    GTEST_SKIP() << "no small volume to fill on Windows";
#else
    TempFolder dir;
    const QString disk = dir.File("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    const auto mount = test::ScratchMount::Tmpfs(disk, 64);
    if (!mount.Failure().isEmpty())
        GTEST_SKIP() << "no small file system to fill: " << mount.Failure().toStdString();

    const QString path = disk + "/Ayar.ini";
    const SettingsStore store(path);
    store.SaveSetting("AT1", "3f2a9c0d5e6b7a8190a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f607", "Sertifika");
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray saved = original.readAll();
    original.close();

    // Fill what is left of the disk.
    QFile filler(disk + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) { }
    filler.close();

    const Refusal refusal = RefusalOf([&] { store.SaveSetting("eIpAdres", QString(8000, u'1'), "Device"); });
    EXPECT_EQ(refusal.Message, "Unable to write to " + QDir::toNativeSeparators(path));
    EXPECT_EQ(refusal.Causes, QStringList { "Neden: No space left on device" });
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), saved) << "the pin survives";
    EXPECT_EQ(Entries(disk), (QStringList { "Ayar.ini", "filler" }));
#endif
}

// A folder that takes no new file: Ayar.ini itself could be written in place, but a write cut
// short there would lose it, so the save is refused and the log says which folder is at fault.
TEST(SettingsStoreTest, FolderThatTakesNoNewFileIsNamedInTheLog)
{
#ifdef _WIN32
    GTEST_SKIP() << "no read-only view of a folder for the administrator on Windows";
#else
    TempFolder dir;
    dir.Write("real/Ayar.ini", Pinned);
    const QString view = dir.File("view");
    ASSERT_TRUE(QDir().mkpath(view));
    const auto mount = test::ScratchMount::ReadOnlyView(dir.File("real"), view);
    if (!mount.Failure().isEmpty())
        GTEST_SKIP() << "no read-only folder for the administrator: " << mount.Failure().toStdString();

    const SettingsStore store(view + "/Ayar.ini");
    EXPECT_EQ(store.LoadDeviceFields(), (DeviceFields { "AT1", "4567", "127.0.0.1" }));
    const Refusal refusal = RefusalOf([&] { store.SaveDeviceFields({ "AT1", "4567", "127.0.0.2" }); });
    EXPECT_EQ(refusal.Message, "Unable to write to " + QDir::toNativeSeparators(view + "/Ayar.ini"));
    EXPECT_EQ(refusal.Causes,
        QStringList { "Ayar.ini kaydedilemedi: " + QDir::toNativeSeparators(view)
            + " klasörüne yazılamıyor (Read-only file system)." });
    EXPECT_EQ(dir.Read("real/Ayar.ini"), Pinned);
#endif
}

// An Ayar.ini that is there but cannot be read: the window starts with the defaults and says
// why; a save is refused rather than lose what the file holds.
TEST(SettingsStoreTest, UnreadableFileGivesTheDefaultsWithOneLogLine)
{
    const qint64 limit = 8 * 1024 * 1024;
    struct Case {
        const char* what;
        std::function<void(const QString& path)> make;
        QString why;
    };
    auto sized = [](qint64 size) {
        return [size](const QString& path) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[Device]\r\neATKodu=AT8\r\n");
            ASSERT_TRUE(file.resize(size));
        };
    };
    const Case cases[] = {
        { "a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }, test::SystemTexts::IsAFolder() },
#ifndef _WIN32
        // Opening a pipe for reading would wait for a writer forever.
        { "a pipe", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0); },
            "Invalid argument" },
        { "a device without end",
            [](const QString& path) { ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(path).constData()), 0); },
            "Invalid argument" },
#endif
        { "one byte above 8 MiB", sized(limit + 1), "The file is larger than 8 MiB" },
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const QString path = dir.File("Ayar.ini");
        c.make(path);
        const SettingsStore store(path);
        test::RecordingOperator op;
        EXPECT_EQ(store.LoadAtStart(op), (DeviceFields { "AT0000124707", "4567", "192.168.1.1" })) << c.what;
        EXPECT_EQ(
            op.LogLines, (QStringList { "Ayar.ini okunamadı (" + c.why + "); varsayılan ayarlar kullanılıyor.", "" }))
            << c.what;
        const Refusal refusal = RefusalOf([&] { store.SaveDeviceFields({ "AT1", "4567", "127.0.0.1" }); });
        EXPECT_EQ(refusal.Message, "Unable to write to " + QDir::toNativeSeparators(path)) << c.what;
        EXPECT_EQ(refusal.Causes, QStringList { "Neden: " + c.why }) << c.what;
    }

    // Exactly 8 MiB is still read.
    TempFolder dir;
    const QString path = dir.File("Ayar.ini");
    sized(limit)(path);
    test::RecordingOperator op;
    EXPECT_EQ(SettingsStore(path).LoadAtStart(op).eATKodu, "AT8");
    EXPECT_TRUE(op.LogLines.isEmpty());
}

} // namespace
