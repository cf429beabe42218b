/*
 * Implements LoopbackSocket over POSIX sockets, with the int descriptor kept in the class's
 * intptr_t handle and read back through Fd. Connect and Listen make the socket, and Accept and
 * Receive first call WaitReadable so that their timeout bounds the wait. Every descriptor,
 * including accepted ones, is created with SOCK_CLOEXEC, so a program the tests exec does not keep
 * it open.
 */
#include "LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace orvento::test {

namespace {

int Fd(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

} // namespace

LoopbackSocket LoopbackSocket::Connect(const std::string& address, uint16_t port)
{
    sockaddr_storage storage {};
    socklen_t length = 0;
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
    // If connect throws below, this socket's destructor closes the descriptor.
    LoopbackSocket socket(::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket)
        throw std::runtime_error("socket failed");
    if (::connect(Fd(socket.m_handle), reinterpret_cast<const sockaddr*>(&storage), length) != 0)
        throw std::runtime_error("cannot connect to " + address + " port " + std::to_string(port));
    return socket;
}

LoopbackSocket LoopbackSocket::Listen()
{
    LoopbackSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The zeroed sin_port is port 0, so the kernel picks a free port, which LocalPort reads back.
    // The backlog is 8.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!socket || ::bind(Fd(socket.m_handle), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(Fd(socket.m_handle), 8) != 0)
        throw std::runtime_error("cannot listen on loopback");
    return socket;
}

uint16_t LoopbackSocket::LocalPort() const
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (::getsockname(Fd(m_handle), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("getsockname failed");
    // The family that getsockname reports decides which struct holds the port, and ntohs converts
    // it from network order.
    return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                               : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

std::optional<LoopbackSocket> LoopbackSocket::Accept(int timeoutMs)
{
    if (!WaitReadable(timeoutMs))
        return std::nullopt;
    // accept can still fail after poll reported readiness, and that gives nullopt just as a
    // timeout does.
    const int connection = ::accept4(Fd(m_handle), nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return std::nullopt;
    return LoopbackSocket(connection);
}

bool LoopbackSocket::WaitReadable(int timeoutMs)
{
    pollfd waiting { Fd(m_handle), POLLIN, 0 };
    // poll returns 0 on a timeout and -1 on an error such as EINTR, and both give false. A
    // negative timeoutMs waits without limit.
    return ::poll(&waiting, 1, timeoutMs) > 0;
}

LoopbackSocket::Received LoopbackSocket::Receive(std::string& into, int timeoutMs)
{
    if (!WaitReadable(timeoutMs))
        return Received::TimedOut;
    char buffer[65536];
    ssize_t got;
    // One recv takes at most 64 KiB. It is retried when a signal interrupts it.
    do
        got = ::recv(Fd(m_handle), buffer, sizeof buffer, 0);
    while (got < 0 && errno == EINTR);
    if (got == 0)
        return Received::Closed;
    if (got < 0)
        return Received::Failed;
    into.append(buffer, static_cast<size_t>(got));
    return Received::Data;
}

size_t LoopbackSocket::Send(std::string_view bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE,
        // which would end the test process. The loop then stops and returns the short count.
        const ssize_t n = ::send(Fd(m_handle), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    return sent;
}

void LoopbackSocket::Close()
{
    if (m_handle != -1)
        ::close(Fd(m_handle));
    m_handle = -1;
}

uint16_t ClosedLoopbackPort()
{
    // The temporary listener is closed at the end of this statement, after its port number has
    // been read.
    return LoopbackSocket::Listen().LocalPort();
}

} // namespace orvento::test
