/*
 * Installs itself on the running application as a native event filter and calls the stored
 * callback for each message IsAnnouncement recognises. Without an application object nothing is
 * installed, and the destructor then removes nothing.
 */
#include "platform/RegionalSettingsChange.h"

#include <QCoreApplication>

namespace orvento {

RegionalSettingsChange::RegionalSettingsChange(std::function<void()> changed)
    : m_changed(std::move(changed))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

RegionalSettingsChange::~RegionalSettingsChange()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool RegionalSettingsChange::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (IsAnnouncement(eventType, message))
        m_changed();
    return false; // the message goes on to Qt and the window as ever
}

} // namespace orvento
