/*
 * Turns a job file about to be filed into the journal's outcome and the log's summary line.
 * SaleAmountOf and FiledOutcome read the amount, the result number and the [Hata] reason from the
 * job file. OursUnsent supplies the reasons for jobs that go into red without being sent.
 * JobSummaryLine and UnansweredSummaryLine share Head, so both log lines start with the same file,
 * type and amount prefix.
 */
#include "inbox/JobOutcome.h"

#include "jobs/JobFile.h"
#include "jobs/JobFileKeys.h"
#include "operations/FormatAmount.h"
#include "platform/Error.h"
#include "platform/RegionalSettings.h"

#include <cmath>
#include <limits>

namespace orvento {

namespace {

// Builds "file · type", adding " · amount TL" only when an amount was read; the amount is grouped
// with two decimals in the regional format.
QString Head(
    const QString& fileName, const QString& type, std::optional<double> amount, const RegionalSettings& regional)
{
    QString line = fileName + QStringLiteral(" · ") + type;
    if (amount)
        line += QStringLiteral(" · ") + FormatGroupedTwoDecimals(*amount, regional) + QStringLiteral(" TL");
    return line;
}

Journal::Outcome OursUnsent(const char* code, const QString& message)
{
    // Positional aggregate: no amount, empty result, source "Orvento", then the code and message;
    // the order follows Journal::Outcome's fields.
    return { std::nullopt, {}, QStringLiteral("Orvento"), QString::fromLatin1(code), message };
}

} // namespace

std::optional<double> SaleAmountOf(const JobFile& job, const QString& type, const RegionalSettings& regional)
{
    if (type != JobFileKeys::SaleTip)
        return std::nullopt;
    try {
        // The NaN default lets a missing or unreadable AltToplam be told apart from a written 0.
        const double amount = job.ReadFloat(JobFileKeys::Fis, JobFileKeys::AltToplam,
            std::numeric_limits<double>::quiet_NaN(), regional.DecimalSeparator);
        if (!std::isnan(amount))
            return amount;
    } catch (const Error&) {
        // beyond a double's range: shown as not read
    }
    return std::nullopt;
}

Journal::Outcome FiledOutcome(const JobFile& job, const QString& type, const RegionalSettings& regional)
{
    Journal::Outcome outcome;
    outcome.Amount = SaleAmountOf(job, type, regional);
    outcome.Result = job.ReadString(JobFileKeys::Sonuc, JobFileKeys::FaturaNo);
    // ZNo is read only when FaturaNo is empty, so one Result field serves both sales and Z
    // reports.
    if (outcome.Result.isEmpty())
        outcome.Result = job.ReadString(JobFileKeys::Sonuc, JobFileKeys::ZNo);
    outcome.ErrorSource = job.ReadString(JobFileKeys::Hata, JobFileKeys::Kaynak);
    outcome.ErrorCode = job.ReadString(JobFileKeys::Hata, JobFileKeys::Kod);
    outcome.ErrorMessage = job.ReadString(JobFileKeys::Hata, JobFileKeys::Mesaj);
    return outcome;
}

Journal::Outcome UnknownTypeOutcome()
{
    return OursUnsent("TIP", QStringLiteral("Bilinmeyen iş tipi; gönderilmedi"));
}

Journal::Outcome AlreadyConfirmedOutcome()
{
    return OursUnsent("ONAY", QStringLiteral("Daha önce onaylanmış (Onay dolu); gönderilmedi"));
}

QString JobSummaryLine(const QString& fileName, const QString& type, const QString& folder,
    const Journal::Outcome& outcome, const RegionalSettings& regional)
{
    QString line = Head(fileName, type, outcome.Amount, regional) + QStringLiteral(" → ") + folder;
    // An onay line never shows an error, even when the file still carries [Hata].
    if (folder == u"onay") {
        if (!outcome.Result.isEmpty())
            line += (type == JobFileKeys::ZReportTip ? QStringLiteral(", Z no ") : QStringLiteral(", fatura "))
                + outcome.Result;
        return line;
    }
    // Code E12 with message "Kart okunamadı" gives ", HATA E12 Kart okunamadı"; with neither,
    // nothing is added.
    if (!outcome.ErrorCode.isEmpty() || !outcome.ErrorMessage.isEmpty()) {
        line += QStringLiteral(", HATA ") + outcome.ErrorCode;
        if (!outcome.ErrorMessage.isEmpty())
            line += u' ' + outcome.ErrorMessage;
    }
    return line;
}

QString UnansweredSummaryLine(
    const QString& fileName, const QString& type, std::optional<double> amount, const RegionalSettings& regional)
{
    return Head(fileName, type, amount, regional) + QStringLiteral(" → cevap alınamadı");
}

} // namespace orvento
