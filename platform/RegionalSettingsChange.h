#pragma once

#include <QAbstractNativeEventFilter>

#include <functional>

namespace orvento {

// Calls back when the user changes the regional settings while the program runs. Windows
// announces it to every window (WM_SETTINGCHANGE with "intl"); Qt passes the message by
// without telling the widgets. Listens from construction, with the application running, until
// destruction.
class RegionalSettingsChange final : public QAbstractNativeEventFilter {
public:
    explicit RegionalSettingsChange(std::function<void()> changed);
    ~RegionalSettingsChange() override;
    RegionalSettingsChange(const RegionalSettingsChange&) = delete;
    RegionalSettingsChange& operator=(const RegionalSettingsChange&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // True when `message`, a native event of Qt's kind `eventType`, is the system announcing
    // new regional settings. Never, where the system announces none.
    static bool IsAnnouncement(const QByteArray& eventType, const void* message);

private:
    std::function<void()> m_changed;
};

} // namespace orvento
