/*
 * Checks a sale job before it is sent. CheckRepeatedItems refuses a job whose repeated item
 * section differs from the first section of that name. SaleWarnings makes one pass over the item
 * sections, then looks at the Fis totals and payments, and collects warning texts about what will
 * be sent even though the back office may not have meant it. WarningLogLine adds the log prefix to
 * one warning. Here an amount whose read throws Error counts as 0, because CheckSale refuses such
 * a job before anything is sent.
 */
#include "operations/SaleWarnings.h"

#include "jobs/JobFile.h"
#include "jobs/JobFileKeys.h"
#include "operations/FormatAmount.h"
#include "operations/UnitCode.h"
#include "platform/Error.h"
#include "platform/TextRules.h"
#include "platform/WholeNumber.h"

#include <QHash>

#include <cmath>

namespace orvento {

namespace {

// Item warnings past this many are only counted: 25 item warnings give 20 lines plus "Kalem
// bölümlerinde 5 uyarı daha".
constexpr qsizetype MaxItemWarnings = 20;

bool IsItem(const JobFile& job, qsizetype section)
{
    // With fallback 0, a name such as "0", "-3" or "abc" is not an item.
    return ParseWholeNumber(job.SectionName(section), 0) > 0;
}

// Two stored lines say the same when their keys match as the file matches keys (a to z in either
// case) and their values are equal; a line without "=" only equals itself.
bool SameLine(QStringView a, QStringView b)
{
    const qsizetype ea = a.indexOf(u'=');
    const qsizetype eb = b.indexOf(u'=');
    if (ea < 0 || eb < 0)
        return a == b;
    // "Miktar=2" equals "miktar=2", but "Miktar=2" does not equal "Miktar=2.0", because values are
    // compared as text.
    return SameAsciiName(a.left(ea), b.left(eb)) && a.mid(ea + 1) == b.mid(eb + 1);
}

bool SameLines(const QStringList& a, const QStringList& b)
{
    // Lines are compared position by position, so the same lines in another order count as
    // different contents.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!SameLine(a[i], b[i]))
            return false;
    return true;
}

// The way a warning names a key: "[1] Birim=kilo".
QString KeyValue(QStringView section, const QString& key, QStringView value)
{
    return u'[' + section.toString() + QStringLiteral("] ") + key + u'=' + value.toString();
}

// Totals that differ by more than a cent are worth a word; less is how amounts of several decimals
// add up.
bool DifferByMoreThanACent(long double a, long double b)
{
    // The extra 1e-9 keeps a difference of exactly one cent, such as 10.00 against 10.01, from
    // warning when its double comes out a hair above 0.01.
    return std::fabs(static_cast<double>(a - b)) > 0.01 + 1e-9;
}

} // namespace

std::optional<JobRefusal> CheckRepeatedItems(const JobFile& job)
{
    for (qsizetype section = 0; section < job.SectionCount(); ++section) {
        // Each later section of a repeated name is compared with the first of that name, and the
        // first one that differs refuses the job.
        if (job.IsFirstOfName(section) || !IsItem(job, section))
            continue;
        if (!SameLines(job.Lines(section), job.Lines(job.FirstOfName(section))))
            return JobRefusal { QStringLiteral("KALEM"),
                QStringLiteral("Kalem bölümü [%1] birden çok kez var ve içerikleri farklı; iş gönderilmedi")
                    .arg(job.SectionName(section)) };
    }
    return std::nullopt;
}

QStringList SaleWarnings(const JobFile& job, const QString& baseFolder, const RegionalSettings& regional)
{
    QStringList warnings;
    const QChar decimal = regional.DecimalSeparator;
    // Totals and payments read this way never throw, so the warnings can still be built for a job
    // with an unreadable amount.
    const auto number = [&](const QString& section, const QString& key) {
        try {
            return job.ReadFloat(section, key, 0, decimal);
        } catch (const Error&) {
            return 0.0;
        }
    };

    // birim.ini is read once for each unit the job names, as the body does.
    QHash<QString, UnitLookup> units;
    // A job of many items all missing the same key would otherwise fill the log: the first ones are
    // named, the rest counted in one line.
    qsizetype itemWarnings = 0;
    // The text is passed as a callable, so warnings past the cap are counted without ever being
    // formatted.
    const auto itemWarning = [&](const auto& text) {
        if (++itemWarnings <= MaxItemWarnings)
            warnings.append(text());
    };
    long double itemsTotal = 0;
    for (qsizetype section = 0; section < job.SectionCount(); ++section) {
        if (!IsItem(job, section))
            continue;
        const QStringView name = job.SectionName(section);
        double quantity = 0;
        double price = 0;
        try {
            quantity = job.ReadFloat(section, JobFileKeys::Miktar, 0, decimal);
            price = job.ReadFloat(section, JobFileKeys::Fiyat, 0, decimal);
        } catch (const Error&) {
            // beyond a double's range: CheckSale refuses the job before it is sent
        }
        // Every item section is sent, a repeated one too; its values are the first one's.
        itemsTotal += static_cast<long double>(quantity) * static_cast<long double>(price);
        // A repeated section still adds to itemsTotal, as the body sends it too, but it skips the
        // item checks so the first section's warnings are not repeated.
        if (!job.IsFirstOfName(section)) {
            itemWarning([&] {
                return QStringLiteral("Kalem bölümü [%1] birden çok kez var (içerikleri aynı); her biri ayrı kalem "
                                      "olarak gönderildi")
                    .arg(name);
            });
            continue;
        }
        const std::optional<QStringView> department = job.Value(section, JobFileKeys::KisimNo);
        if (!department)
            itemWarning([&] { return QStringLiteral("[%1] KisimNo yok; KDV0 gönderildi").arg(name); });
        else if (ParseWholeNumber(*department, 0) != ParseWholeNumber(*department, 1))
            itemWarning([&] {
                return KeyValue(name, JobFileKeys::KisimNo, *department) + QStringLiteral(" okunamadı; KDV0 gönderildi");
            });

        const QString unit = job.Value(section, JobFileKeys::Birim).value_or(QStringView()).toString();
        auto lookup = units.constFind(unit);
        if (lookup == units.constEnd())
            lookup = units.insert(unit, FindUnitCode(baseFolder, unit));
        // The warning names both keys tried and the code that was sent.
        if (lookup->Matched == UnitLookup::Match::Turkish)
            itemWarning([&] {
                return KeyValue(name, JobFileKeys::Birim, unit)
                    + QStringLiteral(": birim.ini'de %1 yok, Türkçe büyük harfle %2 bulundu; %3 gönderildi")
                          .arg(lookup->UsualKey, lookup->TurkishKey, lookup->Code);
            });
        else if (lookup->Matched == UnitLookup::Match::None && !lookup->UsualKey.isEmpty())
            itemWarning([&] {
                const QString keys = lookup->TurkishKey.isEmpty()
                    ? lookup->UsualKey
                    : lookup->UsualKey + QStringLiteral(" ve ") + lookup->TurkishKey;
                return KeyValue(name, JobFileKeys::Birim, unit)
                    + QStringLiteral(": birim.ini'de %1 yok; C62 (adet) gönderildi").arg(keys);
            });
    }

    if (itemWarnings > MaxItemWarnings)
        warnings.append(QStringLiteral("Kalem bölümlerinde %1 uyarı daha").arg(itemWarnings - MaxItemWarnings));

    const double subtotal = number(JobFileKeys::Fis, JobFileKeys::AltToplam);
    const double discount = number(JobFileKeys::Fis, JobFileKeys::IndirimTutari);
    const long double total = static_cast<long double>(subtotal) - static_cast<long double>(discount);
    // With AltToplam 100 and IndirimTutari -5, the warning shows TotalPrice 105, the raw text of
    // the key and the total that was sent.
    if (discount < 0)
        warnings.append(
            KeyValue(JobFileKeys::Fis, JobFileKeys::IndirimTutari, job.ReadString(JobFileKeys::Fis, JobFileKeys::IndirimTutari))
            + QStringLiteral(": eksi indirim toplamı artırır; TotalPrice %1 gönderildi").arg(FormatAmount(total)));

    long double paid = 0;
    for (const JobFileKeys::PaymentKey& keys : JobFileKeys::Payments) {
        const double amount = number(JobFileKeys::Fis, keys.Amount);
        // Zero amounts are skipped without a word, just as the body sends only payments above 0.
        // Negative amounts are left out of paid and named.
        if (amount > 0)
            paid += amount;
        else if (amount < 0)
            warnings.append(KeyValue(JobFileKeys::Fis, keys.Amount, job.ReadString(JobFileKeys::Fis, keys.Amount))
                + QStringLiteral(": eksi ödeme gönderilmedi"));
    }

    // itemsTotal is compared with the subtotal as written. Payments are compared with AltToplam
    // minus IndirimTutari, the TotalPrice the body sends.
    if (DifferByMoreThanACent(itemsTotal, subtotal))
        warnings.append(QStringLiteral("Kalemlerin toplamı %1, [Fis] AltToplam=%2 ile tutmuyor")
                            .arg(FormatAmount(itemsTotal), job.ReadString(JobFileKeys::Fis, JobFileKeys::AltToplam)));
    if (DifferByMoreThanACent(paid, total))
        warnings.append(QStringLiteral("Ödemelerin toplamı %1, AltToplam - IndirimTutari = %2 ile tutmuyor")
                            .arg(FormatAmount(paid), FormatAmount(total)));
    return warnings;
}

QString WarningLogLine(const QString& fileName, const QString& warning)
{
    return QStringLiteral("UYARI : ") + fileName + QStringLiteral(": ") + warning;
}

} // namespace orvento
