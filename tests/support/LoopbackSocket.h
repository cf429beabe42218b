#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvento::test {

// A TCP socket on the loopback for tests that write or record raw bytes, over BSD sockets or
// Winsock (LoopbackSocketPosix.cpp, LoopbackSocketWindows.cpp). Never handed on to a child
// process. Move-only; closed when it goes.
class LoopbackSocket {
public:
    LoopbackSocket() = default;
    ~LoopbackSocket() { Close(); }
    LoopbackSocket(LoopbackSocket&& other) noexcept
        : m_handle(other.m_handle)
    {
        other.m_handle = -1;
    }
    LoopbackSocket& operator=(LoopbackSocket&& other) noexcept
    {
        if (this != &other) {
            Close();
            m_handle = other.m_handle;
            other.m_handle = -1;
        }
        return *this;
    }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    // Connects to `address` ("127.0.0.1", "::1") and port; throws std::runtime_error when that fails.
    static LoopbackSocket Connect(const std::string& address, uint16_t port);
    // Listens on 127.0.0.1, on a free port; throws std::runtime_error when that fails.
    static LoopbackSocket Listen();

    explicit operator bool() const { return m_handle != -1; }
    uint16_t LocalPort() const;

    // The next connection to a listening socket, or none within timeoutMs.
    std::optional<LoopbackSocket> Accept(int timeoutMs);

    // True when a read would return at once (bytes, the end or an error) within timeoutMs.
    bool WaitReadable(int timeoutMs);

    enum class Received { Data, Closed, Failed, TimedOut };
    // Appends what arrives within timeoutMs: Data, or Closed when the peer closed its end, Failed
    // when the connection failed (reset), TimedOut when nothing came.
    Received Receive(std::string& into, int timeoutMs);

    // Sends all of it, unless the peer goes away first; returns how many bytes went.
    size_t Send(std::string_view bytes);

    void Close();

private:
    explicit LoopbackSocket(std::intptr_t handle)
        : m_handle(handle)
    {
    }

    std::intptr_t m_handle = -1; // a descriptor, or a SOCKET; -1 when none
};

// A loopback port nobody listens on: bound once to get a free number, then released.
uint16_t ClosedLoopbackPort();

} // namespace orvento::test
