#include "platform/Numbers.h"

#include "support/Printing.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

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

// Amounts are rounded in 128-bit integers when their digits fit, digit by digit otherwise: both
// ways must give the same digits for every value, ties and carries above all.
TEST(NumbersTest, RoundingInIntegersAgreesWithTheExactExpansion)
{
    std::vector<long double> values;
    // Exact halves in the sixteenth digit, a carry through every nine, across a power of ten.
    for (const long double v : { 1000000000000005.0L, 1234567890123455.0L, 9999999999999995.0L, 100000000000000.5L,
             99999999999999.95L, 0.5L, 0.25L, 0.125L, 2.5e-5L, 0.00012345678901234550L, 7.5L, 1.0L })
        values.push_back(v);
    // Every power of ten in reach of amounts and beyond, with its neighbours on both sides.
    for (int e = -40; e <= 40; ++e) {
        const long double p = std::pow(10.0L, e);
        for (const long double v : { p, std::nextafter(p, 0.0L), std::nextafter(p, 1e300L),
                 static_cast<long double>(static_cast<double>(p)), 5 * p, 9.5 * p })
            values.push_back(v);
    }
    // Sums of cents, products and differences of amounts as a sale computes them.
    std::mt19937_64 random(20261217);
    const auto amount = [&random] {
        const std::string text = std::to_string(random() % 10000000) + "." + std::to_string(random() % 1000);
        return std::strtod(text.c_str(), nullptr);
    };
    for (int i = 0; i < 20000; ++i) {
        const long double a = amount(), b = amount();
        values.push_back(a);
        values.push_back(a * b);
        values.push_back(a - b);
        values.push_back(a / (1 + random() % 1000));
    }
    // Finite values of a double at random, from the smallest to the largest.
    for (int i = 0; i < 2000; ++i) {
        const uint64_t bits = random();
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d))
            values.push_back(static_cast<long double>(d) * (i % 2 ? 1.0L : static_cast<long double>(amount())));
    }
    for (const long double v :
        { std::numeric_limits<long double>::max(), std::numeric_limits<long double>::denorm_min(),
            static_cast<long double>(std::numeric_limits<double>::min()), 0.0L, -0.0L })
        values.push_back(v);

    int differences = 0;
    for (const long double v : values) {
        for (const long double value : { v, -v }) {
            ExactDecimal exact = ExactDecimal::Of(value);
            exact.RoundToDigits(ExactDecimal::SignificantDigits);
            const ExactDecimal quick = ExactDecimal::Rounded(value);
            if (quick.Negative != exact.Negative || quick.Digits != exact.Digits || quick.Point != exact.Point) {
                if (++differences <= 10)
                    ADD_FAILURE() << "value " << static_cast<double>(value) << ": " << quick.Digits << "E"
                                  << quick.Point << " instead of " << exact.Digits << "E" << exact.Point;
            }
        }
    }
    EXPECT_EQ(differences, 0);
}

// Short decimals are read by one multiplication or division of doubles; every text must read as
// the correctly rounded double, as a text round trip through the standard library reads it.
TEST(NumbersTest, ShortDecimalsReadAsTheNearestDouble)
{
    std::mt19937_64 random(1712);
    std::vector<std::string> texts = { "0", "-0", "0,000", "00012,50", "9007199254740993", "999999999999999", "0,1",
        "0,3", "1E22", "1E23", "123456789012345E-22", "123456789012345E8", "4,35", "1,005", "0,000001",
        "1234567890123456", "0,0000000000000000000001", "5e-324", "1E-400", "-2,5E-3" };
    for (int i = 0; i < 200000; ++i) {
        std::string text = random() % 4 == 0 ? "-" : "";
        const int digits = 1 + static_cast<int>(random() % 18);
        const int point = static_cast<int>(random() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && random() % 2)
                text += ',';
            text += static_cast<char>('0' + random() % 10);
        }
        if (random() % 3 == 0) {
            text += 'E';
            text += std::to_string(static_cast<int>(random() % 61) - 30);
        }
        texts.push_back(text);
    }
    int differences = 0;
    for (const std::string& text : texts) {
        const std::optional<LocaleNumber> number = LocaleNumber::Read(QString::fromStdString(text), QLatin1Char(','));
        ASSERT_TRUE(number) << text;
        std::string c = text;
        for (char& ch : c)
            ch = ch == ',' ? '.' : ch;
        const double expected = std::strtod(c.c_str(), nullptr);
        const std::optional<double> read = number->ToDouble();
        if (!read || std::memcmp(&*read, &expected, sizeof expected) != 0) {
            if (++differences <= 10)
                ADD_FAILURE() << text << " read as " << (read ? *read : -1.0) << " instead of " << expected;
        }
    }
    EXPECT_EQ(differences, 0);
}

} // namespace
} // namespace orvento
