#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvento::test {

// A loopback port nobody listens on: bound once to get a free number, then released.
inline uint16_t ClosedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot find a free loopback port");
    ::close(fd);
    return ntohs(address.sin_port);
}

// One request as it arrived on the socket.
struct RawRequest {
    std::string Bytes; // everything the client sent, byte for byte
    std::string RequestLine; // without CR LF
    std::vector<std::pair<std::string, std::string>> Headers; // in arrival order, names as sent
    std::string Body; // the bytes after the blank line
    bool ClosedByClient = false; // the client closed the connection after our reply

    std::vector<std::string> HeaderNames() const
    {
        std::vector<std::string> names;
        for (const auto& header : Headers)
            names.push_back(header.first);
        return names;
    }
};

// A bare HTTP listener on 127.0.0.1 that records the raw bytes of each request and answers every
// one with the same canned reply, without Connection: close, so closing is up to the client.
class RawHttpServer {
public:
    explicit RawHttpServer(std::string reply)
        : m_reply(std::move(reply))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }

    ~RawHttpServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }

    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    uint16_t Port() const { return m_port; }

    // The requests handled so far (reply sent and the connection's end seen or given up on),
    // after waiting a few seconds for at least `atLeast` of them: the client may have its reply
    // before this side has seen the connection close.
    std::vector<RawRequest> Requests(size_t atLeast = 0) const
    {
        std::unique_lock lock(m_mutex);
        m_handled.wait_for(lock, std::chrono::seconds(10), [&] { return m_requests.size() >= atLeast; });
        return m_requests;
    }

    static std::string JsonReply(const std::string& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size())
            + "\r\n\r\n" + body;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd waiting { m_listener, POLLIN, 0 };
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            RawRequest request = ReadRequest(connection);
            SendAll(connection, m_reply);
            request.ClosedByClient = WaitForClose(connection);
            ::close(connection);
            std::lock_guard lock(m_mutex);
            m_requests.push_back(std::move(request));
            m_handled.notify_all();
        }
    }

    static bool ReadSome(int connection, std::string& into, int timeoutMs)
    {
        pollfd waiting { connection, POLLIN, 0 };
        if (::poll(&waiting, 1, timeoutMs) <= 0)
            return false;
        char buffer[65536];
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        into.append(buffer, static_cast<size_t>(got));
        return true;
    }

    static RawRequest ReadRequest(int connection)
    {
        RawRequest request;
        std::string& bytes = request.Bytes;
        size_t headerEnd;
        while ((headerEnd = bytes.find("\r\n\r\n")) == std::string::npos)
            if (!ReadSome(connection, bytes, 5000))
                return request;
        size_t lineEnd = bytes.find("\r\n");
        request.RequestLine = bytes.substr(0, lineEnd);
        size_t contentLength = 0;
        for (size_t at = lineEnd + 2; at < headerEnd;) {
            const size_t next = bytes.find("\r\n", at);
            const std::string line = bytes.substr(at, next - at);
            const size_t colon = line.find(':');
            std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.Headers.emplace_back(line.substr(0, colon), value);
            if (line.substr(0, colon) == "Content-Length")
                contentLength = std::stoul(value);
            at = next + 2;
        }
        const size_t bodyStart = headerEnd + 4;
        while (bytes.size() < bodyStart + contentLength)
            if (!ReadSome(connection, bytes, 5000))
                break;
        request.Body = bytes.substr(bodyStart);
        return request;
    }

    static void SendAll(int connection, const std::string& data)
    {
        size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<size_t>(n);
        }
    }

    // True when the client closes its end within a few seconds, sending nothing more.
    static bool WaitForClose(int connection)
    {
        pollfd waiting { connection, POLLIN, 0 };
        if (::poll(&waiting, 1, 5000) <= 0)
            return false;
        char buffer[256];
        return ::recv(connection, buffer, sizeof buffer, 0) == 0;
    }

    std::string m_reply;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop = false;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_handled;
    std::vector<RawRequest> m_requests;
    std::thread m_thread;
};

} // namespace orvento::test
