/*
 * Outside Windows the separators come from Qt's system locale, and no native message ever counts
 * as an announcement.
 */
#include "platform/RegionalSettings.h"
#include "platform/RegionalSettingsChange.h"

#include <QLocale>

namespace orvento {

RegionalSettings RegionalSettings::FromSystem()
{
    return FromLocale(QLocale::system());
}

bool RegionalSettingsChange::IsAnnouncement(const QByteArray&, const void*)
{
    return false;
}

} // namespace orvento
