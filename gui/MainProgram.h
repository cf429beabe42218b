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
    // Claims `folder` (the executable's) and builds the core and the window there. While another
    // copy runs in that folder, the operator is told so in a box and nothing is built: the inbox
    // is not touched.
    static std::unique_ptr<MainProgram> Start(const QString& folder, MessageBoxes& boxes);

    TAnaForm& Window() { return m_form; }

private:
    MainProgram(std::unique_ptr<InstanceLock> lock, const QString& folder);

    std::unique_ptr<InstanceLock> m_lock; // first made, last let go

    Bridge m_bridge;
    TAnaForm m_form;
    QTimer m_newDay;
};

} // namespace orvento
