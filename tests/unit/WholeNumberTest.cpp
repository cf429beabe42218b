/*
 * Checks ParseWholeNumber against a table: decimal and hexadecimal text within 32 bits parses,
 * while overflow, trailing text and malformed signs or prefixes yield the fallback.
 */
#include "platform/WholeNumber.h"

#include <gtest/gtest.h>

#include <QString>

#include <climits>

namespace orvento {
namespace {

TEST(WholeNumberTest, DecimalAndHexadecimalWithinThirtyTwoBits)
{
    // No case expects -999 as a parsed value, so getting the fallback can't be mistaken for a
    // success.
    constexpr int F = -999; // the fallback
    struct Case {
        const char* text;
        int expected;
    };
    // Hex is read as a 32-bit pattern, so $FFFFFFFF gives -1 and -$FFFFFFFF negates that to 1.
    const Case cases[] = {
        { "0", 0 }, { "1", 1 }, { "01", 1 }, { "+5", 5 }, { "-5", -5 }, { "-0", 0 }, { "  7", 7 },
        { "2147483647", INT_MAX }, { "-2147483648", INT_MIN }, { "2147483648", F }, { "-2147483649", F },
        { "99999999999999999999", F }, { "$A", 10 }, { "$a", 10 }, { "xff", 255 }, { "Xff", 255 }, { "0x1F", 31 },
        { "0X1f", 31 }, { "+$10", 16 }, { "$FFFFFFFF", -1 }, { "$80000000", INT_MIN }, { "$7FFFFFFF", INT_MAX },
        { "-$1", -1 }, { "-$FFFFFFFF", 1 }, { "$000000001", 1 }, { "$100000000", F }, { "", F }, { " ", F }, { "+", F },
        { "-", F }, { "$", F }, { "0x", F }, { "-$", F }, { "+-1", F }, { "$-1", F }, { "1 ", F }, { "1 ; done", F },
        { "1.5", F }, { "1,5", F }, { "1e3", F }, { "$G", F }, { "0b1", F }, { "0x 1", F },
        { "\u0663", F }, // an Arabic-Indic digit is not a digit here
    };
    // Printing the quoted text names the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(ParseWholeNumber(QString::fromUtf8(c.text), F), c.expected) << '"' << c.text << '"';
}

} // namespace
} // namespace orvento
