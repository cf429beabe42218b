#pragma once

#include "gui/TAnaForm.h"
#include "inbox/Bridge.h"
#include "inbox/InstanceLock.h"

#include <QString>
#include <QTimer>

#include <memory>

namespace orvento {

class MessageBoxes;

// One running copy of Orvento Connection: the folder claimed for it, the core and the window.
class MainProgram {
public:
    // A second start leaves this file beside the lock; the running copy takes it away and brings
    // its window forward.
    static constexpr auto ShowRequestName = "orvento-connection.show";
    // The installer leaves this file beside the lock before it replaces the program: the running
    // copy takes it away and ends without asking, once the job it is on is done.
    static constexpr auto QuitRequestName = "orvento-connection.quit";

    // Claims `folder` (the executable's) and builds the core and the window there. While another
    // copy runs in that folder, nothing is built and the inbox is not touched: the running copy is
    // asked to bring its window forward, and where that cannot be asked the operator is told in a
    // box that it runs.
    static std::unique_ptr<MainProgram> Start(const QString& folder, MessageBoxes& boxes);

    TAnaForm& Window() { return m_form; }

private:
    MainProgram(std::unique_ptr<InstanceLock> lock, const QString& folder);

    std::unique_ptr<InstanceLock> m_lock; // first made, last let go

    Bridge m_bridge;
    TAnaForm m_form;
    QTimer m_newDay;
    QTimer m_showRequest;
};

} // namespace orvento
