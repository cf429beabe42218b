#pragma once

#include "service/ServiceStatus.h"

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QSystemTrayIcon;
class QTimer;

namespace orvento {

// Shows the service's state where the operator cannot miss it: the status line in the state's
// colours (its text says the state too, so colour is never the only sign), the tray icon's
// tooltip led by the state before the program's own hint, the tray menu's start or stop item,
// and, while the service is stopped and the window is out of sight, a balloon at most once a
// minute.
class ServiceStateView final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QLabel* Line;
        QSystemTrayIcon* Tray;
        QAction* StartStop;
        std::function<void(const QString& text)> Balloon; // shown with the application title
        std::function<bool()> WindowInSight;
    };
    ServiceStateView(Parts parts, QObject* parent);

    static constexpr int ReminderMs = 60 * 1000;

    // The state and the status line's text ("Servis durdu: ... · 2 iş bekliyor"); `serviceOn` is the
    // service box, which the menu's start/stop item toggles: a hand operation shows "waiting for the
    // device" while the service is off, and the item must still offer to start it.
    void Show(ServiceState state, const QString& text, bool serviceOn);
    // The program's own tray hint ("Orvento Connection vs.1.02.01 (Son İşlem : 60,00"): it follows
    // the state in the tooltip.
    void SetHint(const QString& hint);
    // What the balloon says when the window goes to the tray: while stopped, the stop, never that
    // the program carries on.
    QString HidingBalloon() const;
    QTimer* Reminder() const { return m_reminder; }

private:
    void Remind();
    void UpdateToolTip();

    Parts m_parts;
    ServiceState m_state = ServiceState::Running;
    QString m_text;
    QString m_hint;
    QTimer* m_reminder;
};

} // namespace orvento
