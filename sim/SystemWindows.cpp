#include "System.h"

#include <winsock2.h>

namespace orvento::sim {

std::tm LocalTime(std::time_t time)
{
    std::tm local {};
    localtime_s(&local, &time);
    return local;
}

void IgnoreBrokenPipe()
{
    // Writing to a closed pipe or socket is an error here, never a signal.
}

void PrepareListener(boost::asio::ip::tcp::acceptor& acceptor)
{
    // Windows gives a port back despite lingering connections by itself; its SO_REUSEADDR would
    // instead let a second listener share a port in use, so the port is claimed exclusively.
    const BOOL exclusive = TRUE;
    ::setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
        sizeof exclusive);
}

bool PeerHasLeft(boost::asio::ip::tcp::socket& socket)
{
    const SOCKET handle = socket.native_handle();
    // Winsock has no non-blocking flag per call: look whether a read would return at once, and
    // only then peek at what it would return.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(handle, &readable);
    timeval now { 0, 0 };
    const int ready = ::select(0, &readable, nullptr, nullptr, &now);
    if (ready <= 0)
        return false;
    char byte;
    const int n = ::recv(handle, &byte, 1, MSG_PEEK);
    if (n != SOCKET_ERROR)
        return n == 0;
    const int error = ::WSAGetLastError();
    return error != WSAEWOULDBLOCK && error != WSAEINTR && error != WSAEINPROGRESS;
}

} // namespace orvento::sim
