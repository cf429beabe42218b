/*
 * Reads the connected peer's process and user from the kernel through SO_PEERCRED, and gives this
 * process's effective user id as its own user.
 */
#include "platform/LocalPeer.h"

#include <sys/socket.h>
#include <unistd.h>

namespace orvento {

std::optional<LocalPeer> PeerOf(qintptr descriptor, bool)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    // A failed call or a result of another size gives no peer rather than partial credentials.
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return std::nullopt;
    return LocalPeer { credentials.pid, credentials.uid };
}

quint32 OwnUserId()
{
    return ::geteuid();
}

} // namespace orvento
