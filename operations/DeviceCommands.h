#pragma once

#include "device/EndpointTemplates.h"

#include <QString>
#include <QStringView>

namespace orvento {

class DeviceLink;
class JobFile;
class JsonValue;

// One operation that asks the payment recorder to do one thing and reports whether it accepted.
// They all take the same road and differ only in these texts; the body is the transaction handle
// followed by Tail, then (for a command that carries one) the invoice number as a JSON string body
// and TailAfterInvoiceNo.
struct DeviceCommand {
    Endpoint Target;
    // The handle ends with "," because the tail adds members to the root object.
    bool HandleComma;
    QStringView Tail;
    // Not empty only for a command that carries an invoice number.
    QStringView TailAfterInvoiceNo;
    // Logged when the device reports no error.
    QStringView SuccessLine;
    // What a reply without error does before its success line (the payment types are written);
    // most commands only log. May throw like any other step.
    void (*OnSuccess)(DeviceLink& link, const JsonValue& reply) = nullptr;
    // What a reply without error adds to the job file besides Onay 1 (a Z report's number).
    void (*WriteResult)(JobFile& job, const JsonValue& reply) = nullptr;
};

// The commands as the operations send them (the payment types' one is in PaymentTypes.h).
extern const DeviceCommand CancelSaleCommand;
extern const DeviceCommand XReportCommand;
extern const DeviceCommand ZReportCommand;
extern const DeviceCommand BatchEodCommand;
extern const DeviceCommand RebootCommand;

// The command's request body. Counts the request in link.SequenceCounter.
QString BuildCommandBody(DeviceLink& link, const DeviceCommand& command, const QString& invoiceNo = {});

// Reads the device's reply to the command: the has-error flag is true only when HasError converts
// to true. Logs the device's error lines or does the command's success step and logs its line;
// with a job file, writes Onay 0 and the device's reason in [Hata] (error), or Onay 1 and the
// command's result (no error), back into it. Throws Error for a reply that is not a
// JSON object (before anything is written) and for failures of the success step or the write-back.
bool ApplyCommandReply(DeviceLink& link, const DeviceCommand& command, const QString& replyText, JobFile* job);

// The whole road: pairs first while unpaired (whatever pairing says, the command goes on), builds
// the body, posts it and applies the reply. Returns the has-error flag; transport failures throw.
bool RunDeviceCommand(DeviceLink& link, const DeviceCommand& command, JobFile* job, const QString& invoiceNo = {});

// The five commands; a null job means the operator started it from the window. Each returns the
// has-error flag. The invoice number is sent exactly as given, surrounding blanks and all.
bool SendCancelSale(DeviceLink& link, JobFile* job, const QString& invoiceNo);
bool SendXReport(DeviceLink& link, JobFile* job);
bool SendZReport(DeviceLink& link, JobFile* job);
bool SendBatchEod(DeviceLink& link, JobFile* job);
bool SendReboot(DeviceLink& link, JobFile* job);

} // namespace orvento
