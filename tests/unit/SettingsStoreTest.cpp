#include "app/SettingsStore.h"
#include "platform/Error.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace orvento;
using orvento::test::TempFolder;

namespace {

TEST(SettingsStoreTest, MissingFileGivesTheStartDefaults)
{
    TempFolder dir;
    const SettingsStore store(dir.File("Ayar.ini"));
    const DeviceFields fields = store.LoadDeviceFields();
    EXPECT_EQ(fields.eATKodu, "AT0000124707");
    EXPECT_EQ(fields.cbPort, "4567");
    EXPECT_EQ(fields.eIpAdres, "192.168.1.1");
    EXPECT_FALSE(QFileInfo::exists(dir.File("Ayar.ini"))) << "reading creates nothing";
}

TEST(SettingsStoreTest, SavedFieldsLoadAtTheNextStartEmptiedOnesStayEmpty)
{
    TempFolder dir;
    SettingsStore(dir.File("Ayar.ini")).SaveDeviceFields({ "AT9", "", "127.0.0.1" });

    EXPECT_EQ(dir.Read("Ayar.ini"), QByteArray("[Device]\r\neATKodu=AT9\r\ncbPort=\r\neIpAdres=127.0.0.1\r\n"));
    const DeviceFields loaded = SettingsStore(dir.File("Ayar.ini")).LoadDeviceFields();
    EXPECT_EQ(loaded, (DeviceFields { "AT9", "", "127.0.0.1" }));
}

TEST(SettingsStoreTest, LastInvoiceNumberGoesUnderItsTurkishKey)
{
    TempFolder dir;
    const SettingsStore store(dir.File("Ayar.ini"));
    store.SaveSetting(QStringLiteral("Son Fiş No"), "F-17", "Genel");
    EXPECT_EQ(dir.Read("Ayar.ini"), QByteArray("[Genel]\r\nSon Fi\xC5\x9F No=F-17\r\n"));
    EXPECT_EQ(store.LoadSetting(QStringLiteral("son fiş no"), "", "GENEL"), "F-17");
}

TEST(SettingsStoreTest, FailedWriteRaisesTheExactError)
{
    TempFolder dir;
    ASSERT_TRUE(QDir(dir.Path()).mkdir("Ayar.ini"));
    const QString path = dir.File("Ayar.ini");
    const SettingsStore store(path);
    try {
        store.SaveDeviceFields({ "AT1", "4567", "127.0.0.1" });
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + path);
    }
}

} // namespace
