/*
 * Reads standard input through an Asio descriptor on the io_context and discards what it reads.
 * When the input ends or fails it calls OnEnd. Cancel's close aborts the pending read, so no
 * callback follows.
 */
#include "StdinWatch.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <cerrno>
#include <unistd.h>

namespace orvento::sim {

namespace asio = boost::asio;

struct StdinWatch::State {
    State(asio::io_context& io, std::function<void()> onEnd)
        : Stdin(io)
        , OnEnd(std::move(onEnd))
    {
    }

    void Read()
    {
        Stdin.async_read_some(asio::buffer(Buffer), [this](boost::system::error_code ec, std::size_t) {
            if (ec) {
                // operation_aborted comes from Cancel closing the descriptor; any other error, end
                // of file included, ends the watch.
                if (ec != asio::error::operation_aborted)
                    OnEnd();
                return;
            }
            Read();
        });
    }

    asio::posix::stream_descriptor Stdin;
    std::function<void()> OnEnd;
    char Buffer[256] {};
};

StdinWatch::StdinWatch(asio::io_context& io, std::function<void()> onEnd)
    : m_state(std::make_shared<State>(io, std::move(onEnd)))
{
}

StdinWatch::~StdinWatch() = default;

std::string StdinWatch::Start()
{
    boost::system::error_code ec;
    // A duplicate descriptor is used so that closing it in Cancel leaves the process's own
    // descriptor 0 open.
    const int fd = ::dup(STDIN_FILENO);
    if (fd >= 0)
        m_state->Stdin.assign(fd, ec);
    else
        ec.assign(errno, boost::system::system_category());
    if (ec) {
        // Assign failed, so the duplicate still belongs to this function and must be closed here.
        if (fd >= 0)
            ::close(fd);
        return ec.message();
    }
    m_state->Read();
    return {};
}

void StdinWatch::Cancel()
{
    boost::system::error_code ignored;
    m_state->Stdin.close(ignored);
}

} // namespace orvento::sim
