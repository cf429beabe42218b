#pragma once

#include "device/EndpointTemplates.h"

#include <QString>

namespace orvento {

class DeviceLink;

// The one way to talk to the payment recorder: saves the device fields, logs the request banner
// and body, posts the body as JSON to the endpoint at the address in the fields, and returns the
// reply's text. Throws Error when the device cannot be reached, answers 500 or above, presents
// another certificate than the one recorded for it, or the address fields are unusable. A failure
// of the transport carries one cause line for the log, "Neden: " and the transport's own text.
// With a journal on the link (a job from the inbox), the exchange is recorded around the send, and
// a reply recorded earlier for the job is returned without sending.
QString PostJson(DeviceLink& link, Endpoint endpoint, const QString& body);

} // namespace orvento
