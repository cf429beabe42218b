/*
 * Parses a job file whole number by hand, character by character and with no locale. It accepts
 * leading blanks, a sign, an optional hexadecimal prefix, then digits up to the very end. Trailing
 * blanks are not accepted. Any other character, or a value out of range, returns fallback.
 */
#include "platform/WholeNumber.h"

#include <cstdint>

namespace orvento {
namespace {

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

int ParseWholeNumber(QStringView text, int fallback)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    // Empty text, only blanks, or a lone sign gives fallback.
    if (i >= n)
        return fallback;

    bool hex = false;
    // The prefix comes after the sign, so "-$1" is read as negative.
    if (text[i] == u'$' || text[i] == u'x' || text[i] == u'X') {
        hex = true;
        ++i;
    } else if (text[i] == u'0' && i + 1 < n && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // A prefix with no digits after it ("$" or "0x") gives fallback.
    if (i >= n)
        return fallback;

    std::uint64_t value = 0;
    if (hex) {
        for (; i < n; ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0)
                return fallback;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            // The check runs after each digit, so a ninth significant hex digit is refused long
            // before the 64-bit value could overflow.
            if (value > 0xFFFFFFFFu)
                return fallback;
        }
        // Two's complement: "$FFFFFFFF" is -1, and a sign before the prefix negates that.
        std::uint32_t bits = static_cast<std::uint32_t>(value);
        if (negative)
            bits = 0u - bits;
        return static_cast<std::int32_t>(bits);
    }
    for (; i < n; ++i) {
        if (!IsDigit(text[i]))
            return fallback;
        value = value * 10 + (text[i].unicode() - u'0');
        // 2147483648 is let through for the minus case: "-2147483648" gives the smallest int,
        // while "2147483648" reaches the check below and gives fallback.
        if (value > 2147483648u)
            return fallback;
    }
    if (negative)
        return static_cast<int>(-static_cast<std::int64_t>(value));
    return value > 2147483647u ? fallback : static_cast<int>(value);
}

} // namespace orvento
