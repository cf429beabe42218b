#include "platform/Numbers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace orvento {
namespace {

constexpr int SignificantDigits = 15;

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

QString Latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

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

std::optional<double> LocaleNumber::ToDouble() const
{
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

QString GeneralNumberText(long double value, QChar decimalSeparator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    ExactDecimal d = ExactDecimal::Of(value);
    d.RoundToDigits(SignificantDigits);
    if (d.Digits.empty())
        return QStringLiteral("0");

    QString text = d.Negative ? QStringLiteral("-") : QString();
    const int length = static_cast<int>(d.Digits.size());
    // 0.D x 10^Point lies in [0.0001, 10^15) exactly when Point is from -3 to 15.
    if (d.Point >= -3 && d.Point <= SignificantDigits) {
        if (d.Point <= 0) {
            text += QLatin1Char('0') + QString(decimalSeparator) + QString(-d.Point, u'0') + Latin1(d.Digits);
        } else if (length <= d.Point) {
            text += Latin1(d.Digits) + QString(d.Point - length, u'0');
        } else {
            text += Latin1(d.Digits.substr(0, static_cast<size_t>(d.Point))) + decimalSeparator
                + Latin1(d.Digits.substr(static_cast<size_t>(d.Point)));
        }
        return text;
    }
    text += QLatin1Char(d.Digits[0]);
    if (length > 1)
        text += decimalSeparator + Latin1(d.Digits.substr(1));
    return text + u'E' + QString::number(d.Point - 1);
}

} // namespace orvento
