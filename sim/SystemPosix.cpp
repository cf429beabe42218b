#include "System.h"

#include <sys/socket.h>

#include <cerrno>
#include <csignal>

namespace orvento::sim {

std::tm LocalTime(std::time_t time)
{
    std::tm local {};
    localtime_r(&time, &local);
    return local;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

void PrepareStandardStreams()
{
    std::signal(SIGPIPE, SIG_IGN);
}

std::FILE* OpenFile(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

void PrepareListener(boost::asio::ip::tcp::acceptor& acceptor)
{
    // Here SO_REUSEADDR only lets the port be taken back from connections in TIME_WAIT; a port
    // with a listener on it stays refused.
    acceptor.set_option(boost::asio::socket_base::reuse_address(true));
}

bool PeerHasLeft(boost::asio::ip::tcp::socket& socket)
{
    char byte;
    const auto n = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

} // namespace orvento::sim
