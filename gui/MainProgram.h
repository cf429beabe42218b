#pragma once

#include "gui/TAnaForm.h"
#include "inbox/Bridge.h"
#include "inbox/InstanceLock.h"
#include "service/ServiceClient.h"
#include "service/ServiceServer.h"

#include <QString>
#include <QFileSystemWatcher>
#include <QTimer>

#include <memory>

namespace orvento {

class MessageBoxes;

// One running window of Orvento Connection: either the folder claimed for it with the core, the
// receipt service and the window in this process, or the window of a service running alone in
// that folder (`--service`), attached over the local socket.
class MainProgram {
public:
    // The installer leaves this file beside the lock before it replaces the program: the running
    // copy takes it away and ends without asking, once the job it is on is done.
    static constexpr auto QuitRequestName = "orvento-connection.quit";

    // Claims `folder` (the executable's) and builds the core and the window there. While another
    // copy with a window runs in that folder, nothing is built and the inbox is not touched: the
    // running copy is asked over the local socket to bring its window forward, and where that
    // cannot be asked the operator is told in a box that it runs. Where a service runs alone, or
    // Ayar.ini says one serves the folder, the window attaches to it and runs no service of its own.
    static std::unique_ptr<MainProgram> Start(const QString& folder, MessageBoxes& boxes);

    TAnaForm& Window() { return *m_form; }

private:
    MainProgram() = default;

    std::unique_ptr<InstanceLock> m_lock; // first made, last let go
    std::unique_ptr<Bridge> m_bridge;
    std::unique_ptr<ServiceClient> m_client;
    std::unique_ptr<TAnaForm> m_form;
    std::unique_ptr<ServiceServer> m_server;
    QTimer m_newDay;
    QFileSystemWatcher m_folderWatch; // the installer's quit request
};

} // namespace orvento
