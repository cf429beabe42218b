#include "operations/FormatAmount.h"

#include "platform/Numbers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace orvento {

// Amounts are multiplied and subtracted with the x87 extended format (a 64-bit mantissa) before
// they are rounded; a platform whose long double is a plain double would send other amounts.
static_assert(LDBL_MANT_DIG == 64, "amounts need long double with a 64-bit mantissa");

namespace {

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
    return GeneralNumberText(value, QLatin1Char('.'));
}

void AppendAmount(QString& out, long double value)
{
    AppendGeneralNumberText(out, value, QLatin1Char('.'));
}

QString FormatGroupedTwoDecimals(long double value, const RegionalSettings& regional)
{
    if (!std::isfinite(value))
        return NotFinite(value);
    ExactDecimal d = ExactDecimal::Of(value);
    d.RoundToDigits(d.Point + 2);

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
