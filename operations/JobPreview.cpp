/*
 * Works out what the service would do with a job file, without sending anything. It loads the
 * job's device into the link and returns Confirmed when Onay is not 0. It returns Refused for an
 * unknown Tip, for a sale that CheckSale refuses, or for a bad address. Otherwise it builds the
 * same body the service would send and adds the URL and any sale warnings. The handle's date and
 * sequence are then masked, because they depend on the moment of sending.
 */
#include "operations/JobPreview.h"

#include "device/DeviceLink.h"
#include "device/TransactionHandle.h"
#include "jobs/JobFile.h"
#include "jobs/JobFileKeys.h"
#include "operations/DeviceCommands.h"
#include "operations/JobType.h"
#include "operations/SaleWarnings.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace orvento {

namespace {

// The body with its handle's date and sequence, which only the moment of sending fixes, as
// placeholders.
QString WithPlaceholders(DeviceLink& link, const QString& body)
{
    // The counter is reset to 0 so that this rebuilt handle carries sequence 1, the same as the
    // body's own handle, which was built right after the same reset. Only the handle text is
    // replaced; the body's text after `length` characters is kept as it is.
    link.SequenceCounter = 0;
    QString handle = BuildTransactionHandle(link, false);
    const qsizetype length = handle.size();
    // The serial number before them is a JSON string body: it cannot hold an unescaped quotation mark.
    handle.replace(QRegularExpression(QStringLiteral("\"TransactionDate\": \"[^\"]*\"")),
        QStringLiteral("\"TransactionDate\": \"<date>\""));
    handle.replace(
        QStringLiteral("\"TransactionSequence\": 1,"), QStringLiteral("\"TransactionSequence\": <sequence>,"));
    return handle + body.mid(length);
}

} // namespace

JobPreview PreviewJob(DeviceLink& link, const JobFile& job)
{
    JobPreview preview;
    preview.Tip = job.ReadString(JobFileKeys::YazarKasa, JobFileKeys::Tip);
    const DeviceFields fields { job.ReadString(JobFileKeys::YazarKasa, JobFileKeys::SeriNo),
        job.ReadString(JobFileKeys::YazarKasa, JobFileKeys::Port),
        job.ReadString(JobFileKeys::YazarKasa, JobFileKeys::IP) };
    link.SetFieldsQuietly(fields);
    const JobType* type = FindJobType(preview.Tip);
    const bool sale = type && type->What == JobType::Operation::Sale;
    if (sale)
        preview.Amounts = SaleAmounts(job, link.Regional.DecimalSeparator);

    // Onay is checked before the Tip, so a confirmed job with an unknown Tip still shows as
    // Confirmed.
    if (job.ReadInteger(JobFileKeys::Fis, JobFileKeys::Onay, 0) != 0) {
        preview.Result = JobPreview::Outcome::Confirmed;
        return preview;
    }
    const QString name = QFileInfo(job.Path()).fileName();
    if (!type) {
        preview.Result = JobPreview::Outcome::Refused;
        // Quoted as the service's log line quotes it.
        QString quoted = preview.Tip;
        // Backslashes are doubled before quotation marks are escaped; in the other order, the
        // backslash added before each quotation mark would be doubled too.
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        preview.Refusal = QStringLiteral("Bilinmeyen iş tipi \"%1\": %2 red klasörüne taşındı.").arg(quoted, name);
        return preview;
    }
    if (sale) {
        if (const std::optional<JobRefusal> refusal = CheckSale(job, link.Regional)) {
            preview.Result = JobPreview::Outcome::Refused;
            preview.Refusal = RefusalLogLine(name, *refusal);
            return preview;
        }
    }
    // The service stops at such a file with this message, before anything leaves.
    if (const std::optional<QString> problem = CheckDeviceAddress(fields)) {
        preview.Result = JobPreview::Outcome::Refused;
        preview.Refusal = *problem;
        return preview;
    }
    // Warnings do not change the outcome, which stays Send.
    if (sale)
        for (const QString& warning : SaleWarnings(job, link.BaseFolder(), link.Regional))
            preview.Warnings.append(WarningLogLine(name, warning));
    link.SequenceCounter = 0;
    // A sale body that BuildSaleBody cannot build leaves the body empty. Every other type has a
    // command, because only the sale's table entry holds nullptr. SatisNo is read for every
    // command, but only the cancel's TailAfterInvoiceNo makes use of it.
    const QString body = sale
        ? BuildSaleBody(link, job).value_or(QString())
        : BuildCommandBody(link, *type->Command, job.ReadString(JobFileKeys::YazarKasa, JobFileKeys::SatisNo));
    preview.Url = ExpandUrl(EndpointTemplate(sale ? Endpoint::CompleteSale : type->Command->Target), fields);
    preview.Body = WithPlaceholders(link, body);
    return preview;
}

} // namespace orvento
