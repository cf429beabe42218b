#pragma once

#include "operations/JobRefusal.h"
#include "platform/RegionalSettings.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvento {

class DeviceLink;
class JobFile;

// The customer type as the sale sends it, unquoted: a whole number ("-" and digits) in plain
// decimal, so "007" is sent as 7. Nothing for any other text (empty, letters, a fraction, blanks
// inside), which would make the body invalid JSON.
std::optional<QString> SaleCustomerType(const QString& eSenaryo);

// One amount or quantity the sale's body is made from, as the job holds it.
struct SaleAmount {
    QString Section;
    QString Key;
    QString Text; // as written in the job
    std::optional<double> Value; // as read by the user's decimal separator; nothing when unreadable
};

// Every amount and quantity key of the sale that is present and not empty, in the order the body
// uses them: the Fis totals, each item's quantity and price, the payments. An item section whose
// name repeats is listed once: its first section is the one read. Throws Error "Floating point
// overflow" for a value beyond the range of a double.
QList<SaleAmount> SaleAmounts(const JobFile& job, QChar decimalSeparator);

// Why a sale job cannot be sent, checked before anything is sent: a customer type that is no whole
// number (Kod ESENARYO), an amount that cannot be read by the user's decimal separator (Kod
// TUTAR), which would otherwise be sent as 0, or an item section repeated with other contents (Kod
// KALEM, see CheckRepeatedItems). Empty or missing amounts read as 0 and are sent.
std::optional<JobRefusal> CheckSale(const JobFile& job, const RegionalSettings& regional);

// The CompleteSale body for a sale job: the transaction handle (counted in the request sequence)
// and the Sale object built from the Fis, Musteri and item sections. Nothing, and no sequence
// number used, when the job's customer type cannot be sent. Throws Error "Floating point
// overflow" for an amount beyond the range of a double.
std::optional<QString> BuildSaleBody(DeviceLink& link, const JobFile& job);

// The tray hint while the sale runs: the application title, "(Son İşlem : " and the subtotal
// with two decimals in the user's format. No closing parenthesis: the tray shows it like that.
QString SaleTrayHint(const JobFile& job, const RegionalSettings& regional);

} // namespace orvento
