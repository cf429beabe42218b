#pragma once

#include <QtGlobal>

#include <optional>

namespace orvento {

// The process at the other end of a local socket, as the system vouches for it.
struct LocalPeer {
    qint64 ProcessId = 0;
    // Linux: the peer's user; on Windows the pipe's access list has already decided who may connect.
    std::optional<quint32> UserId;
};

// The peer of a connected local socket (`descriptor` as QLocalSocket::socketDescriptor() gives it);
// `ofServer`: this end is the client asking about the server. Empty when the system cannot say.
std::optional<LocalPeer> PeerOf(qintptr descriptor, bool ofServer);

// This process's own user (Linux); the administrator (root) is user 0.
quint32 OwnUserId();

} // namespace orvento
