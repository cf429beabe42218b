#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <ctime>

// Where Linux and Windows differ for the stand-in: SystemPosix.cpp and SystemWindows.cpp. Both give
// integrators and tests the same behaviour.
namespace orvento::sim {

// The local calendar time of `time`; safe on any thread.
std::tm LocalTime(std::time_t time);

// A reader of our output that goes away must not end the process mid-request.
void IgnoreBrokenPipe();

// Readies a listening socket before it is bound: a restarted stand-in gets its port back while
// connections of the last run linger, and a second one started on a port in use is refused
// instead of sharing it.
void PrepareListener(boost::asio::ip::tcp::acceptor& acceptor);

// True when the client has closed or reset the connection, seen at once (no waiting) and without
// taking any byte it sent.
bool PeerHasLeft(boost::asio::ip::tcp::socket& socket);

} // namespace orvento::sim
