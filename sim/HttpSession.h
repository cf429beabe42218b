#pragma once

#include "RequestHandler.h"
#include "RequestReader.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace orvento::sim {

// What the server needs of a connection when it shuts down.
class StoppableSession {
public:
    virtual ~StoppableSession() = default;
    // Closes the connection if it waits for a request; otherwise lets the request in progress finish
    // (a pending delay is cut short) and closes after the reply.
    virtual void Stop() = 0;
};

using PlainStream = boost::beast::tcp_stream;
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

// One HTTP/1.1 connection, plain or TLS: reads requests (keep-alive honoured, "Expect: 100-continue"
// answered), hands them to the request handler and writes, delays or drops as it says.
template <class Stream>
class HttpSession : public StoppableSession, public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    HttpSession(Stream stream, RequestHandler& handler, bool peerIsLoopback);

    void Start();
    void Stop() override;

private:
    static constexpr bool IsTls = std::is_same_v<Stream, TlsStream>;

    void ReadRequest();
    void OnHeader(boost::beast::error_code ec);
    void ReadBody();
    void OnRequest(boost::beast::error_code ec);
    void WaitForPeerToGiveUp();
    void Send();
    bool PeerHasLeft();
    // Journals the reply that went out, once the connection shows whether the client took it.
    void SettleSent(bool delivered);
    void Close();
    void Shutdown();

    Stream m_stream;
    RequestHandler& m_handler;
    bool m_peerIsLoopback;
    boost::beast::flat_buffer m_buffer;
    std::optional<RequestReader> m_parser;
    boost::beast::http::response<boost::beast::http::empty_body> m_continue;
    boost::beast::http::response<boost::beast::http::string_body> m_response;
    boost::asio::steady_timer m_delay;
    SimReply m_pending;
    std::array<char, 64> m_probe {};
    std::string m_sentAt; // when the reply went out, while SettleSent waits
    bool m_sentUnsettled = false;
    bool m_peerLeftBeforeReply = false;
    bool m_waitingForPeer = false;
    bool m_idle = true;
    bool m_stopping = false;
    bool m_shuttingDown = false;
    bool m_keepAlive = false;
    bool m_closed = false;
};

extern template class HttpSession<PlainStream>;
extern template class HttpSession<TlsStream>;

} // namespace orvento::sim
