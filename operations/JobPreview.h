#pragma once

#include "device/EndpointTemplates.h"
#include "operations/SaleBody.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orvento {

class DeviceLink;
class JobFile;

// What the automatic receipt service would do with a job file, worked out without sending,
// pairing or writing anything: for `--check`.
struct JobPreview {
    enum class Outcome {
        Send, // the request below would be sent
        Refused, // refused by us before sending: Refusal says why, as the log would
        Confirmed, // Onay is not 0: nothing is sent
    };
    Outcome Result = Outcome::Send;
    QString Tip;
    QString Url;
    // The request body, its transaction handle's date and sequence shown as <date> and <sequence>:
    // the service fills them in when it sends.
    QString Body;
    QString Refusal;
    // A sale's amounts as read by the user's decimal separator.
    QList<SaleAmount> Amounts;
    // A sale's warnings, as the log would show them ("UYARI : <file>: ..."); they send it all the same.
    QStringList Warnings;
};

// Uses `link` for its regional settings and its folder (birim.ini); sets its fields to the job's
// device and uses its request sequence, so give it a link of its own. Throws Error "Floating point
// overflow" for an amount beyond the range of a double.
JobPreview PreviewJob(DeviceLink& link, const JobFile& job);

} // namespace orvento
