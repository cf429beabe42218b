#include "HttpSession.h"

#include "System.h"

#include <boost/beast/core/string.hpp>

#include <chrono>

namespace orvento::sim {

namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {

// A bridge waits up to three minutes for a sale; an idle connection may wait as long.
constexpr auto IdleTimeout = std::chrono::seconds(180);
constexpr auto HandshakeTimeout = std::chrono::seconds(30);
constexpr std::uint64_t BodyLimit = 64ull * 1024 * 1024;

} // namespace

template <class Stream>
HttpSession<Stream>::HttpSession(Stream stream, RequestHandler& handler, bool peerIsLoopback)
    : m_stream(std::move(stream))
    , m_handler(handler)
    , m_peerIsLoopback(peerIsLoopback)
    , m_delay(m_stream.get_executor())
{
}

template <class Stream> void HttpSession<Stream>::Start()
{
    if constexpr (IsTls) {
        beast::get_lowest_layer(m_stream).expires_after(HandshakeTimeout);
        m_stream.async_handshake(
            boost::asio::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (ec)
                    return self->Close();
                self->ReadRequest();
            });
    } else {
        ReadRequest();
    }
}

template <class Stream> void HttpSession<Stream>::Stop()
{
    m_stopping = true;
    m_delay.cancel();
    // A reply held back for a client that has not given up goes out now.
    if (m_waitingForPeer)
        beast::get_lowest_layer(m_stream).cancel();
    // A reply already sent needs no goodbye from the peer any more.
    if (m_idle || m_shuttingDown)
        Close();
}

template <class Stream> void HttpSession<Stream>::ReadRequest()
{
    m_idle = true;
    if (m_stopping)
        return Close();
    m_parser.emplace();
    m_parser->header_limit(64 * 1024);
    m_parser->body_limit(BodyLimit);
    beast::get_lowest_layer(m_stream).expires_after(IdleTimeout);
    http::async_read_header(m_stream, m_buffer, *m_parser,
        [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
}

template <class Stream> void HttpSession<Stream>::OnHeader(beast::error_code ec)
{
    // A client that dies with the reply unread resets the connection; one that read it closes it,
    // or sends its next request.
    if (m_sentUnsettled)
        SettleSent(ec != boost::asio::error::connection_reset);
    if (ec)
        return Close();
    m_idle = false;
    if (beast::iequals(m_parser->Header("Expect"), "100-continue")) {
        m_continue = {};
        m_continue.version(static_cast<unsigned>(m_parser->Version));
        m_continue.result(http::status::continue_);
        http::async_write(m_stream, m_continue, [self = this->shared_from_this()](beast::error_code writeError, std::size_t) {
            if (writeError)
                return self->Close();
            self->ReadBody();
        });
        return;
    }
    ReadBody();
}

template <class Stream> void HttpSession<Stream>::ReadBody()
{
    http::async_read(m_stream, m_buffer, *m_parser,
        [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->OnRequest(ec); });
}

template <class Stream> void HttpSession<Stream>::OnRequest(beast::error_code ec)
{
    if (ec)
        return Close();
    SimRequest request;
    request.Method = std::move(m_parser->Method);
    request.Target = std::move(m_parser->Target);
    request.Headers = std::move(m_parser->Headers);
    request.Body = std::move(m_parser->Body);
    request.Tls = IsTls;
    request.PeerIsLoopback = m_peerIsLoopback;
    m_keepAlive = m_parser->keep_alive();
    const auto version = static_cast<unsigned>(m_parser->Version);

    m_pending = m_handler.Handle(request);
    m_response = {};
    m_response.version(version);
    switch (m_pending.How) {
    case SimReply::Delivery::Drop:
        return Close();
    case SimReply::Delivery::MadeThenDrop:
        m_handler.Sent(m_pending, Journal::Now(), false);
        return Close();
    case SimReply::Delivery::AfterPeerGivesUp:
        return WaitForPeerToGiveUp();
    case SimReply::Delivery::Send:
        break;
    }
    if (m_pending.DelayMs > 0 && !m_stopping) {
        m_delay.expires_after(std::chrono::milliseconds(m_pending.DelayMs));
        // The wait ends early only when the simulator stops; the reply still goes out.
        m_delay.async_wait([self = this->shared_from_this()](beast::error_code) { self->Send(); });
        return;
    }
    Send();
}

template <class Stream> void HttpSession<Stream>::WaitForPeerToGiveUp()
{
    if (m_stopping)
        return Send();
    // The client sends nothing more while it waits: the read ends when it closes the connection at
    // its time limit (or at our idle limit, or when the simulator stops).
    m_waitingForPeer = true;
    beast::get_lowest_layer(m_stream).expires_after(IdleTimeout);
    m_stream.async_read_some(
        boost::asio::buffer(m_probe), [self = this->shared_from_this()](beast::error_code, std::size_t) {
            self->m_waitingForPeer = false;
            self->Send();
        });
}

template <class Stream> bool HttpSession<Stream>::PeerHasLeft()
{
    return sim::PeerHasLeft(beast::get_lowest_layer(m_stream).socket());
}

template <class Stream> void HttpSession<Stream>::SettleSent(bool delivered)
{
    m_sentUnsettled = false;
    m_handler.Sent(m_pending, m_sentAt, delivered && !m_peerLeftBeforeReply);
}

template <class Stream> void HttpSession<Stream>::Send()
{
    if (m_closed)
        return;
    const SimReply& reply = m_pending;
    // A client that has closed its side may still read the reply (a half-close), but one that has
    // gone away would make a reply written into the void look delivered.
    m_peerLeftBeforeReply = PeerHasLeft();
    m_response.result(static_cast<unsigned>(reply.Status));
    if (!reply.Reason.empty())
        m_response.reason(reply.Reason);
    m_response.set(http::field::server, "yazarkasa-sim");
    for (const auto& [name, value] : reply.Headers)
        m_response.insert(name, value);
    m_response.body() = reply.Body;
    m_response.keep_alive(m_keepAlive && !m_stopping);
    m_response.prepare_payload();
    beast::get_lowest_layer(m_stream).expires_after(IdleTimeout);
    http::async_write(m_stream, m_response, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            self->m_handler.Sent(self->m_pending, Journal::Now(), false);
            return self->Close();
        }
        self->m_sentAt = Journal::Now();
        self->m_sentUnsettled = true;
        if (!self->m_response.keep_alive())
            return self->Shutdown();
        self->ReadRequest();
    });
}

template <class Stream> void HttpSession<Stream>::Shutdown()
{
    m_shuttingDown = true;
    if constexpr (IsTls) {
        beast::get_lowest_layer(m_stream).expires_after(std::chrono::seconds(5));
        m_stream.async_shutdown([self = this->shared_from_this()](beast::error_code ec) {
            if (self->m_sentUnsettled)
                self->SettleSent(ec != boost::asio::error::connection_reset);
            self->Close();
        });
    } else {
        beast::error_code ignored;
        m_stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
        Close();
    }
}

template <class Stream> void HttpSession<Stream>::Close()
{
    if (m_closed)
        return;
    if (m_sentUnsettled)
        SettleSent(true);
    m_closed = true;
    m_idle = false;
    m_delay.cancel();
    beast::get_lowest_layer(m_stream).close();
}

template class HttpSession<PlainStream>;
template class HttpSession<TlsStream>;

} // namespace orvento::sim
