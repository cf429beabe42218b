#pragma once

#include "HttpSession.h"
#include "RequestHandler.h"
#include "StdinWatch.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <list>
#include <memory>
#include <optional>

namespace orvento::sim {

// The listeners and their connections, plus what ends the run: SIGINT, SIGTERM and, on request,
// the end of standard input.
class SimServer {
public:
    // tls may be null when HTTPS is off.
    SimServer(boost::asio::io_context& io, RequestHandler& handler, boost::asio::ssl::context* tls);

    // Binds and listens; throws boost::system::system_error when the address or port cannot be used.
    // Returns the bound endpoint.
    boost::asio::ip::tcp::endpoint ListenHttps(const boost::asio::ip::tcp::endpoint& at);
    boost::asio::ip::tcp::endpoint ListenHttp(const boost::asio::ip::tcp::endpoint& at);

    void WatchSignals();
    void WatchStdin();

    // Stops accepting and winds the connections down.
    void Stop();
    bool Stopping() const { return m_stopping; }
    std::chrono::steady_clock::time_point StopDeadline() const { return m_stopDeadline; }

private:
    struct Listener {
        explicit Listener(boost::asio::io_context& io, bool tls)
            : Acceptor(io)
            , Tls(tls)
        {
        }
        boost::asio::ip::tcp::acceptor Acceptor;
        bool Tls;
    };

    boost::asio::ip::tcp::endpoint Listen(const boost::asio::ip::tcp::endpoint& at, bool tls);
    void Accept(Listener& listener);
    void Track(const std::shared_ptr<StoppableSession>& session);

    boost::asio::io_context& m_io;
    RequestHandler& m_handler;
    boost::asio::ssl::context* m_tls;
    std::list<Listener> m_listeners;
    std::list<std::weak_ptr<StoppableSession>> m_sessions;
    boost::asio::signal_set m_signals;
    std::optional<StdinWatch> m_stdin;
    bool m_stopping = false;
    std::chrono::steady_clock::time_point m_stopDeadline {};
};

} // namespace orvento::sim
