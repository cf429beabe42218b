#pragma once

#include <QChar>

class QLocale;

namespace orvento {

// The user's number and time separators. Read from the system at start and again when the
// system announces a locale change; never changed by the program.
struct RegionalSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QChar TimeSeparator = QLatin1Char(':');

    static RegionalSettings FromLocale(const QLocale& locale);
    static RegionalSettings FromSystem();
    static RegionalSettings Turkish() { return { QLatin1Char(','), QLatin1Char('.'), QLatin1Char(':') }; }
    static RegionalSettings English() { return { QLatin1Char('.'), QLatin1Char(','), QLatin1Char(':') }; }

    bool operator==(const RegionalSettings&) const = default;
};

} // namespace orvento
