/*
 * Tests CertificatePins over a SettingsStore on a temporary Ayar.ini. It checks how serial numbers
 * are escaped into INI keys and that each recorded pin reads back without disturbing the device
 * fields. It also checks that a pasted colon-separated uppercase fingerprint is found in lowercase
 * hex form, and the exact mismatch message.
 */
#include "device/CertificatePins.h"

#include "app/SettingsStore.h"
#include "support/TempFolder.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace orvento;
using namespace orvento::test;

namespace {

// The lowercase 64-character hex form that Find returns.
const QString Fingerprint = QStringLiteral("3f2a9c0d5e6b7a8190a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f607");

// Members are built in declaration order, so Settings sees the folder's file and Pins sees
// Settings.
class CertificatePinsTest : public ::testing::Test {
protected:
    TempFolder Folder;
    SettingsStore Settings { Folder.File(QStringLiteral("Ayar.ini")) };
    CertificatePins Pins { Settings };
};

// Characters that INI syntax uses (=, space, brackets, ;, #, %, tab, CR, LF) become % and two
// uppercase hex digits, non-ASCII letters stay as they are, and an empty serial becomes "%".
TEST_F(CertificatePinsTest, SerialNumbersBecomeKeysAnIniLineCanHold)
{
    const struct {
        QString Serial;
        QString Key;
    } cases[] = {
        { QStringLiteral("AT0000124707"), QStringLiteral("AT0000124707") },
        { QStringLiteral("ŞUBE-1"), QStringLiteral("ŞUBE-1") },
        { QString(), QStringLiteral("%") },
        { QStringLiteral("A=B"), QStringLiteral("A%3DB") },
        { QStringLiteral(" AT1 "), QStringLiteral("%20AT1%20") },
        { QStringLiteral("[Device]"), QStringLiteral("%5BDevice%5D") },
        { QStringLiteral(";x#"), QStringLiteral("%3Bx%23") },
        { QStringLiteral("100%"), QStringLiteral("100%25") },
        { QStringLiteral("a\tb\r\n"), QStringLiteral("a%09b%0D%0A") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Serial.toStdString());
        EXPECT_EQ(CertificatePins::KeyFor(c.Serial), c.Key);

        // Every serial number keeps its own pin, also next to the others and to the device section.
        Settings.SaveDeviceFields({ QStringLiteral("AT9"), QStringLiteral("4567"), QStringLiteral("127.0.0.1") });
        // The last four hex digits of the key's UTF-8 bytes give each case its own pin, so a pin
        // read back under the wrong key would not match.
        Pins.Record(c.Serial, Fingerprint.left(60) + c.Key.toUtf8().toHex().right(4));
        EXPECT_EQ(Pins.Find(c.Serial), Fingerprint.left(60) + c.Key.toUtf8().toHex().right(4));
    }
    for (const auto& c : cases)
        EXPECT_EQ(Pins.Find(c.Serial), Fingerprint.left(60) + c.Key.toUtf8().toHex().right(4)) << c.Key.toStdString();
    EXPECT_EQ(Settings.LoadDeviceFields(),
        (DeviceFields { QStringLiteral("AT9"), QStringLiteral("4567"), QStringLiteral("127.0.0.1") }));
    // The raw text "A%3DB" escapes to "A%253DB", so it finds nothing even though a key "A%3DB" is
    // in the file.
    EXPECT_TRUE(Pins.Find(QStringLiteral("A%3DB")).isEmpty()) << "an escaped key must not answer for the raw text";
}

// A pasted value is found with its colons removed and in lowercase, while an empty value and an
// absent key both give an empty string.
TEST_F(CertificatePinsTest, FindsWhatAnOperatorPastedAndNothingForAnUnknownDevice)
{
    Folder.Write(QStringLiteral("Ayar.ini"),
        "[Device]\r\neATKodu=AT1\r\n[Sertifika]\r\nAT1=3F:2A:9C:0D:5E:6B:7A:81:90:A1:B2:C3:D4:E5:F6:07:18:29:3A:4B:5C:"
        "6D:7E:8F:90:A1:B2:C3:D4:E5:F6:07\r\nAT2=\r\n");
    EXPECT_EQ(Pins.Find(QStringLiteral("AT1")), Fingerprint);
    EXPECT_EQ(Pins.Find(QStringLiteral("AT2")), QString());
    EXPECT_EQ(Pins.Find(QStringLiteral("AT3")), QString());
}

// The message carries the serial, the address, both fingerprints, the INI line to remove and the
// settings path in native separators.
TEST_F(CertificatePinsTest, MismatchMessageNamesTheDeviceAndTheLineToRemove)
{
    Pins.Record(QStringLiteral("AT0000124707"), Fingerprint);
    const QString presented(64, u'e');
    const QString path = QDir::toNativeSeparators(Settings.Path());
    EXPECT_EQ(Pins.MismatchMessage(QStringLiteral("AT0000124707"), QStringLiteral("127.0.0.1:4567"), presented),
        QStringLiteral("The payment recorder AT0000124707 at 127.0.0.1:4567 presented a different certificate from "
                       "the one recorded for it, so nothing was sent to it (recorded SHA-256 ")
            + Fingerprint + QStringLiteral(", presented ") + presented
            + QStringLiteral("). Another device may be answering in its place. If the payment recorder was really "
                             "replaced, accept the new one by removing the line \"AT0000124707=...\" from section "
                             "[Sertifika] of ")
            + path + QStringLiteral("; the next request then records its certificate."));
}

} // namespace
