/*
 * Posts a request by building one HttpExchange from its URL, body, timeout and pinned fingerprint,
 * then executing it.
 */
#include "device/CurlTransport.h"

#include "device/HttpExchange.h"

namespace orvento {

HttpResult CurlTransport::Post(const HttpRequest& request)
{
    HttpExchange exchange(request.Url);
    exchange.SetBody(request.Body);
    exchange.SetTimeoutMs(request.TimeoutMs);
    exchange.SetPinnedCertificate(request.PinnedSha256);
    return exchange.Execute();
}

} // namespace orvento
