#include "operations/Sale.h"

#include "app/ActivityLog.h"
#include "device/DeviceLink.h"
#include "device/PostJson.h"
#include "jobs/JobFile.h"
#include "jobs/JobFileKeys.h"
#include "operations/SaleBody.h"
#include "operations/SaleOutcome.h"
#include "operations/SaleWarnings.h"

#include <QFileInfo>

namespace orvento {

bool SendSale(DeviceLink& link, JobFile& job)
{
    // A job that cannot be sent as written goes back to the back office refused, and the poller
    // moves on: nothing is sent, and no sequence number is used.
    if (const std::optional<JobRefusal> refusal = CheckSale(job, link.Regional)) {
        WriteLog(link.Port(), RefusalLogLine(QFileInfo(job.Path()).fileName(), *refusal));
        job.WriteInteger(JobFileKeys::Fis, JobFileKeys::Onay, 0);
        WriteRefusal(job, RefusedBy::Orvento, refusal->Code, refusal->Message);
        job.Save();
        return true;
    }
    // What the body carries that the back office may not have meant is sent all the same, and said:
    // in the log, and in the job's record for its history.
    const QStringList warnings = SaleWarnings(job, link.BaseFolder(), link.Regional);
    for (const QString& warning : warnings)
        WriteLog(link.Port(), WarningLogLine(QFileInfo(job.Path()).fileName(), warning));
    if (link.Journal())
        link.Journal()->Warnings(warnings);
    const std::optional<QString> body = BuildSaleBody(link, job);
    if (!body)
        return true; // a customer type CheckSale let through cannot be sent either
    link.Port().SetTrayHint(SaleTrayHint(job, link.Regional));

    // The one exchange with the device: everything before it only reads the job, everything after
    // it only applies the answer.
    const QString reply = PostJson(link, Endpoint::CompleteSale, *body);
    return ApplySaleReply(link, job, reply);
}

} // namespace orvento
