/*
 * Checks that FileSafeDeviceText turns each CR, LF and NUL into one blank, one for one, so a CRLF
 * pair becomes two blanks, while tabs and an empty string pass through unchanged.
 */
#include "operations/DeviceText.h"

#include "support/Printing.h"

#include <gtest/gtest.h>

namespace orvento {
namespace {

TEST(DeviceTextTest, LineBreaksAndNulBecomeBlanks)
{
    const struct {
        QString Device;
        QString Written;
    } cases[] = {
        { QStringLiteral("AT-1042"), QStringLiteral("AT-1042") },
        { QStringLiteral("12\r\n[Sertifika]\r\nAT1=00"), QStringLiteral("12  [Sertifika]  AT1=00") },
        { QStringLiteral("a\rb\nc"), QStringLiteral("a b c") },
        { QStringLiteral("NAKİT") + QChar(u'\0') + u'x', QStringLiteral("NAKİT x") },
        { QStringLiteral("\ttab stays"), QStringLiteral("\ttab stays") },
        { QString(), QString() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileSafeDeviceText(c.Device), c.Written);
}

} // namespace
} // namespace orvento
