#pragma once

#include "app/SettingsStore.h"

#include <QString>

namespace orvento {

// What an error box's fixed text means for the shop, in Turkish: a short reason for the status line
// and the stop line of the log, and the box's second paragraph naming the device or the job file and
// what to do next.
struct ErrorAdvice {
    QString Reason;
    QString Explanation;
};

// `message` is the error's own text, `device` the address the request went to, `jobPath` the job
// file the automatic service was handling (empty for the operator's own requests).
ErrorAdvice AdviceFor(const QString& message, const DeviceFields& device, const QString& jobPath);

// The paragraph added when the error stopped the automatic service: where, and how to resume.
QString ServiceStoppedNote(const QString& jobPath);

} // namespace orvento
