#pragma once

#include "device/EndpointTemplates.h"
#include "device/Transport.h"

#include <QStringList>

#include <optional>

namespace orvento {

// Where one job's exchange with the payment recorder is made durable, so that a crash, a lost
// answer or a failed write-back never sends a sale twice or loses what the device answered. The
// inbox puts one on the device link for the job it is handling; what the operator does by hand
// has none. Pairing is never recorded.
class ExchangeJournal {
public:
    virtual ~ExchangeJournal() = default;

    // The reply this job already got from the device, to be applied instead of sending the job
    // again; nullopt when the job is to be sent. Logs that a recorded reply is applied.
    virtual std::optional<HttpResult> RecordedReply(Endpoint endpoint) = 0;

    // Called just before the request goes out. Throws Error when this cannot be made durable;
    // nothing is sent then.
    virtual void Sending(Endpoint endpoint, const HttpRequest& request) = 0;

    // What came back, failures included, before anything of it is applied. Throws Error when it
    // cannot be recorded.
    virtual void Received(const HttpResult& result) = 0;

    // What the job's request carries that its sender may not have meant (a sale's "UYARI" texts),
    // told before Sending, to be kept with the exchange; a journal that keeps none ignores them.
    virtual void Warnings(const QStringList& warnings) { (void)warnings; }
};

} // namespace orvento
