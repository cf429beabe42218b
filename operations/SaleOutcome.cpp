#include "operations/SaleOutcome.h"

#include "app/ActivityLog.h"
#include "device/DeviceLink.h"
#include "device/DeviceReply.h"
#include "jobs/JobFile.h"
#include "jobs/JobFileKeys.h"
#include "operations/DeviceText.h"
#include "operations/JobRefusal.h"

#include <QFileInfo>

namespace orvento {

namespace {

const QString Failed = QStringLiteral("-----Satış Yapılamadı------");

// The identifiers the device gives a completed sale and its invoice document.
struct SaleResult {
    QString SatisID;
    QString SatisNo;
    QString SatisGuid;
    QString FaturaNo;
    QString FaturaGuid;
    QString FaturaTipi;
};

SaleResult ReadResult(const JsonValue& root, const RegionalSettings& regional)
{
    SaleResult result;
    const JsonValue* data = ObjectMember(root, u"Data");
    if (!data)
        return result;
    TryGetText(*data, u"Id", result.SatisID);
    TryGetText(*data, u"SaleNumber", result.SatisNo);
    TryGetText(*data, u"SaleUid", result.SatisGuid);
    if (const JsonValue* documents = ArrayMember(*data, u"FinancialDocuments")) {
        // The last document's values, unless it has no invoice number and an earlier one has: that
        // number is what cancels the sale, and the back office must not take the sale for one
        // without an invoice.
        const JsonValue* last = nullptr;
        const JsonValue* lastInvoiced = nullptr;
        for (const JsonValue& element : documents->Elements()) {
            last = &AsObject(element);
            QString invoice;
            if (TryGetText(*last, u"InvoiceNo", invoice) && !invoice.isEmpty())
                lastInvoiced = last;
        }
        if (const JsonValue* document = lastInvoiced ? lastInvoiced : last) {
            TryGetText(*document, u"InvoiceNo", result.FaturaNo);
            TryGetText(*document, u"DocumentNo", result.FaturaGuid);
            // A Type that is no object has no Name: the type name stays empty.
            const JsonValue* type = document->Find(u"Type");
            result.FaturaTipi = ValueText(type ? type->Find(u"Name") : nullptr, regional);
        }
    }
    return result;
}

struct DeviceError {
    QString Code;
    QString Message;
};

DeviceError ReadError(const JsonValue& root)
{
    DeviceError error;
    TryGetText(root, u"ErrorCode", error.Code);
    TryGetText(root, u"Message", error.Message);
    return error;
}

// The back office reads Onay 0 as "not done"; the balloon tells the operator at once.
void MarkFailed(OperatorPort& port, JobFile& job, const DeviceError& error)
{
    port.ShowBalloon(QStringLiteral("HATA : ") + error.Code, error.Message);
    job.WriteInteger(JobFileKeys::Fis, JobFileKeys::Onay, 0);
    job.Save();
}

} // namespace

bool ApplySaleReply(DeviceLink& link, JobFile& job, const QString& replyText)
{
    OperatorPort& port = link.Port();
    const DeviceReply reply = DeviceReply::Parse(replyText);
    const JsonValue& root = reply.Root();

    if (ReplyHasError(root, link.Regional)) {
        WriteLog(port, Failed);
        const DeviceError error = ReadError(root);
        WriteLog(port, QStringLiteral("HATA : ") + error.Code + QStringLiteral(" = ") + error.Message);
        WriteRefusal(job, RefusedBy::Device, error.Code, error.Message);
        MarkFailed(port, job, error);
        return true;
    }

    const SaleResult result = ReadResult(root, link.Regional);
    if (result.FaturaNo.isEmpty()) {
        WriteLog(port, Failed);
        MarkFailed(port, job, ReadError(root));
        // The device reported no error: the job is filed as handled, and Onay 0 tells the back
        // office that no invoice was issued.
        return false;
    }

    job.WriteInteger(JobFileKeys::Fis, JobFileKeys::Onay, 1);
    // Each value is cut to a length the program reads back: a device must not make the job file
    // or Ayar.ini too large to be read again.
    DeviceTextsForFiles texts;
    const auto write = [&](const QString& key, const QString& value) {
        job.WriteString(JobFileKeys::Sonuc, key, texts.Fit(value, key));
    };
    write(JobFileKeys::SatisID, result.SatisID);
    write(JobFileKeys::SatisNo, result.SatisNo);
    write(JobFileKeys::SatisGuid, result.SatisGuid);
    write(JobFileKeys::FaturaNo, result.FaturaNo);
    write(JobFileKeys::FaturaGuid, result.FaturaGuid);
    write(JobFileKeys::FaturaTipi, result.FaturaTipi);
    job.Save();
    // Nothing reads the number back, and the job file holds it, on the disk: losing the latest
    // one to a power cut is no reason to wait for the disk with every sale. The service writes
    // it once the inbox has no job ready.
    link.Settings().SaveNote(
        QStringLiteral("Son Fiş No"), texts.Fit(result.FaturaNo, JobFileKeys::FaturaNo), QStringLiteral("Genel"));
    texts.LogCuts(port, QFileInfo(job.Path()).fileName());
    WriteLog(port, QStringLiteral("----- Satış Tmamlandı :) ------"));
    return false;
}

} // namespace orvento
