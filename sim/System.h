#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

// Where Linux and Windows differ for the stand-in: SystemPosix.cpp and SystemWindows.cpp. Both give
// integrators and tests the same behaviour.
namespace orvento::sim {

// The local calendar time of `time`; safe on any thread.
std::tm LocalTime(std::time_t time);

// The command line's arguments after the program's name, in UTF-8 (file names included).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Standard output and error as the stand-in writes them: a reader that goes away must not end
// the process mid-request, and a line ends in LF alone on every system.
void PrepareStandardStreams();

// std::fopen for a file name in UTF-8.
std::FILE* OpenFile(const std::string& path, const char* mode);

// Readies a listening socket before it is bound: a restarted stand-in gets its port back while
// connections of the last run linger, and a second one started on a port in use is refused
// instead of sharing it.
void PrepareListener(boost::asio::ip::tcp::acceptor& acceptor);

// True when the client has closed or reset the connection, seen at once (no waiting) and without
// taking any byte it sent.
bool PeerHasLeft(boost::asio::ip::tcp::socket& socket);

} // namespace orvento::sim
