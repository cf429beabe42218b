#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orvento::sim {

// One request as it arrived, independent of the connection that carried it.
struct SimRequest {
    std::string Method;
    std::string Target;
    std::vector<std::pair<std::string, std::string>> Headers; // arrival order, names as received
    std::string Body;
    bool Tls = false;
    bool PeerIsLoopback = false;
};

// What to do about it: drop the connection, or (after DelayMs) send this reply.
struct SimReply {
    bool Drop = false;
    int DelayMs = 0;
    int Status = 200;
    std::string Reason; // empty: the usual phrase
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
};

} // namespace orvento::sim
