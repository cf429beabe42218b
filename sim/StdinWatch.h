#pragma once

#include <boost/asio/io_context.hpp>

#include <functional>
#include <memory>
#include <string>

namespace orvento::sim {

// Watches standard input for its end (end of file or a read error) and then calls back on the
// io_context, so that a test harness that dies takes the stand-in with it. What is read is thrown
// away. StdinWatchPosix.cpp and StdinWatchWindows.cpp.
class StdinWatch {
public:
    StdinWatch(boost::asio::io_context& io, std::function<void()> onEnd);
    ~StdinWatch();
    StdinWatch(const StdinWatch&) = delete;
    StdinWatch& operator=(const StdinWatch&) = delete;

    // Starts watching; returns why standard input cannot be watched, or an empty text.
    std::string Start();
    // Stops watching; the callback is not called after this.
    void Cancel();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace orvento::sim
