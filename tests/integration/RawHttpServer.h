#pragma once

#include "support/LoopbackSocket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvento::test {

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
        , m_listener(LoopbackSocket::Listen())
        , m_port(m_listener.LocalPort())
    {
        m_thread = std::thread([this] { Serve(); });
    }

    ~RawHttpServer()
    {
        m_stop = true;
        m_thread.join();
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
            std::optional<LoopbackSocket> connection = m_listener.Accept(50);
            if (!connection)
                continue;
            RawRequest request = ReadRequest(*connection);
            connection->Send(m_reply);
            request.ClosedByClient = WaitForClose(*connection);
            connection->Close();
            std::lock_guard lock(m_mutex);
            m_requests.push_back(std::move(request));
            m_handled.notify_all();
        }
    }

    static bool ReadSome(LoopbackSocket& connection, std::string& into, int timeoutMs)
    {
        return connection.Receive(into, timeoutMs) == LoopbackSocket::Received::Data;
    }

    static RawRequest ReadRequest(LoopbackSocket& connection)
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

    // True when the client closes its end within a few seconds, sending nothing more.
    static bool WaitForClose(LoopbackSocket& connection)
    {
        std::string more;
        return connection.Receive(more, 5000) == LoopbackSocket::Received::Closed;
    }

    std::string m_reply;
    LoopbackSocket m_listener;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop = false;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_handled;
    std::vector<RawRequest> m_requests;
    std::thread m_thread;
};

} // namespace orvento::test
