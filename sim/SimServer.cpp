/*
 * Runs the listeners and their connections on one io_context, and ends the run on SIGINT, SIGTERM
 * or the end of standard input. Each Listen opens an acceptor that keeps re-arming itself, and
 * each accepted socket becomes an HttpSession, plain or TLS, sharing the one RequestHandler. The
 * server holds sessions only weakly, so each session keeps itself alive. Stop closes the acceptors
 * and the watchers, then stops every live session; whoever runs the io_context reads StopDeadline
 * to cut short what is still going after the grace period.
 */
#include "SimServer.h"

#include "System.h"

#include <csignal>
#include <iostream>

namespace orvento::sim {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Requests in progress get this long to finish once a stop is asked for.
constexpr auto StopGrace = std::chrono::seconds(5);

bool IsLoopback(const asio::ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).is_loopback();
    return address.is_loopback();
}

} // namespace

SimServer::SimServer(asio::io_context& io, RequestHandler& handler, asio::ssl::context* tls)
    : m_io(io)
    , m_handler(handler)
    , m_tls(tls)
    , m_signals(io)
{
}

tcp::endpoint SimServer::ListenHttps(const tcp::endpoint& at)
{
    return Listen(at, true);
}

tcp::endpoint SimServer::ListenHttp(const tcp::endpoint& at)
{
    return Listen(at, false);
}

tcp::endpoint SimServer::Listen(const tcp::endpoint& at, bool tls)
{
    // A std::list keeps each Listener at a fixed address, which the accept handler relies on
    // because it holds a reference to it.
    Listener& listener = m_listeners.emplace_back(m_io, tls);
    listener.Acceptor.open(at.protocol());
    PrepareListener(listener.Acceptor);
    listener.Acceptor.bind(at);
    listener.Acceptor.listen(asio::socket_base::max_listen_connections);
    Accept(listener);
    // With port 0 this reports the port the system picked.
    return listener.Acceptor.local_endpoint();
}

void SimServer::Accept(Listener& listener)
{
    listener.Acceptor.async_accept([this, &listener](boost::system::error_code ec, tcp::socket socket) {
        if (ec || m_stopping)
            return; // the acceptor was closed
        boost::system::error_code peerError;
        const tcp::endpoint peer = socket.remote_endpoint(peerError);
        // If the peer's address cannot be read, the connection is treated as remote.
        const bool loopback = !peerError && IsLoopback(peer.address());
        // A device answers at once; without this a small reply written in pieces (TLS records)
        // waits about 40 ms for the client's delayed acknowledgement.
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        if (listener.Tls) {
            auto session = std::make_shared<HttpSession<TlsStream>>(
                TlsStream(PlainStream(std::move(socket)), *m_tls), m_handler, loopback);
            Track(session);
            session->Start();
        } else {
            auto session
                = std::make_shared<HttpSession<PlainStream>>(PlainStream(std::move(socket)), m_handler, loopback);
            Track(session);
            session->Start();
        }
        // Re-armed only after a successful accept, so an accept error or a stop ends accepting on
        // this listener.
        Accept(listener);
    });
}

void SimServer::Track(const std::shared_ptr<StoppableSession>& session)
{
    // Dropping finished sessions here keeps the list from growing with every connection ever made.
    m_sessions.remove_if([](const std::weak_ptr<StoppableSession>& s) { return s.expired(); });
    m_sessions.push_back(session);
}

void SimServer::WatchSignals()
{
    m_signals.add(SIGINT);
    m_signals.add(SIGTERM);
    m_signals.async_wait([this](boost::system::error_code ec, int) {
        if (!ec)
            Stop();
    });
}

void SimServer::WatchStdin()
{
    m_stdin.emplace(m_io, [this] { Stop(); });
    const std::string failure = m_stdin->Start();
    if (!failure.empty()) {
        // Without a readable stdin there is no end to wait for; signals still stop the simulator.
        std::cerr << "yazarkasa-sim: --watch-stdin ignored: " << failure << std::endl;
        m_stdin.reset();
    }
}

void SimServer::Stop()
{
    // Both a signal and the end of stdin may call this, so only the first call acts.
    if (m_stopping)
        return;
    m_stopping = true;
    m_stopDeadline = std::chrono::steady_clock::now() + StopGrace;
    boost::system::error_code ignored;
    for (Listener& listener : m_listeners)
        listener.Acceptor.close(ignored);
    m_signals.cancel(ignored);
    if (m_stdin)
        m_stdin->Cancel();
    // Sessions that have already ended are skipped; only live ones are asked to stop.
    for (const auto& weak : m_sessions)
        if (const auto session = weak.lock())
            session->Stop();
}

} // namespace orvento::sim
