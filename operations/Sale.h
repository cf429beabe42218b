#pragma once

namespace orvento {

class DeviceLink;
class JobFile;

// The sale behind a job file of type SATIŞ: the CompleteSale request built from the job, sent,
// and the device's answer written back into the job file. The caller has paired the device.
// Returns the device's has-error flag (the poller files the job by it): true when the device's
// HasError converts to true, and for a job CheckSale refuses (a customer type that cannot be sent,
// an amount that cannot be read, an item section repeated with other contents), which gets Onay 0
// and its reason in [Hata] with nothing sent. A sale sent is preceded by its warnings in the log
// ("UYARI : <file>: ..."). A sale completed without an invoice number returns false, with Onay 0.
// Throws Error, leaving the job file as it was, when the device cannot be reached, answers 500 or
// above, or its reply is not a JSON object or has a Data or FinancialDocuments of the wrong kind.
bool SendSale(DeviceLink& link, JobFile& job);

} // namespace orvento
