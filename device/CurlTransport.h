#pragma once

#include "device/Transport.h"

namespace orvento {

// The program's transport: one libcurl exchange on its own connection per request.
class CurlTransport final : public Transport {
public:
    HttpResult Post(const HttpRequest& request) override;
};

} // namespace orvento
