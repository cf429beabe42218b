#pragma once

#include "inbox/JobHistory.h"
#include "platform/RegionalSettings.h"

#include <QAbstractTableModel>

#include <vector>

namespace orvento {

// One day's jobs from the journal as a table: time, file name, type, amount, outcome, and the
// invoice or Z number or the error. The search text keeps the jobs whose file name, invoice
// number or amount contains it.
class HistoryModel final : public QAbstractTableModel {
public:
    enum Column { Time, FileName, Type, Amount, Result, Detail, ColumnCount };

    explicit HistoryModel(QObject* parent = nullptr);

    // Replaces the jobs shown; the search stays.
    void SetJobs(std::vector<HistoryJob> jobs, const RegionalSettings& regional);
    void SetSearch(const QString& text);
    // The job shown in `row`, or null.
    const HistoryJob* JobAt(int row) const;
    // The row that shows this job, or -1.
    int RowOf(qint64 jobId) const;
    // The jobs the table shows, in order.
    std::vector<HistoryJob> Shown() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // "1.234,50" or empty; "fatura A-1", "Z no 12", "HATA E12 Kart okunamadı".
    QString AmountText(const HistoryJob& job) const;
    static QString DetailText(const HistoryJob& job);

private:
    void Filter();

    std::vector<HistoryJob> m_jobs;
    std::vector<int> m_shown; // indices into m_jobs
    QString m_search;
    RegionalSettings m_regional = RegionalSettings::Turkish();
};

} // namespace orvento
