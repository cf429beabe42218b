/*
 * Decides whether a job file written key by key is complete yet. Each key is read with a
 * line-break default, which no stored value can equal, so a key that is missing is told apart from
 * one that is empty. Which further keys are required depends on the job type that FindJobType
 * finds for Tip.
 */
#include "operations/JobCompleteness.h"

#include "jobs/JobFile.h"
#include "jobs/JobFileKeys.h"
#include "operations/JobType.h"
#include "platform/WholeNumber.h"

namespace orvento {
namespace {

// No value holds a line break: the key is missing when this comes back.
const QString Absent = QStringLiteral("\n");

bool Has(const JobFile& job, const QString& section, const QString& key)
{
    return job.ReadString(section, key, Absent) != Absent;
}

bool HasItem(const JobFile& job)
{
    // An item is any section whose name ParseWholeNumber reads as a number above 0 and that holds
    // both Miktar and Fiyat. Sections named, for example, "Fis" or "0" never count.
    for (qsizetype section = 0; section < job.SectionCount(); ++section) {
        if (ParseWholeNumber(job.SectionName(section), 0) > 0 && job.Value(section, JobFileKeys::Miktar)
            && job.Value(section, JobFileKeys::Fiyat))
            return true;
    }
    return false;
}

QString Named(const QString& section, const QString& key)
{
    return u'[' + section + QStringLiteral("] ") + key;
}

} // namespace

std::optional<QString> MissingFromJob(const JobFile& job)
{
    using namespace JobFileKeys;
    for (const QString& key : { IP, Port, SeriNo, Tip }) {
        if (!Has(job, YazarKasa, key))
            return Named(YazarKasa, key);
    }
    const JobType* type = FindJobType(job.ReadString(YazarKasa, Tip));
    // An unknown Tip asks for no further keys, so the file counts as complete.
    if (!type)
        return std::nullopt;
    if (type->What == JobType::Operation::CancelSale && !Has(job, YazarKasa, SatisNo))
        return Named(YazarKasa, SatisNo);
    // Only a sale needs more keys. Every other known type, the cancel included, is complete at
    // this point.
    if (type->What != JobType::Operation::Sale)
        return std::nullopt;
    if (!Has(job, Fis, AltToplam))
        return Named(Fis, AltToplam);
    if (!Has(job, Musteri, ESenaryo))
        return Named(Musteri, ESenaryo);
    if (!HasItem(job))
        return Named(QStringLiteral("1"), Miktar + QStringLiteral(", ") + Fiyat);
    return std::nullopt;
}

} // namespace orvento
