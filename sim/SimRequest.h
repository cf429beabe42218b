#pragma once

#include <cstdint>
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
    enum class Delivery {
        Send, // after DelayMs
        Drop, // close the connection; no reply was made
        MadeThenDrop, // the device did the work; close the connection without its reply
        AfterPeerGivesUp, // the device did the work; send the reply once the client has stopped waiting
    };

    Delivery How = Delivery::Send;
    uint64_t Request = 0; // the number the journal gave the request
    int DelayMs = 0;
    int Status = 200;
    std::string Reason; // empty: the usual phrase
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
};

} // namespace orvento::sim
