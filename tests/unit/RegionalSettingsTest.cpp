#include "platform/RegionalSettings.h"

#include "support/Printing.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace orvento {
namespace {

TEST(RegionalSettingsTest, SeparatorsComeFromTheLocale)
{
    struct Case {
        const char* locale;
        char16_t decimal;
        char16_t thousands;
        char16_t time;
    };
    const Case cases[] = {
        { "tr_TR", u',', u'.', u':' },
        { "en_US", u'.', u',', u':' }, // "h:mm AP"
        { "ko_KR", u'.', u',', u':' }, // "AP h:mm": letters before the hours are no separator
        { "da_DK", u',', u'.', u'.' }, // "HH.mm"
        { "fi_FI", u',', u'\u00A0', u'.' }, // "H.mm"
        { "de_CH", u'.', u'\u2019', u':' },
    };
    for (const Case& c : cases) {
        const RegionalSettings settings = RegionalSettings::FromLocale(QLocale(QLatin1String(c.locale)));
        EXPECT_EQ(settings, (RegionalSettings { QChar(c.decimal), QChar(c.thousands), QChar(c.time) })) << c.locale;
    }
}

} // namespace
} // namespace orvento
