#include "operations/Sale.h"

#include "app/ActivityLog.h"
#include "device/DeviceLink.h"
#include "device/JsonStringBody.h"
#include "device/PostJson.h"
#include "jobs/JobFile.h"
#include "operations/SaleBody.h"
#include "operations/SaleOutcome.h"

#include <QFileInfo>

namespace orvento {

namespace {

// A customer type that is no whole number would make the body invalid JSON, and what the device
// does with that is unknown: the job goes back to the back office refused, and the poller moves on.
bool RefuseCustomerType(DeviceLink& link, JobFile& job)
{
    WriteLog(link.Port(),
        QStringLiteral("HATA : ") + QFileInfo(job.Path()).fileName()
            + QStringLiteral(": Müşteri tipi (eSenaryo) geçersiz: \"")
            + JsonStringBody(job.ReadString(QStringLiteral("Musteri"), QStringLiteral("eSenaryo"))) + u'"');
    job.WriteInteger(QStringLiteral("Fis"), QStringLiteral("Onay"), 0);
    job.Save();
    return true;
}

} // namespace

bool SendSale(DeviceLink& link, JobFile& job)
{
    const std::optional<QString> body = BuildSaleBody(link, job);
    if (!body)
        return RefuseCustomerType(link, job);
    link.Port().SetTrayHint(SaleTrayHint(job, link.Regional));

    // The one exchange with the device: everything before it only reads the job, everything after
    // it only applies the answer.
    const QString reply = PostJson(link, Endpoint::CompleteSale, *body);
    return ApplySaleReply(link, job, reply);
}

} // namespace orvento
