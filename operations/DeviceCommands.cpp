#include "operations/DeviceCommands.h"

#include "app/ActivityLog.h"
#include "device/DeviceLink.h"
#include "device/DeviceReply.h"
#include "device/JsonStringBody.h"
#include "device/PairDevice.h"
#include "device/PostJson.h"
#include "device/TransactionHandle.h"
#include "jobs/JobFile.h"
#include "jobs/JobFileKeys.h"
#include "operations/DeviceText.h"
#include "operations/JobRefusal.h"

namespace orvento {

namespace {

// A Z report's number, when the device gives it: only HasError is promised for this reply, so any
// other Data, or none, is passed over without a word.
void WriteZNo(JobFile& job, const JsonValue& reply)
{
    const JsonValue* data = reply.Find(u"Data");
    QString number;
    if (data && data->IsObject() && TryGetText(*data, u"ZNo", number) && !number.isEmpty())
        job.WriteString(JobFileKeys::Sonuc, JobFileKeys::ZNo, DeviceTextsForFiles::Cut(number));
}

} // namespace

// The device prints the cancellation's receipt image 80 mm wide and the batch end-of-day's summary
// receipt 58 mm wide; both are fixed.
constexpr DeviceCommand CancelSaleCommand { Endpoint::CancelSale, true, u"  \"Sale\": {\"InvoiceNo\": \"",
    u"\",\"ReceiptInformation\": {\"ReceiptImageEnabled\": true,\"ReceiptWidth\": \"80mm\"}}}",
    u"---Satış İptal  İsteği Gönderildi---" };
constexpr DeviceCommand XReportCommand { Endpoint::QueryReport, true, u"\"ReportData\": {\"ReportType\": \"XReport\"}}",
    {}, u"---XRapor İsteği Gönderildi---" };
constexpr DeviceCommand ZReportCommand { Endpoint::QueryReport, true, u"\"ReportData\": {\"ReportType\": \"ZReport\"}}",
    {}, u"---ZRapor İsteği Gönderildi---", nullptr, &WriteZNo };
constexpr DeviceCommand BatchEodCommand { Endpoint::PerformBatchEod, true,
    u"\"Sale\": {\"AdditionalInfo\": {\"print\": true,\"receiptImage\": true,\"useSummary\": true,"
    u"\"receiptWidth\": \"58mm\"}}}",
    {}, u"---Toplu Gün Sonu İsteği Gönderildi---" };
constexpr DeviceCommand RebootCommand { Endpoint::RebootDevice, false, u"}", {},
    u"---Cihaza Yeniden Başlatma İsteği Gönderildi---" };

QString BuildCommandBody(DeviceLink& link, const DeviceCommand& command, const QString& invoiceNo)
{
    QString body = BuildTransactionHandle(link, command.HandleComma);
    body += command.Tail;
    if (!command.TailAfterInvoiceNo.isEmpty()) {
        body += JsonStringBody(invoiceNo);
        body += command.TailAfterInvoiceNo;
    }
    return body;
}

bool ApplyCommandReply(DeviceLink& link, const DeviceCommand& command, const QString& replyText, JobFile* job)
{
    const DeviceReply reply = DeviceReply::Parse(replyText);
    const bool hasError = ReplyHasError(reply.Root(), link.Regional);
    if (hasError) {
        WriteStandardErrorLines(link.Port(), reply.Root());
    } else {
        if (command.OnSuccess)
            command.OnSuccess(link, reply.Root());
        WriteLog(link.Port(), command.SuccessLine.toString());
    }
    // The back office reads the outcome from the file, and the inbox sends a job again only while
    // its Onay is 0.
    if (job) {
        job->WriteInteger(JobFileKeys::Fis, JobFileKeys::Onay, hasError ? 0 : 1);
        if (hasError)
            WriteDeviceRefusal(*job, reply.Root());
        else if (command.WriteResult)
            command.WriteResult(*job, reply.Root());
        job->Save();
    }
    return hasError;
}

bool RunDeviceCommand(DeviceLink& link, const DeviceCommand& command, JobFile* job, const QString& invoiceNo)
{
    // A failed pairing is logged and does not stop the command: the device answers it anyway.
    if (!link.Baglandi)
        PairDevice(link);
    const QString body = BuildCommandBody(link, command, invoiceNo);
    const QString replyText = PostJson(link, command.Target, body);
    return ApplyCommandReply(link, command, replyText, job);
}

bool SendCancelSale(DeviceLink& link, JobFile* job, const QString& invoiceNo)
{
    return RunDeviceCommand(link, CancelSaleCommand, job, invoiceNo);
}

bool SendXReport(DeviceLink& link, JobFile* job)
{
    return RunDeviceCommand(link, XReportCommand, job);
}

bool SendZReport(DeviceLink& link, JobFile* job)
{
    return RunDeviceCommand(link, ZReportCommand, job);
}

bool SendBatchEod(DeviceLink& link, JobFile* job)
{
    return RunDeviceCommand(link, BatchEodCommand, job);
}

bool SendReboot(DeviceLink& link, JobFile* job)
{
    return RunDeviceCommand(link, RebootCommand, job);
}

} // namespace orvento
