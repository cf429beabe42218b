#pragma once

#include "app/Version.h"
#include "device/Transport.h"

#include <cstddef>
#include <string>

namespace orvento {

// One HTTP/1.1 POST of a JSON body on its own connection, closed afterwards. A redirect to another
// path at the same scheme, host and port is followed with the same body on a new connection, up
// to MaxRedirects times; one that leads anywhere else ends the exchange. The object is the
// request's client, released with it, also when the exchange fails.
class HttpExchange {
public:
    static constexpr auto UserAgent = "OrventoConnection/" ORVENTO_VERSION_TEXT " libcurl";
    static constexpr long MaxRedirects = 5;
    // Far above any real reply; a device sending more ends the exchange before it can take the
    // program's memory.
    static constexpr size_t MaxReplyBytes = 8 * 1024 * 1024;

    explicit HttpExchange(std::string url);
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    // The exact bytes sent as the body (UTF-8, no byte order mark).
    void SetBody(std::string body) { m_body = std::move(body); }
    // Limit for the whole exchange: connecting, sending, every redirect and reading the reply.
    void SetTimeoutMs(long timeoutMs) { m_timeoutMs = timeoutMs; }
    // Lowercase hex SHA-256 the device's certificate must have; empty accepts any certificate and
    // reports the one seen. Checked during the TLS handshake, before any byte of the request.
    void SetPinnedCertificate(std::string sha256) { m_pinnedSha256 = std::move(sha256); }

    // Runs the request and waits for the reply. Throws Error only when this build cannot check
    // certificates at all; every network failure is an outcome.
    HttpResult Execute();

private:
    void* m_curl = nullptr;
    std::string m_url;
    std::string m_body;
    long m_timeoutMs = RequestTimeoutMs;
    std::string m_pinnedSha256;
};

} // namespace orvento
