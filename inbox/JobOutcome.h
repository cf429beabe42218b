#pragma once

#include "inbox/Journal.h"

#include <QString>

namespace orvento {

class JobFile;
struct RegionalSettings;

// A sale's AltToplam as the back office wrote it; none for another Tip or an amount that cannot be read.
std::optional<double> SaleAmountOf(const JobFile& job, const QString& type, const RegionalSettings& regional);

// What the back office finds in the job file about to be filed: the amount, the invoice number
// ([Sonuc] FaturaNo) or Z number ([Sonuc] ZNo), and the [Hata] reason.
Journal::Outcome FiledOutcome(const JobFile& job, const QString& type, const RegionalSettings& regional);

// The reasons of jobs filed into red unsent that the answer does not carry (the file is filed as it came).
Journal::Outcome UnknownTypeOutcome();
Journal::Outcome AlreadyConfirmedOutcome();

// The log's line after each job, naming the file:
// "satis5.ini · SATIŞ · 1.234,50 TL → onay, fatura A-123" / "→ red, HATA E12 Kart okunamadı".
QString JobSummaryLine(const QString& fileName, const QString& type, const QString& folder,
    const Journal::Outcome& outcome, const RegionalSettings& regional);
// "satis5.ini · SATIŞ · 1.234,50 TL → cevap alınamadı"
QString UnansweredSummaryLine(
    const QString& fileName, const QString& type, std::optional<double> amount, const RegionalSettings& regional);

} // namespace orvento
