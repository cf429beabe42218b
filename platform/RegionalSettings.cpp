#include "platform/RegionalSettings.h"

#include <QLocale>
#include <QString>

namespace orvento {

RegionalSettings RegionalSettings::FromLocale(const QLocale& locale)
{
    RegionalSettings settings;
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    if (decimal.size() == 1)
        settings.DecimalSeparator = decimal.at(0);
    if (group.size() == 1)
        settings.ThousandSeparator = group.at(0);
    // Qt names no time separator of its own: take the first character that follows the hours
    // in the locale's short time format ("HH:mm" gives ':', "HH.mm" gives '.').
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    for (qsizetype i = 0; i + 1 < format.size(); ++i) {
        const QChar c = format.at(i);
        if ((c == u'h' || c == u'H') && format.at(i + 1) != c) {
            const QChar next = format.at(i + 1);
            if (!next.isLetter())
                settings.TimeSeparator = next;
            break;
        }
    }
    return settings;
}

} // namespace orvento
