#include "platform/Numbers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace orvento {
namespace {

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A non-negative whole number in limbs of nine decimal digits, least significant first.
class BigDecimal {
public:
    static constexpr uint32_t Base = 1000000000;

    explicit BigDecimal(uint64_t value)
    {
        while (value > 0) {
            m_limbs.push_back(static_cast<uint32_t>(value % Base));
            value /= Base;
        }
    }

    // Multiplies by factor, which must stay below 2^32.
    void Multiply(uint32_t factor)
    {
        uint64_t carry = 0;
        for (uint32_t& limb : m_limbs) {
            const uint64_t product = uint64_t(limb) * factor + carry;
            limb = static_cast<uint32_t>(product % Base);
            carry = product / Base;
        }
        while (carry > 0) {
            m_limbs.push_back(static_cast<uint32_t>(carry % Base));
            carry /= Base;
        }
    }

    // Multiplies by base^exponent, in steps that keep each factor below 2^32.
    void MultiplyByPower(uint32_t base, int exponent, uint32_t step, int stepExponent)
    {
        for (; exponent >= stepExponent; exponent -= stepExponent)
            Multiply(step);
        for (; exponent > 0; --exponent)
            Multiply(base);
    }

    std::string Text() const
    {
        if (m_limbs.empty())
            return {};
        std::string text = std::to_string(m_limbs.back());
        for (size_t i = m_limbs.size() - 1; i-- > 0;) {
            const std::string limb = std::to_string(m_limbs[i]);
            text.append(9 - limb.size(), '0');
            text += limb;
        }
        return text;
    }

private:
    std::vector<uint32_t> m_limbs;
};

} // namespace

std::optional<LocaleNumber> LocaleNumber::Read(QStringView text, QChar decimalSeparator)
{
    LocaleNumber number;
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        number.m_negative = text[i++] == u'-';

    bool separatorSeen = false;
    for (; i < n; ++i) {
        if (IsDigit(text[i]))
            (separatorSeen ? number.m_fraction : number.m_integer) += char(text[i].unicode());
        else if (text[i] == decimalSeparator && !separatorSeen)
            separatorSeen = true;
        else
            break;
    }
    if (number.m_integer.empty() && number.m_fraction.empty())
        return std::nullopt;

    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        ++i;
        bool exponentNegative = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            exponentNegative = text[i++] == u'-';
        const qsizetype digitsStart = i;
        for (; i < n && IsDigit(text[i]); ++i) {
            if (number.m_exponent < 100000000) // far beyond any double; only keeps the sum from overflowing
                number.m_exponent = number.m_exponent * 10 + (text[i].unicode() - u'0');
        }
        if (i == digitsStart)
            return std::nullopt;
        if (exponentNegative)
            number.m_exponent = -number.m_exponent;
    }
    if (i != n)
        return std::nullopt;
    return number;
}

bool LocaleNumber::IsZero() const
{
    return m_integer.find_first_not_of('0') == std::string::npos
        && m_fraction.find_first_not_of('0') == std::string::npos;
}

namespace {

// A number of at most 15 significant digits and a power of ten up to 22 is read exactly the way
// every reader rounds it by one multiplication or division of doubles: both operands are exact,
// and the one operation rounds correctly. Only where doubles are computed as doubles.
std::optional<double> ShortDecimal(
    bool negative, const std::string& integer, const std::string& fraction, long long exponent)
{
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
    uint64_t whole = 0;
    int digits = 0;
    long long power = exponent - static_cast<long long>(fraction.size());
    int pendingZeros = 0; // zeros after the last nonzero digit, taken into the power when nothing follows
    for (const std::string* part : { &integer, &fraction }) {
        for (const char c : *part) {
            if (c == '0') {
                if (digits > 0)
                    ++pendingZeros;
                continue;
            }
            for (; pendingZeros > 0; --pendingZeros) {
                whole *= 10;
                if (++digits > 15)
                    return std::nullopt;
            }
            whole = whole * 10 + static_cast<uint64_t>(c - '0');
            if (++digits > 15)
                return std::nullopt;
        }
    }
    power += pendingZeros;
    if (whole == 0)
        return negative ? -0.0 : 0.0;
    if (power < -22 || power > 22)
        return std::nullopt;
    static constexpr double Tens[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
        1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
    const double value
        = power >= 0 ? static_cast<double>(whole) * Tens[power] : static_cast<double>(whole) / Tens[-power];
    return negative ? -value : value;
#else
    (void)negative, (void)integer, (void)fraction, (void)exponent;
    return std::nullopt;
#endif
}

} // namespace

std::optional<double> LocaleNumber::ToDouble() const
{
    if (const std::optional<double> quick = ShortDecimal(m_negative, m_integer, m_fraction, m_exponent))
        return quick;
    const std::string literal
        = (m_integer.empty() ? std::string("0") : m_integer) + '.' + m_fraction + 'e' + std::to_string(m_exponent);
    double parsed = 0;
    const auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), parsed);
    if (ec == std::errc::result_out_of_range) {
        // Out of range either way: too large has no value, too small is zero.
        const auto firstInteger = m_integer.find_first_not_of('0');
        long long magnitude = m_exponent;
        if (firstInteger != std::string::npos)
            magnitude += static_cast<long long>(m_integer.size() - firstInteger);
        else if (const auto firstFraction = m_fraction.find_first_not_of('0'); firstFraction != std::string::npos)
            magnitude -= static_cast<long long>(firstFraction);
        if (magnitude > 0)
            return std::nullopt;
        parsed = 0;
    }
    return m_negative ? -parsed : parsed;
}

// Every finite long double is a 64-bit whole mantissa times a power of two; a negative power of
// two is written as that power of five over the same power of ten, so no digit is ever guessed.
ExactDecimal ExactDecimal::Of(long double value)
{
    ExactDecimal d;
    d.Negative = std::signbit(value);
    value = std::fabs(value);
    if (value == 0)
        return d;
    int exponent = 0;
    const long double fraction = std::frexp(value, &exponent); // value = fraction * 2^exponent, fraction in [0.5, 1)
    auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    int power = exponent - 64;
    // The mantissa's trailing zero bits taken into the power: 15 is 15 x 2^0, not 15 x 2^60 / 5^60
    // worked out digit by digit. The same value, for a fraction of the work.
    const int zeros = std::countr_zero(mantissa);
    mantissa >>= zeros;
    power += zeros;

    BigDecimal number(mantissa);
    if (power >= 0)
        number.MultiplyByPower(2, power, 1u << 31, 31);
    else
        number.MultiplyByPower(5, -power, 1220703125u, 13); // 5^13
    d.Digits = number.Text();
    d.Point = static_cast<int>(d.Digits.size()) + (power < 0 ? power : 0);
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    return d;
}

void ExactDecimal::RoundToDigits(int keep)
{
    if (static_cast<int>(Digits.size()) <= keep)
        return;
    const bool up = keep >= 0 && Digits[static_cast<size_t>(keep)] >= '5';
    Digits.resize(static_cast<size_t>(keep > 0 ? keep : 0));
    if (up) {
        // Carry: 0.9995 kept to three digits becomes 1.000, one place further up.
        while (!Digits.empty() && Digits.back() == '9')
            Digits.pop_back();
        if (Digits.empty()) {
            Digits.assign(1, '1'); // not = "1": mingw's g++ 12 then warns of an overlap that is not there
            Point += 1;
        } else {
            ++Digits.back();
        }
    }
    while (!Digits.empty() && Digits.back() == '0')
        Digits.pop_back();
}

namespace {

// GCC's and Clang's 128-bit integer (mingw-w64 has it too).
__extension__ typedef unsigned __int128 Wide;

constexpr uint64_t PowerOfTen(int n)
{
    uint64_t power = 1;
    while (n-- > 0)
        power *= 10;
    return power;
}

// 5^27 is the largest power of five below 2^64.
constexpr int MaxFivePower = 27;

constexpr auto PowersOfFive = [] {
    std::array<uint64_t, MaxFivePower + 1> powers {};
    uint64_t power = 1;
    for (uint64_t& p : powers) {
        p = power;
        power *= 5;
    }
    return powers;
}();

constexpr uint64_t PowerOfFive(int n)
{
    return PowersOfFive[static_cast<size_t>(n)];
}

// `mantissa` x 2^binaryPower x 10^tenPower as a whole part and whether its remainder is half a unit
// or more, in 128-bit integers with a bit to spare. False when a factor does not fit.
bool Scale(uint64_t mantissa, int binaryPower, int tenPower, Wide& whole, bool& halfOrMore)
{
    if (tenPower > MaxFivePower || tenPower < -MaxFivePower)
        return false;
    // 10^t = 5^t x 2^t: the fives go to the numerator or the denominator, the twos into the shift.
    Wide numerator = mantissa;
    Wide denominator = 1;
    if (tenPower >= 0)
        numerator *= PowerOfFive(tenPower);
    else
        denominator = PowerOfFive(-tenPower);
    const int shift = binaryPower + tenPower;
    const auto fits = [](Wide value, int by) { return by < 126 && (value >> (126 - by)) == 0; };
    if (shift >= 0) {
        if (!fits(numerator, shift))
            return false;
        numerator <<= shift;
    } else if (denominator == 1) {
        // A power of two below: the remainder is the bits shifted out.
        if (-shift >= 126)
            return false;
        const int by = -shift;
        whole = numerator >> by;
        const Wide remainder = numerator & ((Wide(1) << by) - 1);
        halfOrMore = remainder >= (Wide(1) << (by - 1));
        return true;
    } else {
        if (!fits(denominator, -shift))
            return false;
        denominator <<= -shift;
    }
    if (denominator == 1) { // a whole number already
        whole = numerator;
        halfOrMore = false;
        return true;
    }
    whole = numerator / denominator;
    halfOrMore = 2 * (numerator % denominator) >= denominator;
    return true;
}

} // namespace

ExactDecimal ExactDecimal::Rounded(long double value)
{
    const auto exact = [value] {
        ExactDecimal d = Of(value);
        d.RoundToDigits(SignificantDigits);
        return d;
    };
    if (!std::isfinite(value) || value == 0)
        return exact();
    uint64_t mantissa = 0;
    int power = 0;
    if constexpr (std::numeric_limits<long double>::digits == 64
        && std::numeric_limits<long double>::max_exponent == 16384) {
        // The x87 extended format: a whole 64-bit mantissa, then the sign and a 15-bit exponent
        // biased by 16383 (0 for the values below the normal range).
        unsigned char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        uint16_t signAndExponent = 0;
        std::memcpy(&mantissa, bytes, sizeof mantissa);
        std::memcpy(&signAndExponent, bytes + sizeof mantissa, sizeof signAndExponent);
        const int biased = signAndExponent & 0x7FFF;
        power = (biased == 0 ? 1 : biased) - 16383 - 63;
    } else {
        int exponent = 0;
        const long double fraction = std::frexp(std::fabs(value), &exponent);
        mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
        power = exponent - 64;
    }
    if (mantissa == 0)
        return exact();
    const int zeros = std::countr_zero(mantissa);
    mantissa >>= zeros;
    power += zeros;
    // The value lies in [2^(exponent-1), 2^exponent)...
    const int exponent = power + static_cast<int>(std::bit_width(mantissa));

    // ...so its decimal magnitude (the value in [10^(point-1), 10^point)) is this estimate or one
    // more; the whole part of the scaled value tells exactly which. 78913 / 2^18 is log10(2) to
    // six digits, and the shift rounds down below zero too.
    int point = (((exponent - 1) * 78913) >> 18) + 1;
    constexpr uint64_t Lowest = PowerOfTen(SignificantDigits - 1);
    constexpr uint64_t Above = PowerOfTen(SignificantDigits);
    for (int attempt = 0; attempt < 3; ++attempt) {
        Wide whole = 0;
        bool up = false;
        if (!Scale(mantissa, power, SignificantDigits - point, whole, up))
            return exact();
        if (whole < Lowest) {
            --point;
            continue;
        }
        if (whole >= Above) {
            ++point;
            continue;
        }
        uint64_t digits = static_cast<uint64_t>(whole) + (up ? 1 : 0);
        ExactDecimal d;
        d.Negative = std::signbit(value);
        d.Point = point;
        if (digits == Above) { // 999999999999999.5 carries into the next place
            digits = 1;
            d.Point += 1;
        }
        while (digits % 10 == 0)
            digits /= 10;
        char text[20];
        const auto written = std::to_chars(text, text + sizeof text, digits);
        d.Digits.assign(text, written.ptr);
        return d;
    }
    return exact();
}

void AppendGeneralNumberText(QString& out, long double value, QChar decimalSeparator)
{
    if (std::isnan(value)) {
        out += QLatin1String("NAN");
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? QLatin1String("-INF") : QLatin1String("INF");
        return;
    }
    const ExactDecimal d = ExactDecimal::Rounded(value);
    if (d.Digits.empty()) {
        out += u'0';
        return;
    }
    // At most a sign, "0", the separator, three zeros and 15 digits, or 15 digits and 14 zeros,
    // or a digit, the separator, 14 digits, "E" and a power of up to five digits with its sign.
    char16_t text[48];
    char16_t* at = text;
    const auto digits = [&at](std::string_view part) {
        for (const char c : part)
            *at++ = static_cast<char16_t>(c);
    };
    const auto repeat = [&at](int count, char16_t c) {
        for (; count > 0; --count)
            *at++ = c;
    };
    const std::string_view all(d.Digits);
    const int length = static_cast<int>(all.size());
    if (d.Negative)
        *at++ = u'-';
    // 0.D x 10^Point lies in [0.0001, 10^15) exactly when Point is from -3 to 15.
    if (d.Point >= -3 && d.Point <= ExactDecimal::SignificantDigits) {
        if (d.Point <= 0) {
            *at++ = u'0';
            *at++ = decimalSeparator.unicode();
            repeat(-d.Point, u'0');
            digits(all);
        } else if (length <= d.Point) {
            digits(all);
            repeat(d.Point - length, u'0');
        } else {
            digits(all.substr(0, static_cast<size_t>(d.Point)));
            *at++ = decimalSeparator.unicode();
            digits(all.substr(static_cast<size_t>(d.Point)));
        }
    } else {
        *at++ = static_cast<char16_t>(all[0]);
        if (length > 1) {
            *at++ = decimalSeparator.unicode();
            digits(all.substr(1));
        }
        *at++ = u'E';
        char power[16];
        const auto written = std::to_chars(power, power + sizeof power, d.Point - 1);
        digits(std::string_view(power, static_cast<size_t>(written.ptr - power)));
    }
    out.append(reinterpret_cast<const QChar*>(text), at - text);
}

QString GeneralNumberText(long double value, QChar decimalSeparator)
{
    QString text;
    AppendGeneralNumberText(text, value, decimalSeparator);
    return text;
}

} // namespace orvento
