#include "operations/FormatAmount.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace orvento {

// Amounts are multiplied and subtracted with the x87 extended format (a 64-bit mantissa) before
// they are rounded; a platform whose long double is a plain double would send other amounts.
static_assert(LDBL_MANT_DIG == 64, "amounts need long double with a 64-bit mantissa");

namespace {

// A finite value written exactly in decimal: 0.Digits x 10^Point, Digits without leading or
// trailing zeros (empty for zero).
struct Decimal {
    bool Negative = false;
    std::string Digits;
    int Point = 0;
};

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

// The exact decimal expansion of a finite long double. Every such value is a 64-bit whole
// mantissa times a power of two; a negative power of two is written as that power of five over
// the same power of ten, so no digit is ever guessed.
Decimal Exact(long double value)
{
    Decimal d;
    d.Negative = std::signbit(value);
    value = std::fabs(value);
    if (value == 0)
        return d;
    int exponent = 0;
    const long double fraction = std::frexp(value, &exponent); // value = fraction * 2^exponent, fraction in [0.5, 1)
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    int power = exponent - 64;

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

// Keeps the digits that stand before the (keep + 1)-th one, rounding half away from zero on the
// exact value; keep may be 0 or less (the value then rounds to zero or to one unit of that place).
void RoundToDigits(Decimal& d, int keep)
{
    if (static_cast<int>(d.Digits.size()) <= keep)
        return;
    const bool up = keep >= 0 && d.Digits[static_cast<size_t>(keep)] >= '5';
    d.Digits.resize(static_cast<size_t>(keep > 0 ? keep : 0));
    if (up) {
        // Carry: 0.9995 kept to three digits becomes 1.000, one place further up.
        while (!d.Digits.empty() && d.Digits.back() == '9')
            d.Digits.pop_back();
        if (d.Digits.empty()) {
            d.Digits = "1";
            d.Point += 1;
        } else {
            ++d.Digits.back();
        }
    }
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
}

QString NotFinite(long double value)
{
    // Out of reach for amounts read from a job file: they are finite doubles, and neither their
    // difference nor their product leaves the extended range.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

} // namespace

QString FormatAmount(long double value)
{
    if (!std::isfinite(value))
        return NotFinite(value);
    Decimal d = Exact(value);
    RoundToDigits(d, 15);
    if (d.Digits.empty())
        return QStringLiteral("0");

    std::string text = d.Negative ? "-" : "";
    const int length = static_cast<int>(d.Digits.size());
    // 0.D x 10^Point lies in [0.0001, 10^15) exactly when Point is from -3 to 15.
    if (d.Point >= -3 && d.Point <= 15) {
        if (d.Point <= 0) {
            text += "0.";
            text.append(static_cast<size_t>(-d.Point), '0');
            text += d.Digits;
        } else if (length <= d.Point) {
            text += d.Digits;
            text.append(static_cast<size_t>(d.Point - length), '0');
        } else {
            text += d.Digits.substr(0, static_cast<size_t>(d.Point));
            text += '.';
            text += d.Digits.substr(static_cast<size_t>(d.Point));
        }
    } else {
        text += d.Digits[0];
        if (length > 1) {
            text += '.';
            text += d.Digits.substr(1);
        }
        text += 'E';
        text += std::to_string(d.Point - 1);
    }
    return QString::fromLatin1(text);
}

QString FormatGroupedTwoDecimals(long double value, const RegionalSettings& regional)
{
    if (!std::isfinite(value))
        return NotFinite(value);
    Decimal d = Exact(value);
    RoundToDigits(d, d.Point + 2);

    // Every digit from the units down to the hundredths, zeros written out.
    std::string integer;
    std::string cents;
    for (int place = std::max(d.Point, 1) - 1; place >= -2; --place) {
        const int index = d.Point - 1 - place;
        const char digit
            = index >= 0 && index < static_cast<int>(d.Digits.size()) ? d.Digits[static_cast<size_t>(index)] : '0';
        (place >= 0 ? integer : cents) += digit;
    }

    QString text;
    if (d.Negative && !d.Digits.empty())
        text += u'-';
    for (size_t i = 0; i < integer.size(); ++i) {
        if (i > 0 && (integer.size() - i) % 3 == 0)
            text += regional.ThousandSeparator;
        text += QLatin1Char(integer[i]);
    }
    text += regional.DecimalSeparator;
    text += QLatin1String(cents.data(), static_cast<qsizetype>(cents.size()));
    return text;
}

} // namespace orvento
