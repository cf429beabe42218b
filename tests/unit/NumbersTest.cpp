#include "platform/Numbers.h"

#include "support/Printing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvento {
namespace {

TEST(NumbersTest, ReadsNumbersTheUsersWay)
{
    constexpr double Overflow = std::numeric_limits<double>::infinity(); // ToDouble gives no value
    struct Case {
        const char* text;
        char separator;
        bool reads;
        bool zero;
        double value;
    };
    const Case cases[] = {
        { "12,50", ',', true, false, 12.5 },
        { "12.50", ',', false, false, 0 },
        { "12.50", '.', true, false, 12.5 },
        { "12,50", '.', false, false, 0 },
        { "1.234,50", ',', false, false, 0 },
        { ",5", ',', true, false, 0.5 },
        { "5,", ',', true, false, 5 },
        { "-0,25", ',', true, false, -0.25 },
        { "+1,5e+2", ',', true, false, 150 },
        { "1,5E-2", ',', true, false, 0.015 },
        { "-0", ',', true, true, -0.0 },
        { "0,000", ',', true, true, 0 },
        { "000E7", ',', true, true, 0 },
        { "0E99999999999999999999", ',', true, true, 0 },
        { "1E400", ',', true, false, Overflow },
        { "-1E400", ',', true, false, Overflow },
        { "0,001E312", ',', true, false, Overflow },
        { "1E-400", ',', true, false, 0 },
        { "1,2,3", ',', false, false, 0 },
        { ",", ',', false, false, 0 },
        { "", ',', false, false, 0 },
        { "+", ',', false, false, 0 },
        { "E5", ',', false, false, 0 },
        { "1E", ',', false, false, 0 },
        { "1E+", ',', false, false, 0 },
        { " 1", ',', false, false, 0 }, // blanks are the caller's to trim
        { "1 ", ',', false, false, 0 },
        { "\u0661", ',', false, false, 0 }, // an Arabic-Indic digit is not a digit here
        { "0x10", ',', false, false, 0 },
    };
    for (const Case& c : cases) {
        const auto number = LocaleNumber::Read(QString::fromUtf8(c.text), QLatin1Char(c.separator));
        ASSERT_EQ(number.has_value(), c.reads) << c.text;
        if (!number)
            continue;
        EXPECT_EQ(number->IsZero(), c.zero) << c.text;
        const std::optional<double> value = number->ToDouble();
        if (c.value == Overflow) {
            EXPECT_FALSE(value.has_value()) << c.text;
        } else {
            ASSERT_TRUE(value.has_value()) << c.text;
            EXPECT_EQ(*value, c.value) << c.text;
        }
    }
}

TEST(NumbersTest, GeneralFormRoundsTo15DigitsHalfAwayFromZero)
{
    struct Case {
        long double value;
        const char* point; // with '.' as decimal separator
        const char* comma; // with ','
    };
    const Case cases[] = {
        { 0.0L, "0", "0" },
        { -0.0L, "0", "0" },
        { 1000.0L, "1000", "1000" },
        { 2.5L, "2.5", "2,5" },
        { -0.125L, "-0.125", "-0,125" },
        { 0.1, "0.1", "0,1" }, // the double nearest 0.1
        { 1.0 / 3.0, "0.333333333333333", "0,333333333333333" },
        { 2.0 / 3.0, "0.666666666666667", "0,666666666666667" },
        { 999999999999999.0L, "999999999999999", "999999999999999" },
        { 100000000000000.5L, "100000000000001", "100000000000001" }, // a true half goes up
        { -100000000000000.5L, "-100000000000001", "-100000000000001" }, // and down below zero
        { 100000000000000.49L, "100000000000000", "100000000000000" },
        { 999999999999999.5L, "1E15", "1E15" }, // rounding reaches the next power of ten
        { 1e15L, "1E15", "1E15" },
        { 123456789012345678.0L, "1.23456789012346E17", "1,23456789012346E17" },
        { 0.0001L, "0.0001", "0,0001" },
        // Just below and just above a half in the sixteenth digit, and across to the plain form.
        { 0.00009999999999999995L, "9.99999999999999E-5", "9,99999999999999E-5" },
        { 0.00009999999999999995, "0.0001", "0,0001" },
        { 0.00001L, "1E-5", "1E-5" },
        { -1.5e-7L, "-1.5E-7", "-1,5E-7" },
        { 1e4000L, "1E4000", "1E4000" }, // beyond any double
        { 1.00000000000000049L, "1", "1" },
        { std::numeric_limits<long double>::infinity(), "INF", "INF" },
        { -std::numeric_limits<long double>::infinity(), "-INF", "-INF" },
        { std::numeric_limits<long double>::quiet_NaN(), "NAN", "NAN" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GeneralNumberText(c.value, QLatin1Char('.')), QLatin1String(c.point)) << c.point;
        EXPECT_EQ(GeneralNumberText(c.value, QLatin1Char(',')), QLatin1String(c.comma)) << c.comma;
    }
}

} // namespace
} // namespace orvento
