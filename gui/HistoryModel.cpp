/*
 * Shows a day's HistoryJob list as a six-column, read-only table, filtered by a search text.
 * SetJobs and SetSearch both reset the model and rebuild m_shown, a list of indices into m_jobs.
 * Every row number goes through that list: JobAt, RowOf, Shown and data all read it, so they agree
 * on what a row is. Amounts are formatted with the regional settings kept from the last SetJobs,
 * and the amount search uses the same settings.
 */
#include "gui/HistoryModel.h"

#include "jobs/JobFileKeys.h"
#include "operations/FormatAmount.h"

#include <QBrush>
#include <QColor>

namespace orvento {

HistoryModel::HistoryModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void HistoryModel::SetJobs(std::vector<HistoryJob> jobs, const RegionalSettings& regional)
{
    // The reset brackets both the new data and Filter, so attached views drop their cached rows
    // and rowCount already reflects the new m_shown when endResetModel runs.
    beginResetModel();
    m_jobs = std::move(jobs);
    m_regional = regional;
    Filter();
    endResetModel();
}

void HistoryModel::SetSearch(const QString& text)
{
    beginResetModel();
    // Trimmed so " kart " finds the same jobs as "kart"; text that is only spaces becomes empty
    // and shows every job.
    m_search = text.trimmed();
    Filter();
    endResetModel();
}

void HistoryModel::Filter()
{
    m_shown.clear();
    for (int i = 0; i < static_cast<int>(m_jobs.size()); ++i) {
        const HistoryJob& job = m_jobs[static_cast<size_t>(i)];
        // Support looks a job up by what the caller reads out: its file, its invoice, or the
        // error it ended with ("kart" finds "Kart okunamadı").
        bool match = m_search.isEmpty();
        for (const QString* text :
            { &job.FileName, &job.Filed.Result, &job.Settlement, &job.Filed.ErrorCode, &job.Filed.ErrorMessage })
            match = match || text->contains(m_search, Qt::CaseInsensitive);
        // The amount is tried only when no text matched and the job has one. For example, with "."
        // as the separator, "1.234,50" does not contain "1234", but with the separators removed it
        // reads "1234,50", which does.
        if (!match && job.Filed.Amount) {
            // "1.234,50" as shown, or "1234,50" as typed without grouping.
            const QString amount = AmountText(job);
            match
                = amount.contains(m_search) || QString(amount).remove(m_regional.ThousandSeparator).contains(m_search);
        }
        // m_shown keeps the journal order of m_jobs.
        if (match)
            m_shown.push_back(i);
    }
}

const HistoryJob* HistoryModel::JobAt(int row) const
{
    // Rows outside the filtered range give null, including -1 from an invalid index; data and the
    // window rely on this.
    if (row < 0 || row >= static_cast<int>(m_shown.size()))
        return nullptr;
    return &m_jobs[static_cast<size_t>(m_shown[static_cast<size_t>(row)])];
}

int HistoryModel::RowOf(qint64 jobId) const
{
    // A linear scan of the shown rows only, so a job hidden by the search gives -1 even though it
    // is in m_jobs.
    for (int row = 0; row < static_cast<int>(m_shown.size()); ++row)
        if (JobAt(row)->JobId == jobId)
            return row;
    return -1;
}

std::vector<HistoryJob> HistoryModel::Shown() const
{
    // Copies of the shown jobs in table order; the window's CSV export writes these.
    std::vector<HistoryJob> shown;
    for (int index : m_shown)
        shown.push_back(m_jobs[static_cast<size_t>(index)]);
    return shown;
}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString HistoryModel::AmountText(const HistoryJob& job) const
{
    // An empty text leaves the cell blank, and Filter skips the amount test for such jobs.
    return job.Filed.Amount ? FormatGroupedTwoDecimals(*job.Filed.Amount, m_regional) : QString();
}

QString HistoryModel::DetailText(const HistoryJob& job)
{
    // An error wins over any number; simplified drops the doubled space when one part is empty,
    // e.g. code "E12" with no message gives "HATA E12".
    if (!job.Filed.ErrorCode.isEmpty() || !job.Filed.ErrorMessage.isEmpty())
        return QStringLiteral("HATA %1 %2").arg(job.Filed.ErrorCode, job.Filed.ErrorMessage).simplified();
    // Filed.Result is used first, and Settlement only when it is empty; ZReportTip jobs are
    // labelled "Z no " and every other type "fatura ".
    const QString number = job.Filed.Result.isEmpty() ? job.Settlement : job.Filed.Result;
    if (!number.isEmpty())
        return (job.Type == JobFileKeys::ZReportTip ? QStringLiteral("Z no ") : QStringLiteral("fatura ")) + number;
    if (job.Result == HistoryJob::Outcome::Unknown)
        return QStringLiteral("cevap alınamadı; sonucu cihazdan okuyun");
    return {};
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    const HistoryJob* job = JobAt(index.row());
    if (!job)
        return {};
    const bool standsOut = job->Result == HistoryJob::Outcome::Refused || job->Result == HistoryJob::Outcome::Unknown;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Time:
            // The regional time separator is quoted as a literal in the format, so ':' gives
            // "HH':'mm':'ss" and a time such as "14:05:09".
            return job->Time.toString(QStringLiteral("HH'%1'mm'%1'ss").arg(m_regional.TimeSeparator));
        case FileName:
            return job->FileName;
        case Type:
            return job->Type;
        case Amount:
            return AmountText(*job);
        case Result:
            return OutcomeWord(job->Result);
        case Detail:
            return DetailText(*job);
        default:
            return {};
        }
    case Qt::TextAlignmentRole:
        return index.column() == Amount ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::BackgroundRole:
        // Refused and unknown outcomes stand out from a long day of completed sales.
        if (!standsOut)
            return {};
        // Unknown outcomes get an amber background, refused ones pink.
        return QBrush(job->Result == HistoryJob::Outcome::Unknown ? QColor(255, 224, 160) : QColor(255, 200, 200));
    case Qt::ForegroundRole:
        // Black text is forced only on these coloured rows, so it keeps contrast on the light
        // backgrounds whatever text colour the palette uses.
        return standsOut ? QVariant(QBrush(Qt::black)) : QVariant();
    default:
        return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles use the base class behaviour.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Indexed by the Column enum, so the captions must stay in the same order as its members.
    static const char* const captions[] = { "Saat", "Dosya", "Tip", "Tutar (TL)", "Sonuç", "Fatura / Hata" };
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(captions[section]) : QVariant();
}

} // namespace orvento
