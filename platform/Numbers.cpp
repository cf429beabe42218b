#include "platform/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace orvento {
namespace {

constexpr int SignificantDigits = 15;

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The decimal digits of |value| (not zero, finite) and the power of ten of the first one, with
// at least `count` digits. The digits are exact up to the last one printed.
struct Digits {
    std::string digits;
    int exponent = 0;
};

Digits DecimalDigits(long double magnitude, int precision)
{
    std::vector<char> buffer(static_cast<size_t>(precision) + 32);
    std::snprintf(buffer.data(), buffer.size(), "%.*Le", precision - 1, magnitude);
    // "d.ddd...e+XX"
    Digits out;
    const char* p = buffer.data();
    for (; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            out.digits += *p;
    }
    out.exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    return out;
}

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

QString GeneralNumberText(long double value, QChar decimalSeparator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");

    const long double magnitude = std::fabs(value);
    // Forty digits settle the rounding unless the digits after the fifteenth read "5000...":
    // only the exact expansion then tells a true half (rounded away from zero) from a value just
    // below it that printing rounded up.
    Digits d = DecimalDigits(magnitude, 40);
    if (d.digits[SignificantDigits] == '5'
        && d.digits.find_first_not_of('0', SignificantDigits + 1) == std::string::npos)
        d = DecimalDigits(magnitude, 20000); // every long double's exact expansion is shorter
    const bool up = d.digits[SignificantDigits] >= '5';
    std::string digits = d.digits.substr(0, SignificantDigits);
    int exponent = d.exponent;
    if (up) {
        int i = SignificantDigits - 1;
        for (; i >= 0 && digits[static_cast<size_t>(i)] == '9'; --i)
            digits[static_cast<size_t>(i)] = '0';
        if (i >= 0) {
            ++digits[static_cast<size_t>(i)];
        } else {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        }
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    QString text = value < 0 ? QStringLiteral("-") : QString();
    const auto count = static_cast<int>(digits.size());
    if (exponent >= -4 && exponent < SignificantDigits) {
        if (exponent >= 0) {
            const int integerDigits = exponent + 1;
            text += Latin1(digits.substr(0, static_cast<size_t>(std::min(count, integerDigits))));
            if (count < integerDigits)
                text += QString(integerDigits - count, u'0');
            else if (count > integerDigits)
                text += decimalSeparator + Latin1(digits.substr(static_cast<size_t>(integerDigits)));
        } else {
            text += QLatin1Char('0') + QString(decimalSeparator) + QString(-exponent - 1, u'0') + Latin1(digits);
        }
        return text;
    }
    text += QLatin1Char(digits[0]);
    if (count > 1)
        text += decimalSeparator + Latin1(digits.substr(1));
    text += u'E';
    if (exponent < 0)
        text += u'-';
    text += QString::number(std::abs(exponent));
    return text;
}

} // namespace orvento
