#pragma once

#include "platform/RegionalSettings.h"

#include <QString>

namespace orvento {

// An amount as a request body carries it: rounded to 15 significant digits, half away from zero,
// trailing zeros dropped; plain from 0.0001 up to below 10^15, otherwise "1E15", "1E-5",
// "-1.5E20"; "0" for zero of either sign; never grouped, always a full stop. Takes the extended
// value itself, so a product or difference computed with a 64-bit mantissa is rounded only here.
QString FormatAmount(long double value);
// The same text appended to `out`, without a string of its own.
void AppendAmount(QString& out, long double value);

// An amount for the operator: exactly two decimals, half away from zero, the integer part
// grouped by threes with the user's separators (1234.5 under Turkish settings: "1.234,50").
QString FormatGroupedTwoDecimals(long double value, const RegionalSettings& regional);

} // namespace orvento
