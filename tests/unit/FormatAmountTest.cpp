/*
 * Checks two number formatters against tables of inputs and expected texts. FormatAmount writes a
 * long double with at most fifteen significant digits: plainly from 0.0001 up to below 10^15, and
 * in E notation outside that range. FormatGroupedTwoDecimals writes two decimals with digit
 * grouping in the separators of a RegionalSettings. Each row is checked inside a SCOPED_TRACE, so
 * a failure names its row. The middle test shows that the precision of the arithmetic before
 * formatting changes the last digit.
 */
#include "operations/FormatAmount.h"

#include "support/Printing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvento {
namespace {

// Rounding to fifteen digits comes before anything else. The double 0.30000000000000004 becomes
// 0.300000000000000, and dropping its trailing zeros leaves "0.3". The same rounding decides plain
// or E notation, so 999999999999999.5 rounds up to 10^15 and prints as "1E15". Zero prints without
// a sign.
TEST(FormatAmountTest, FifteenSignificantDigitsPlainOrScientific)
{
    const struct {
        // This is a long double, so rows written with an L suffix keep more precision than a
        // double literal would give.
        long double Value;
        const char* Text;
    } cases[] = {
        { 100, "100" },
        { 12.5, "12.5" },
        { 0.1 + 0.2, "0.3" },
        { 1.0 / 3, "0.333333333333333" },
        { -7.25, "-7.25" },
        { 1e15, "1E15" },
        { 0.00001, "1E-5" },
        { -0.00001, "-1E-5" },
        { 0.0, "0" },
        { -0.0, "0" },
        { 7.5, "7.5" },
        { 0.000123, "0.000123" },
        { 123456.7890123456789, "123456.789012346" },
        // The plain range ends at 0.0001 below and before 10^15 above, after rounding.
        { 0.0001, "0.0001" },
        { std::nextafter(0.0001, 0.0), "0.0001" },
        { 0.00009999999999999996L, "0.0001" },
        { 0.0000999999999999994, "9.99999999999994E-5" },
        { 999999999999999.4, "999999999999999" },
        { 999999999999999.5, "1E15" },
        { -999999999999999.5, "-1E15" },
        { 99999999999999.9, "99999999999999.9" },
        { 99999999999999.99, "100000000000000" },
        { 9.999999999999999, "10" },
        // Exactly half a unit of the fifteenth digit goes away from zero, not to even.
        { 1000000000000005.0, "1.00000000000001E15" },
        { -1000000000000005.0, "-1.00000000000001E15" },
        { 0.125L, "0.125" },
        { 1234567890123456.0, "1.23456789012346E15" },
        { 1e20, "1E20" },
        { -1.5e20, "-1.5E20" },
        { 1e-320, "9.99988867182683E-321" },
        { std::numeric_limits<double>::max(), "1.79769313486232E308" },
        { std::numeric_limits<long double>::max(), "1.18973149535723E4932" },
        { std::numeric_limits<long double>::denorm_min(), "3.64519953188247E-4951" },
    };
    // Each row runs as its own expectation, so one wrong row does not hide the rows after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(FormatAmount(c.Value), QString::fromLatin1(c.Text));
    }
}

// Products and differences keep the extended format's 64-bit mantissa until they are formatted;
// the same values computed in double precision come out one unit different in the last digit.
TEST(FormatAmountTest, ExtendedArithmeticDiffersFromDouble)
{
    // Product picks a * b; otherwise the row tests a - b.
    const struct {
        double A;
        double B;
        bool Product;
        const char* Extended;
        const char* Double;
    } cases[] = {
        { 9.737, 2380203170.15, true, "23176038267.7506", "23176038267.7505" },
        { 98959837728918.77, 3.116, false, "98959837728915.6", "98959837728915.7" },
        { 624349128264537.5, 0.007, false, "624349128264537", "624349128264538" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Extended);
        // Widening both operands before the operation makes it run in the extended format. For
        // example, 9.737 * 2380203170.15 ends in ...7506 here.
        const long double a = c.A;
        const long double b = c.B;
        EXPECT_EQ(FormatAmount(c.Product ? a * b : a - b), QString::fromLatin1(c.Extended));
        // Here the operation runs in double, and only its rounded result is widened for
        // FormatAmount, giving ...7505.
        EXPECT_EQ(FormatAmount(c.Product ? c.A * c.B : c.A - c.B), QString::fromLatin1(c.Double));
    }
}

// The expected texts follow the value the double actually holds. For example, 1.005 is stored as
// 1.00499..., which rounds down to "1.00".
TEST(FormatAmountTest, GroupedTwoDecimalsInTheUsersFormat)
{
    const struct {
        long double Value;
        // In Turkish texts the full stop groups thousands and the comma marks decimals; English
        // swaps the two.
        const char* Turkish;
        const char* English;
    } cases[] = {
        { 1234.5, "1.234,50", "1,234.50" },
        { 0, "0,00", "0.00" },
        { 100, "100,00", "100.00" },
        { 999, "999,00", "999.00" },
        { 1234567.891, "1.234.567,89", "1,234,567.89" },
        { -1234.5, "-1.234,50", "-1,234.50" },
        // Half away from zero on the value the double really holds.
        { 0.125, "0,13", "0.13" },
        { -0.125, "-0,13", "-0.13" },
        { 0.005, "0,01", "0.01" },
        { 1.005, "1,00", "1.00" }, // 1.00499999999999989...
        { 2.675, "2,67", "2.67" }, // 2.67499999999999982...
        { 999.995, "1.000,00", "1,000.00" }, // 999.99500000000000454...
        { 0.004, "0,00", "0.00" },
        { -0.001, "0,00", "0.00" },
        { 1e15, "1.000.000.000.000.000,00", "1,000,000,000,000,000.00" },
    };
    // Both regional settings are checked on the same value, so a row fails if either format
    // differs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.English);
        EXPECT_EQ(FormatGroupedTwoDecimals(c.Value, RegionalSettings::Turkish()), QString::fromUtf8(c.Turkish));
        EXPECT_EQ(FormatGroupedTwoDecimals(c.Value, RegionalSettings::English()), QString::fromUtf8(c.English));
    }
}

} // namespace
} // namespace orvento
