#pragma once

#include "device/EndpointTemplates.h"

#include <QString>

#include <cstddef>
#include <string>

namespace orvento {

class DeviceLink;

// The one way to talk to the payment recorder: saves the device fields, logs the request banner
// and body, posts the body as JSON to the endpoint at the address in the fields, and returns the
// reply's text. Throws Error when the device cannot be reached, answers 500 or above, presents
// another certificate than the one recorded for it, or the address fields are unusable. A failure
// of the transport carries one cause line for the log, "Neden: " and the transport's own text.
// With a journal on the link (a job from the inbox), the exchange is recorded around the send, and
// a reply recorded earlier for the job is returned without sending.
// Each reply that arrives is also written to the day's log file alone (not the view):
// "Cevap (<status>): <body>", the body cut after its first 64 KiB with a note saying so.
QString PostJson(DeviceLink& link, Endpoint endpoint, const QString& body);

inline constexpr size_t AnswerLogBytes = 64 * 1024;
// "Cevap (200): {...}"
QString AnswerLogLine(long status, const std::string& body, const std::string& contentType);

} // namespace orvento
