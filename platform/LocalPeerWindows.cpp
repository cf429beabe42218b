/*
 * Finds the process id at the other end of a named pipe; no user is reported, and the own user id
 * is always 0.
 */
#include "platform/LocalPeer.h"

#include "platform/WindowsApi.h"

namespace orvento {

std::optional<LocalPeer> PeerOf(qintptr descriptor, bool ofServer)
{
    const HANDLE pipe = reinterpret_cast<HANDLE>(descriptor);
    ULONG process = 0;
    // With `ofServer` the pipe is asked for its server's process id, otherwise for its client's.
    const BOOL known
        = ofServer ? GetNamedPipeServerProcessId(pipe, &process) : GetNamedPipeClientProcessId(pipe, &process);
    if (!known)
        return std::nullopt;
    return LocalPeer { qint64(process), std::nullopt };
}

quint32 OwnUserId()
{
    return 0;
}

} // namespace orvento
