#include "platform/RegionalSettings.h"
#include "platform/RegionalSettingsChange.h"

#include "platform/WindowsApi.h"

#include <cwchar>

namespace orvento {
namespace {

// The first character of one of the user's own settings, or `fallback` when it is empty.
QChar UserSetting(LCTYPE type, QChar fallback)
{
    wchar_t text[16] = {};
    return GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, text, 16) > 1 ? QChar(text[0]) : fallback;
}

} // namespace

// Read afresh from the user's settings at every call, as the regional settings dialog left
// them: Qt's system locale keeps the locale it met at start, so a user who switches the format
// from English to Turkish would go on getting English separators from it.
RegionalSettings RegionalSettings::FromSystem()
{
    const RegionalSettings fallback;
    return { UserSetting(LOCALE_SDECIMAL, fallback.DecimalSeparator),
        UserSetting(LOCALE_STHOUSAND, fallback.ThousandSeparator), UserSetting(LOCALE_STIME, fallback.TimeSeparator) };
}

bool RegionalSettingsChange::IsAnnouncement(const QByteArray& eventType, const void* message)
{
    if (eventType != "windows_generic_MSG" || message == nullptr)
        return false;
    const MSG& msg = *static_cast<const MSG*>(message);
    return msg.message == WM_SETTINGCHANGE && msg.lParam != 0
        && std::wcscmp(reinterpret_cast<const wchar_t*>(msg.lParam), L"intl") == 0;
}

} // namespace orvento
