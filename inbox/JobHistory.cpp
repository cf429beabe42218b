#include "inbox/JobHistory.h"

#include "device/DeviceReply.h"
#include "device/ReplyText.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include <cstring>

namespace orvento {

namespace {

// A job closed by a journal that kept no folder (the first version): its answer tells.
HistoryJob::Outcome LegacyOutcome(const Journal::Entry& entry)
{
    if (!entry.Answer)
        return HistoryJob::Outcome::Waiting;
    try {
        const DeviceReply reply
            = DeviceReply::Parse(DecodeReplyText(entry.Answer->Body, entry.Answer->ContentType.toStdString()));
        return ReplyHasError(reply.Root(), RegionalSettings::Turkish()) ? HistoryJob::Outcome::Refused
                                                                        : HistoryJob::Outcome::Done;
    } catch (const Error&) {
        return HistoryJob::Outcome::Refused;
    }
}

HistoryJob::Outcome OutcomeOf(const Journal::Entry& last)
{
    using Outcome = HistoryJob::Outcome;
    using Reason = Journal::CloseReason;
    switch (last.Current) {
    case Journal::State::Sending:
        return Outcome::Unknown;
    case Journal::State::Answered:
    case Journal::State::WritingBack:
        return Outcome::Waiting;
    case Journal::State::Closed:
        break;
    }
    if (!last.Folder.isEmpty())
        return last.Folder == u"onay" ? Outcome::Done : Outcome::Refused;
    if (last.Reason == Reason::WrittenBack)
        return LegacyOutcome(last);
    if (last.Reason == Reason::CountedNotDone)
        return Outcome::Refused;
    if (last.Reason == Reason::CompletedOnDevice)
        return Outcome::Done;
    // Nothing reached the device, or it failed: the job is still in the inbox.
    return Outcome::Waiting;
}

// A text cell as a spreadsheet takes it without running it: a leading "=", "+", "-", "@", tab or
// carriage return would start a formula (device texts, file names and invoice numbers come from
// outside), so such a cell gets an apostrophe first, which the spreadsheet shows as text; control
// characters other than tab become blanks, so a cell holds no line break and the file stays one
// row per job.
QString CsvText(QString text)
{
    if (!text.isEmpty()) {
        const QChar first = text.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r')
            text.prepend(u'\'');
    }
    for (QChar& c : text)
        if (c != u'\t' && (c.unicode() < 0x20 || c.unicode() == 0x7F))
            c = u' ';
    if (text.contains(u';') || text.contains(u'"')) {
        text.replace(u'"', QStringLiteral("\"\""));
        return u'"' + text + u'"';
    }
    return text;
}

} // namespace

QString OutcomeWord(HistoryJob::Outcome outcome)
{
    switch (outcome) {
    case HistoryJob::Outcome::Done:
        return QStringLiteral("tamam");
    case HistoryJob::Outcome::Refused:
        return QStringLiteral("red");
    case HistoryJob::Outcome::Unknown:
        return QStringLiteral("belirsiz");
    case HistoryJob::Outcome::Waiting:
        break;
    }
    return QStringLiteral("bekliyor");
}

JobHistory::JobHistory(QString journalPath)
    : m_path(std::move(journalPath))
{
}

JobHistory::~JobHistory()
{
    sqlite3_close(m_db);
}

Error JobHistory::Failure() const
{
    return Error(QStringLiteral("İş kaydı okunamadı: %1: %2")
                     .arg(QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath()),
                         m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory")));
}

// Throws Error, leaving m_db for the caller to close.
void JobHistory::OpenCopy(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("İş kaydı okunamadı: %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        throw Failure();
    const auto size = static_cast<sqlite3_uint64>(bytes.size());
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(size ? size : 1));
    if (!copy)
        throw Failure();
    std::memcpy(copy, bytes.constData(), size);
    // The header says the file is written through a -wal file (bytes 18 and 19 are 2); a copy in
    // memory has none, and is read as a journal without one.
    if (size >= 20 && copy[18] == 2 && copy[19] == 2)
        copy[18] = copy[19] = 1;
    if (sqlite3_deserialize(m_db, "main", copy, static_cast<sqlite3_int64>(size), static_cast<sqlite3_int64>(size),
            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY)
        != SQLITE_OK)
        throw Failure();
}

bool JobHistory::Open()
{
    // A copy shows the journal as it was when read: each read takes a new one.
    if (m_db && !m_copy)
        return true;
    sqlite3_close(m_db);
    m_db = nullptr;
    m_copy = false;
    // Never made here: the service makes it with its first job.
    if (!QFileInfo(m_path).isFile())
        return false;
    const QString absolute = QFileInfo(m_path).absoluteFilePath();
    // Opening the file itself, even read-only, makes SQLite create its -wal and -shm files beside a
    // journal that has none (the program is stopped): a copy of its bytes is read in memory instead,
    // so that looking back writes nothing. A journal in use has them already, and its latest records
    // are in the -wal file: that one is opened read-only.
    if (!QFileInfo::exists(absolute + QStringLiteral("-wal"))) {
        try {
            OpenCopy(absolute);
        } catch (const Error&) {
            sqlite3_close(m_db);
            m_db = nullptr;
            throw;
        }
        m_copy = true;
    } else if (sqlite3_open_v2(absolute.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        const Error error = Failure();
        sqlite3_close(m_db);
        m_db = nullptr;
        throw error;
    }
    // The service commits while the window reads: a read waits for a commit in progress.
    sqlite3_busy_timeout(m_db, Journal::LockWaitMs);
    sqlite3_stmt* version = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &version, nullptr) != SQLITE_OK
        || sqlite3_step(version) != SQLITE_ROW) {
        sqlite3_finalize(version);
        throw Failure();
    }
    m_version = sqlite3_column_int(version, 0);
    sqlite3_finalize(version);
    return true;
}

std::vector<Journal::Entry> JobHistory::Select(const char* where, qint64 first, qint64 second, bool bodies)
{
    std::vector<Journal::Entry> entries;
    if (!Open())
        return entries;
    QByteArray sql = Journal::SelectColumns(m_version);
    if (!bodies) // a day's table needs neither request nor answer: they are read for one job at a time
        sql.replace("Body, SentAt", "X'', SentAt").replace("ContentType, Reply,", "ContentType, X'',");
    sql += QByteArray(" ") + where + " ORDER BY Id";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw Failure();
    sqlite3_bind_int64(statement, 1, first);
    if (sqlite3_bind_parameter_count(statement) > 1)
        sqlite3_bind_int64(statement, 2, second);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        entries.push_back(Journal::ReadRow(statement));
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        throw Failure();
    return entries;
}

std::vector<HistoryJob> JobHistory::Jobs(const QDate& first, const QDate& last)
{
    const qint64 from = first.startOfDay().toMSecsSinceEpoch();
    const qint64 to = last.addDays(1).startOfDay().toMSecsSinceEpoch();
    std::vector<HistoryJob> jobs;
    QHash<qint64, size_t> byId;
    for (const Journal::Entry& entry : Select("WHERE SentAt >= ?1 AND SentAt < ?2", from, to, false)) {
        auto known = byId.constFind(entry.JobId);
        if (known == byId.constEnd()) {
            known = byId.insert(entry.JobId, jobs.size());
            HistoryJob job;
            job.JobId = entry.JobId;
            job.Time = entry.SentAt.toLocalTime();
            job.FileName = entry.Job.FileName;
            job.Type = entry.Type;
            jobs.push_back(job);
        }
        HistoryJob& job = jobs[*known];
        if (!entry.Endpoint.isEmpty())
            ++job.Attempts;
        const std::optional<double> amount = entry.Filed.Amount ? entry.Filed.Amount : job.Filed.Amount;
        job.Filed = entry.Filed;
        job.Filed.Amount = amount;
        if (!entry.Warnings.isEmpty())
            job.Warnings = entry.Warnings;
        job.Folder = entry.Folder;
        job.Settlement = entry.Settlement;
        job.Result = OutcomeOf(entry);
    }
    return jobs;
}

std::vector<Journal::Entry> JobHistory::Attempts(qint64 jobId)
{
    if (!Open())
        return {};
    return Select(m_version >= 2 ? "WHERE Id = ?1 OR JobId = ?1" : "WHERE Id = ?1", jobId, 0, true);
}

QByteArray HistoryCsv(const std::vector<HistoryJob>& jobs, const RegionalSettings& regional)
{
    QString text = QStringLiteral("Tarih;Saat;Dosya;Tip;Tutar;Sonuç;Klasör;Fatura/Z No;Hata Kaynağı;Hata Kodu;"
                                  "Hata Mesajı;Deneme;Uyarılar\r\n");
    for (const HistoryJob& job : jobs) {
        // The amount and the count are numbers, written as they are: a refund stays a negative number.
        QString amount;
        if (job.Filed.Amount) {
            amount = QString::number(*job.Filed.Amount, 'f', 2);
            amount.replace(u'.', regional.DecimalSeparator);
        }
        const QString result = job.Filed.Result.isEmpty() ? job.Settlement : job.Filed.Result;
        const QStringList texts { job.Time.toString(QStringLiteral("dd.MM.yyyy")),
            job.Time.toString(QStringLiteral("HH'%1'mm'%1'ss").arg(regional.TimeSeparator)), job.FileName, job.Type };
        const QStringList moreTexts { OutcomeWord(job.Result), job.Folder, result, job.Filed.ErrorSource,
            job.Filed.ErrorCode, job.Filed.ErrorMessage };
        QStringList fields;
        for (const QString& field : texts)
            fields.append(CsvText(field));
        fields.append(amount);
        for (const QString& field : moreTexts)
            fields.append(CsvText(field));
        fields.append(QString::number(job.Attempts));
        fields.append(CsvText(job.Warnings.join(QStringLiteral(" | "))));
        text += fields.join(u';') + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace orvento
