#pragma once

#include <QString>

namespace orvento {

class DeviceLink;
class JobFile;

// What the device answered to a sale, applied: the outcome logged, the sale's and its invoice
// document's identifiers written into the job file (section Sonuc, Onay 1) and the invoice number
// into Ayar.ini, or Onay 0 when the sale failed. Returns the device's has-error flag, so a sale
// that completed without an invoice number returns false with Onay 0.
// Throws Error, before anything is written or logged, when the reply is not one JSON object or
// its Data or FinancialDocuments are of the wrong kind; and when a file cannot be written.
bool ApplySaleReply(DeviceLink& link, JobFile& job, const QString& replyText);

} // namespace orvento
