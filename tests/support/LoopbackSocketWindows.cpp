/*
 * Implements LoopbackSocket over Winsock. StartWinsock runs WSAStartup once, NewSocket creates
 * non-inheritable sockets, and Stored maps INVALID_SOCKET to -1, so operator bool and Close work
 * as they do over descriptors. Accept and Receive wait through WSAPoll first. Send switches the
 * socket to non-blocking mode only while it runs and then switches it back.
 */
#include "LoopbackSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace orvento::test {

namespace {

SOCKET Handle(std::intptr_t handle)
{
    return static_cast<SOCKET>(handle);
}

// Winsock works only after WSAStartup; once per process is enough, and it is never undone.
void StartWinsock()
{
    // The lambda runs only once, and its result is cached, so a failed startup makes this call and
    // every later call throw.
    static const int started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0)
        throw std::runtime_error("WSAStartup failed");
}

// Not inheritable: a stand-in started meanwhile must not keep our sockets open.
SOCKET NewSocket(int family)
{
    StartWinsock();
    // WSA_FLAG_NO_HANDLE_INHERIT keeps the socket out of child processes, the same thing
    // SOCK_CLOEXEC does for exec on POSIX.
    return ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

std::intptr_t Stored(SOCKET socket)
{
    // INVALID_SOCKET becomes -1, which makes `!socket` true for a failed creation, and any other
    // value is stored unchanged.
    return socket == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(socket);
}

} // namespace

LoopbackSocket LoopbackSocket::Connect(const std::string& address, uint16_t port)
{
    sockaddr_storage storage {};
    int length = 0;
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof *v6;
    } else if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof *v4;
    } else {
        throw std::runtime_error("not an IP address: " + address);
    }
    // A failed WSASocketW has already been turned into -1 here, so the check below throws.
    LoopbackSocket socket(Stored(NewSocket(storage.ss_family)));
    if (!socket)
        throw std::runtime_error("socket failed");
    if (::connect(Handle(socket.m_handle), reinterpret_cast<const sockaddr*>(&storage), length) != 0)
        throw std::runtime_error("cannot connect to " + address + " port " + std::to_string(port));
    return socket;
}

LoopbackSocket LoopbackSocket::Listen()
{
    // The sockaddr is zeroed, so the port is 0 and the system chooses a free one.
    LoopbackSocket socket(Stored(NewSocket(AF_INET)));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!socket || ::bind(Handle(socket.m_handle), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(Handle(socket.m_handle), 8) != 0)
        throw std::runtime_error("cannot listen on loopback");
    return socket;
}

uint16_t LoopbackSocket::LocalPort() const
{
    sockaddr_storage address {};
    int length = sizeof address;
    if (::getsockname(Handle(m_handle), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("getsockname failed");
    return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                               : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

std::optional<LoopbackSocket> LoopbackSocket::Accept(int timeoutMs)
{
    if (!WaitReadable(timeoutMs))
        return std::nullopt;
    // accept takes no flag for inheritance, so HANDLE_FLAG_INHERIT is cleared on the new socket
    // right after it is accepted.
    const SOCKET connection = ::accept(Handle(m_handle), nullptr, nullptr);
    if (connection == INVALID_SOCKET)
        return std::nullopt;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(connection), HANDLE_FLAG_INHERIT, 0);
    return LoopbackSocket(Stored(connection));
}

bool LoopbackSocket::WaitReadable(int timeoutMs)
{
    WSAPOLLFD waiting {};
    waiting.fd = Handle(m_handle);
    waiting.events = POLLRDNORM;
    // On a listening socket, POLLRDNORM also reports a pending connection. WSAPoll returns 0 on a
    // timeout and SOCKET_ERROR on a failure, and both give false.
    return ::WSAPoll(&waiting, 1, timeoutMs) > 0;
}

LoopbackSocket::Received LoopbackSocket::Receive(std::string& into, int timeoutMs)
{
    if (!WaitReadable(timeoutMs))
        return Received::TimedOut;
    char buffer[65536];
    // A single recv takes at most 64 KiB, and there is no retry loop here.
    const int got = ::recv(Handle(m_handle), buffer, sizeof buffer, 0);
    if (got == 0)
        return Received::Closed;
    if (got == SOCKET_ERROR)
        return Received::Failed;
    into.append(buffer, static_cast<size_t>(got));
    return Received::Data;
}

size_t LoopbackSocket::Send(std::string_view bytes)
{
    // Without blocking, and looking for the peer's end in between: under wine a blocking send
    // whose peer resets the connection meanwhile never returns.
    const SOCKET handle = Handle(m_handle);
    u_long nonBlocking = 1;
    ::ioctlsocket(handle, FIONBIO, &nonBlocking);
    // Waiting for room in the send buffer is capped at 30 seconds. After that, the count sent so
    // far is returned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Each chunk is capped at 65536 bytes, so the size always fits send's int length, however
        // large `bytes` is.
        const int chunk = static_cast<int>(std::min<size_t>(bytes.size() - sent, 65536));
        const int n = ::send(handle, bytes.data() + sent, chunk, 0);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        // WSAEWOULDBLOCK only means the send buffer is full, so the loop waits. A zero return, any
        // other error or a passed deadline ends the send.
        if (n == 0 || ::WSAGetLastError() != WSAEWOULDBLOCK || std::chrono::steady_clock::now() > deadline)
            break;
        WSAPOLLFD waiting {};
        waiting.fd = handle;
        waiting.events = POLLWRNORM;
        // This waits up to 100 ms for room. A hang-up, an error or an invalid handle reported in
        // revents stops the send. Otherwise the loop tries again, even after a poll timeout, and
        // checks the deadline on the next failed send.
        if (::WSAPoll(&waiting, 1, 100) > 0 && (waiting.revents & (POLLHUP | POLLERR | POLLNVAL)))
            break;
    }
    // The socket goes back to blocking mode, which is Winsock's default.
    nonBlocking = 0;
    ::ioctlsocket(handle, FIONBIO, &nonBlocking);
    return sent;
}

void LoopbackSocket::Close()
{
    if (m_handle != -1)
        ::closesocket(Handle(m_handle));
    m_handle = -1;
}

uint16_t ClosedLoopbackPort()
{
    // The temporary listener is closed once this statement ends, after its port has been read.
    return LoopbackSocket::Listen().LocalPort();
}

} // namespace orvento::test
