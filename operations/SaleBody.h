#pragma once

#include "platform/RegionalSettings.h"

#include <QString>

#include <optional>

namespace orvento {

class DeviceLink;
class JobFile;

// The customer type as the sale sends it, unquoted: a whole number ("-" and digits) in plain
// decimal, so "007" is sent as 7. Nothing for any other text (empty, letters, a fraction, blanks
// inside), which would make the body invalid JSON.
std::optional<QString> SaleCustomerType(const QString& eSenaryo);

// The CompleteSale body for a sale job: the transaction handle (counted in the request sequence)
// and the Sale object built from the Fis, Musteri and item sections. Nothing, and no sequence
// number used, when the job's customer type cannot be sent. Throws Error "Floating point
// overflow" for an amount beyond the range of a double.
std::optional<QString> BuildSaleBody(DeviceLink& link, const JobFile& job);

// The tray hint while the sale runs: the application title, "(Son İşlem : " and the subtotal
// with two decimals in the user's format. No closing parenthesis: the tray shows it like that.
QString SaleTrayHint(const JobFile& job, const RegionalSettings& regional);

} // namespace orvento
