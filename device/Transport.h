#pragma once

#include <string>

namespace orvento {

// How long one request may take in all, redirects included: the device may keep a sale open
// while the customer pays.
constexpr long RequestTimeoutMs = 180000;

// One POST of a JSON body to the payment recorder, as the transport is asked to make it.
struct HttpRequest {
    std::string Url;
    std::string Body; // the exact bytes sent (UTF-8, no byte order mark)
    long TimeoutMs = RequestTimeoutMs; // limit for the whole exchange
    // Lowercase hex SHA-256 the device's certificate must have; empty accepts any certificate and
    // reports the one seen.
    std::string PinnedSha256;
};

// What came back from one POST to the payment recorder.
struct HttpResult {
    enum class Outcome {
        Replied, // a complete reply was read, whatever its status
        Unreachable, // refused, unreachable, timed out, TLS failed, connection dropped
        CertificateMismatch, // the device's certificate is not the one pinned for it; nothing was sent
        TooManyRedirects, // the device redirected more often than we follow
        RedirectRefused, // the device redirected elsewhere than another path at its address
        ReplyTooLarge, // the reply's body is larger than the transport reads
    };

    Outcome Result = Outcome::Unreachable;
    // Set only when it is certain that no byte of the request left for the device (the connection
    // was refused, the name was not found, the handshake failed): sending it again is then safe.
    bool NothingSent = false;
    // The status line of the last reply, as received: "HTTP/1.1", 500, "Internal Server Error".
    std::string HttpVersion;
    long StatusCode = 0;
    std::string ReasonPhrase;
    std::string ContentType; // of the last reply; empty when it named none
    std::string Body; // raw bytes, not yet decoded
    // SHA-256 over the DER of the certificate the device presented, lowercase hex; empty when no
    // TLS connection was made.
    std::string CertificateSha256;
    // Where a refused redirect pointed.
    std::string RedirectUrl;
    // Why the exchange failed, as one line for the log: libcurl's own error text, or ours where
    // we refused; empty when the device replied.
    std::string ErrorText;
};

// The seam every exchange with the device goes through: libcurl in the program, a scripted
// device in tests and fault injection.
class Transport {
public:
    virtual ~Transport() = default;
    // Sends the request and waits for the reply; every network failure is an outcome.
    virtual HttpResult Post(const HttpRequest& request) = 0;
};

} // namespace orvento
