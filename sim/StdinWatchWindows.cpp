#include "StdinWatch.h"

#include <boost/asio/post.hpp>

#include <windows.h>

#include <mutex>
#include <system_error>
#include <thread>

namespace orvento::sim {

namespace asio = boost::asio;

// Windows cannot wait for a pipe or console on the io_context, so a thread of its own reads
// standard input until it ends and then posts the callback. The thread is never joined: it may
// block in a read until the process ends, so it shares only this state, whose io_context is let
// go under the lock.
struct StdinWatch::State {
    std::mutex Lock;
    asio::io_context* Io = nullptr;
    std::function<void()> OnEnd;
};

StdinWatch::StdinWatch(asio::io_context& io, std::function<void()> onEnd)
    : m_state(std::make_shared<State>())
{
    m_state->Io = &io;
    m_state->OnEnd = std::move(onEnd);
}

StdinWatch::~StdinWatch()
{
    Cancel();
}

std::string StdinWatch::Start()
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == INVALID_HANDLE_VALUE)
        return std::system_category().message(static_cast<int>(::GetLastError()));
    if (input == nullptr)
        return "there is no standard input";
    std::thread([state = m_state, input] {
        char buffer[256];
        DWORD read = 0;
        while (::ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) { }
        std::lock_guard lock(state->Lock);
        if (state->Io)
            asio::post(*state->Io, [state] {
                // Cancelled after the post, before it ran: no callback either.
                std::function<void()> onEnd;
                {
                    std::lock_guard guard(state->Lock);
                    if (state->Io)
                        onEnd = state->OnEnd;
                }
                if (onEnd)
                    onEnd();
            });
    }).detach();
    return {};
}

void StdinWatch::Cancel()
{
    std::lock_guard lock(m_state->Lock);
    m_state->Io = nullptr;
}

} // namespace orvento::sim
