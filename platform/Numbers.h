#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>

namespace orvento {

// A number as the user writes it: an optional "+" or "-", decimal digits with at most one
// decimal separator (the user's, and only the user's) and at least one digit, then optionally
// "E" or "e", an optional sign and digits. Nothing else, not even a blank: each caller trims
// by its own rule first. Job files and the device's tolerant readers both read numbers this way.
class LocaleNumber {
public:
    static std::optional<LocaleNumber> Read(QStringView text, QChar decimalSeparator);

    // Every digit is zero (whatever the exponent).
    bool IsZero() const;
    // The value as a double; a value too small for one is zero. Nullopt when the value is too
    // large for a double: each caller decides what that means.
    std::optional<double> ToDouble() const;

private:
    LocaleNumber() = default;

    bool m_negative = false;
    std::string m_integer; // digits before the separator
    std::string m_fraction; // digits after it
    long long m_exponent = 0;
};

// A finite value written exactly in decimal: 0.Digits x 10^Point, Digits without leading or
// trailing zeros (empty for zero).
struct ExactDecimal {
    bool Negative = false;
    std::string Digits;
    int Point = 0;

    static ExactDecimal Of(long double value);
    // The value rounded to `SignificantDigits` digits, half away from zero: what Of(value) followed
    // by RoundToDigits(SignificantDigits) gives, worked out in 128-bit integers when the value's
    // digits fit them (every amount of a job does) and digit by digit otherwise.
    static ExactDecimal Rounded(long double value);
    static constexpr int SignificantDigits = 15;

    // Keeps the digits that stand before the (keep + 1)-th one, rounding half away from zero on
    // the exact value; keep may be 0 or less (the value then rounds to zero or to one unit of
    // that place).
    void RoundToDigits(int keep);
};

// The general form of a number: rounded to 15 significant digits, half away from zero, trailing
// zeros dropped; written plainly when the rounded magnitude is at least 0.0001 and below 1E15
// ("1000", "0,0001"), otherwise as a first digit, the further digits and a power of ten ("1E15",
// "-1,5E-7"); "-" for a negative value, "0" for zero of either sign, never grouped. It takes a
// long double so that results of extended-precision arithmetic are rounded only here.
QString GeneralNumberText(long double value, QChar decimalSeparator);
// The same text appended to `out`: a sale body holds hundreds of thousands of amounts.
void AppendGeneralNumberText(QString& out, long double value, QChar decimalSeparator);

} // namespace orvento
