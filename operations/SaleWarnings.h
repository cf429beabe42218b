#pragma once

#include "operations/JobRefusal.h"
#include "platform/RegionalSettings.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orvento {

class JobFile;

// An item section whose name repeats with other keys or values: which of the two the back office
// meant cannot be told, and sending the first twice would sell the wrong goods (Kod KALEM). Item
// sections match by name as every read by name does (blanks trimmed, a to z in either case; "1" and
// "01" are two names).
std::optional<JobRefusal> CheckRepeatedItems(const JobFile& job);

// What the sale's body will carry that the back office may not have meant, one text per warning,
// each naming the key and its value: a repeated item section sent twice, a unit birim.ini does not
// know (sent as C62) or knows only in Turkish capitals, a missing KisimNo (sent as KDV0), a negative
// payment (left out), a negative discount (raises the total), and items or payments that do not add
// up to the totals within a cent. Item sections give at most 20 warnings, the rest counted in one
// more ("Kalem bölümlerinde N uyarı daha"). `baseFolder` holds birim.ini. Amounts that cannot be read are
// CheckSale's to refuse and are taken as 0 here.
QStringList SaleWarnings(const JobFile& job, const QString& baseFolder, const RegionalSettings& regional);

// The log line of one warning about the job file `fileName`: "UYARI : <file>: <warning>".
QString WarningLogLine(const QString& fileName, const QString& warning);

} // namespace orvento
