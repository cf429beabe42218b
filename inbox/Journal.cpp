#include "inbox/Journal.h"

#include "platform/Error.h"
#include "platform/FileSystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <utility>

namespace orvento {

namespace {

constexpr qint64 DayMs = 24LL * 60 * 60 * 1000;

constexpr std::array<std::pair<Journal::State, const char*>, 4> StateNames { {
    { Journal::State::Sending, "sending" },
    { Journal::State::Answered, "answered" },
    { Journal::State::WritingBack, "writing-back" },
    { Journal::State::Closed, "closed" },
} };

// Stored as words, so that support can read the database with any SQLite tool.
constexpr std::array<std::pair<Journal::CloseReason, const char*>, 8> ReasonNames { {
    { Journal::CloseReason::WrittenBack, "written-back" },
    { Journal::CloseReason::NothingSent, "nothing-sent" },
    { Journal::CloseReason::DeviceFailure, "device-failure" },
    { Journal::CloseReason::UnreadableReply, "unreadable-reply" },
    { Journal::CloseReason::Resent, "resent" },
    { Journal::CloseReason::CountedNotDone, "counted-not-done" },
    { Journal::CloseReason::CompletedOnDevice, "completed-on-device" },
    { Journal::CloseReason::NotSent, "not-sent" },
} };

template <typename Enum, size_t N>
const char* NameOf(const std::array<std::pair<Enum, const char*>, N>& names, Enum value)
{
    for (const auto& [v, name] : names)
        if (v == value)
            return name;
    return "";
}

template <typename Enum, size_t N>
std::optional<Enum> ValueOf(const std::array<std::pair<Enum, const char*>, N>& names, const QByteArray& name)
{
    for (const auto& [v, text] : names)
        if (name == text)
            return v;
    return std::nullopt;
}

// The first journal's table, as the program before version 1 made it.
constexpr char Schema[] = "CREATE TABLE IF NOT EXISTS Exchanges ("
                          " Id INTEGER PRIMARY KEY,"
                          " FileName TEXT NOT NULL,"
                          " Sha256 TEXT NOT NULL,"
                          " JobType TEXT NOT NULL,"
                          " Endpoint TEXT NOT NULL,"
                          " Body BLOB NOT NULL,"
                          " SentAt INTEGER NOT NULL," // milliseconds since the epoch, UTC
                          " State TEXT NOT NULL,"
                          " Status INTEGER,"
                          " ContentType BLOB,"
                          " Reply BLOB,"
                          " AnsweredAt INTEGER,"
                          " ClosedAt INTEGER,"
                          " CloseReason TEXT);"
                          "CREATE INDEX IF NOT EXISTS OpenByJob ON Exchanges(FileName, Sha256) WHERE State <> 'closed';"
                          // Every job prunes on its way: without this it would read the whole journal each time.
                          "CREATE INDEX IF NOT EXISTS ClosedByTime ON Exchanges(ClosedAt) WHERE State = 'closed';";

// Version 1: the write-back is a step of its own (the bytes written and their folder), and open
// entries no longer expire, so the index that found them by age goes.
constexpr char UpgradeTo1[] = "ALTER TABLE Exchanges ADD COLUMN WrittenSha256 TEXT;"
                              "ALTER TABLE Exchanges ADD COLUMN Folder TEXT;"
                              "ALTER TABLE Exchanges ADD COLUMN Settlement TEXT;"
                              "DROP INDEX IF EXISTS OpenBySentAt;"
                              "CREATE INDEX IF NOT EXISTS WriteBackByName ON Exchanges(FileName, WrittenSha256)"
                              " WHERE State = 'writing-back';"
                              "PRAGMA user_version = 1;";

// Version 2: what happened to each job, readable without the job file: the attempts of one job
// tied together, the amount, the invoice or Z number or the error, and the jobs filed unsent.
// The history reads a day at a time by the time sent.
constexpr char UpgradeTo2[] = "ALTER TABLE Exchanges ADD COLUMN JobId INTEGER;" // null: the entry's own id
                              "ALTER TABLE Exchanges ADD COLUMN Amount REAL;"
                              "ALTER TABLE Exchanges ADD COLUMN Result TEXT;"
                              "ALTER TABLE Exchanges ADD COLUMN ErrorSource TEXT;"
                              "ALTER TABLE Exchanges ADD COLUMN ErrorCode TEXT;"
                              "ALTER TABLE Exchanges ADD COLUMN ErrorMessage TEXT;"
                              "CREATE INDEX IF NOT EXISTS BySentAt ON Exchanges(SentAt);"
                              "CREATE INDEX IF NOT EXISTS ByJob ON Exchanges(FileName, Sha256);"
                              "CREATE INDEX IF NOT EXISTS AttemptsOfJob ON Exchanges(JobId) WHERE JobId IS NOT NULL;"
                              "PRAGMA user_version = 2;";

#define ORVENTO_JOURNAL_COLUMNS                                                                                        \
    "SELECT Id, FileName, Sha256, JobType, Endpoint, Body, SentAt, State, Status, ContentType, Reply, AnsweredAt,"     \
    " ClosedAt, CloseReason, WrittenSha256, Folder, Settlement, COALESCE(JobId, Id), Amount, Result, ErrorSource,"     \
    " ErrorCode, ErrorMessage, Warnings FROM Exchanges"
constexpr char FindOpenSql[]
    = ORVENTO_JOURNAL_COLUMNS " WHERE FileName = ?1 AND Sha256 = ?2 AND State <> 'closed' ORDER BY Id DESC LIMIT 1";
constexpr char FindWriteBackSql[] = ORVENTO_JOURNAL_COLUMNS
    " WHERE FileName = ?1 AND WrittenSha256 = ?2 AND State = 'writing-back' ORDER BY Id DESC LIMIT 1";
constexpr char PendingWriteBacksSql[] = ORVENTO_JOURNAL_COLUMNS " WHERE State = 'writing-back' ORDER BY Id";
constexpr char EntriesSql[] = ORVENTO_JOURNAL_COLUMNS " ORDER BY Id";
#undef ORVENTO_JOURNAL_COLUMNS

// One use of a statement the journal keeps prepared (null when it could not be prepared), reset
// with its scope. Any failure goes to the journal's error.
class Statement {
public:
    template <typename Failure>
    Statement(sqlite3_stmt* prepared, Failure&& fail)
        : m_stmt(prepared)
    {
        if (!m_stmt)
            fail();
    }
    ~Statement()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, qint64 value)
    {
        m_ok = m_ok && sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
        return *this;
    }
    Statement& Bind(int index, const QByteArray& bytes)
    {
        // A blob, not text: bodies and replies are kept byte for byte, whatever their charset.
        m_ok = m_ok
            && sqlite3_bind_blob64(
                   m_stmt, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT)
                == SQLITE_OK;
        return *this;
    }
    Statement& Bind(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        m_ok = m_ok
            && sqlite3_bind_text64(m_stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                   SQLITE_TRANSIENT, SQLITE_UTF8)
                == SQLITE_OK;
        return *this;
    }
    Statement& Bind(int index, const char* text)
    {
        m_ok = m_ok && sqlite3_bind_text(m_stmt, index, text, -1, SQLITE_STATIC) == SQLITE_OK;
        return *this;
    }
    Statement& Bind(int index, const std::optional<double>& value)
    {
        m_ok = m_ok
            && (value ? sqlite3_bind_double(m_stmt, index, *value) : sqlite3_bind_null(m_stmt, index)) == SQLITE_OK;
        return *this;
    }
    Statement& BindNull(int index)
    {
        m_ok = m_ok && sqlite3_bind_null(m_stmt, index) == SQLITE_OK;
        return *this;
    }

    // True while a row is there; false at the end. Failure (a bind included) calls `fail`.
    template <typename Failure> bool Step(Failure&& fail)
    {
        if (!m_ok)
            fail();
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }

    qint64 Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
    bool IsNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    sqlite3_stmt* Raw() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_ok = true;
};

} // namespace

Journal::Entry Journal::ReadRow(sqlite3_stmt* row)
{
    const auto isNull = [row](int column) { return sqlite3_column_type(row, column) == SQLITE_NULL; };
    const auto integer = [row](int column) { return sqlite3_column_int64(row, column); };
    const auto bytes = [row](int column) {
        const void* data = sqlite3_column_blob(row, column);
        return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(row, column));
    };
    const auto text = [&](int column) { return QString::fromUtf8(bytes(column)); };
    const auto time
        = [&](int column) { return isNull(column) ? QDateTime() : QDateTime::fromMSecsSinceEpoch(integer(column)); };
    Entry entry;
    entry.Id = integer(0);
    entry.Job.FileName = text(1);
    entry.Job.Sha256 = QByteArray::fromHex(bytes(2));
    entry.Type = text(3);
    entry.Endpoint = text(4);
    entry.Body = bytes(5);
    entry.SentAt = time(6);
    entry.Current = ValueOf(StateNames, bytes(7)).value_or(State::Sending);
    if (!isNull(8))
        entry.Answer = Reply { static_cast<long>(integer(8)), bytes(9), bytes(10) };
    entry.AnsweredAt = time(11);
    entry.ClosedAt = time(12);
    if (!isNull(13))
        entry.Reason = ValueOf(ReasonNames, bytes(13));
    if (!isNull(14))
        entry.WrittenSha256 = QByteArray::fromHex(bytes(14));
    entry.Folder = text(15);
    entry.Settlement = text(16);
    entry.JobId = integer(17);
    if (!isNull(18))
        entry.Filed.Amount = sqlite3_column_double(row, 18);
    entry.Filed.Result = text(19);
    entry.Filed.ErrorSource = text(20);
    entry.Filed.ErrorCode = text(21);
    entry.Filed.ErrorMessage = text(22);
    entry.Warnings = text(23).split(u'\n', Qt::SkipEmptyParts);
    return entry;
}

QByteArray Journal::SelectColumns(int version)
{
    // What an earlier version did not keep reads as null.
    const QByteArray v1 = version >= 1 ? "WrittenSha256, Folder, Settlement" : "NULL, NULL, NULL";
    const QByteArray v2 = version >= 2 ? "COALESCE(JobId, Id), Amount, Result, ErrorSource, ErrorCode, ErrorMessage"
                                       : "Id, NULL, NULL, NULL, NULL, NULL";
    const QByteArray v3 = version >= 3 ? "Warnings" : "NULL";
    return "SELECT Id, FileName, Sha256, JobType, Endpoint, Body, SentAt, State, Status, ContentType, Reply, "
           "AnsweredAt,"
           " ClosedAt, CloseReason, "
        + v1 + ", " + v2 + ", " + v3 + " FROM Exchanges";
}

JobIdentity JobIdentity::Of(const QString& fileName, const QByteArray& bytes)
{
    return { fileName, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) };
}

Journal::Journal(QString path, const Clock& clock)
    : m_path(std::move(path))
    , m_clock(clock)
{
}

Journal::~Journal()
{
    CloseDatabase();
}

void Journal::CloseDatabase()
{
    for (const auto& [sql, statement] : m_statements)
        sqlite3_finalize(statement);
    m_statements.clear();
    sqlite3_close(m_db);
    m_db = nullptr;
}

sqlite3_stmt* Journal::Prepared(const char* sql)
{
    if (const auto known = m_statements.find(sql); known != m_statements.end())
        return known->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(Database(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    m_statements.emplace(sql, statement);
    return statement;
}

Error Journal::Failure(const char* what) const
{
    const QString reason = m_lost
        ? QStringLiteral("dosya program çalışırken silindi ya da yerine başka bir dosya kondu. Cevabı alınmamış "
                         "işleri cihazdan kontrol edip programı yeniden başlatın.")
        : m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
               : QStringLiteral("out of memory");
    return Error(
        QStringLiteral("İş kaydı %1: %2: %3")
            .arg(QString::fromUtf8(what), QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath()), reason));
}

void Journal::Fail(const char* what)
{
    throw Failure(what);
}

void Journal::Run(const char* sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail("yazılamadı");
}

sqlite3* Journal::Database()
{
    if (m_db)
        return m_db;
    if (m_lost)
        Fail("yazılamadı");
    const QString path = QFileInfo(m_path).absoluteFilePath();
    const int rc = sqlite3_open_v2(
        path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        if (rc != SQLITE_OK)
            Fail("yazılamadı");
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, m_lockWaitMs);
        // Every commit reaches the disk before the step it guards: a sale recorded as about to
        // be sent is on disk before its first byte leaves.
        Run("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
        Upgrade();
    } catch (...) {
        // The next job tries again: the operator may have freed the disk in between.
        CloseDatabase();
        throw;
    }
    m_fileIdentity = FileSystem::Identity(path);
    m_walIdentity = FileSystem::Identity(path + QStringLiteral("-wal"));
    return m_db;
}

// Version 3: a sale's warnings (the "UYARI" lines, one a line), so that the history keeps them with
// the job.
void Journal::UpgradeTo3()
{
    Run("ALTER TABLE Exchanges ADD COLUMN Warnings TEXT;"
        "PRAGMA user_version = 3;");
}

void Journal::Upgrade()
{
    sqlite3_stmt* version = nullptr;
    int current = -1;
    if (sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &version, nullptr) == SQLITE_OK
        && sqlite3_step(version) == SQLITE_ROW)
        current = sqlite3_column_int(version, 0);
    sqlite3_finalize(version);
    if (current < 0)
        Fail("yazılamadı");
    if (current == SchemaVersion)
        return;
    if (current > SchemaVersion)
        throw Error(QStringLiteral("İş kaydı okunamadı: %1: programın daha yeni bir sürümünce yazılmış (sürüm %2); "
                                   "bu sürüm onu değiştirmez.")
                        .arg(QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath()))
                        .arg(current));
    // One step, so that a program killed halfway leaves the journal as it was.
    Run("BEGIN IMMEDIATE");
    try {
        Run(Schema);
        if (current < 1)
            Run(UpgradeTo1);
        if (current < 2)
            Run(UpgradeTo2);
        if (current < 3)
            UpgradeTo3();
        Run("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Journal::CheckStillOurs()
{
    if (m_lost)
        Fail("yazılamadı");
    if (!m_db)
        return;
    const QString path = QFileInfo(m_path).absoluteFilePath();
    const std::optional<QByteArray> wal = FileSystem::Identity(path + QStringLiteral("-wal"));
    // SQLite makes the write-ahead log at the first record after opening, and keeps it while open.
    if (!m_walIdentity)
        m_walIdentity = wal;
    if (FileSystem::Identity(path) == m_fileIdentity && wal == m_walIdentity)
        return;
    // What was recorded (unanswered sales among it) is no longer where the next start looks
    // for it: nothing more is sent in this run.
    m_lost = true;
    CloseDatabase();
    Fail("yazılamadı");
}

qint64 Journal::Cutoff() const
{
    return m_clock.MSecsSinceEpoch() - KeepDays * DayMs;
}

std::optional<Journal::Entry> Journal::FindOne(const char* sql, const JobIdentity& job)
{
    CheckStillOurs();
    const auto fail = [this] { Fail("okunamadı"); };
    Statement find(Prepared(sql), fail);
    find.Bind(1, job.FileName).Bind(2, job.Sha256.toHex());
    if (!find.Step(fail))
        return std::nullopt;
    return ReadRow(find.Raw());
}

std::optional<Journal::Entry> Journal::FindOpen(const JobIdentity& job)
{
    return FindOne(FindOpenSql, job);
}

std::optional<Journal::Entry> Journal::FindWriteBack(const JobIdentity& written)
{
    return FindOne(FindWriteBackSql, written);
}

std::vector<Journal::Entry> Journal::PendingWriteBacks()
{
    CheckStillOurs();
    const auto fail = [this] { Fail("okunamadı"); };
    Statement pending(Prepared(PendingWriteBacksSql), fail);
    std::vector<Entry> entries;
    while (pending.Step(fail))
        entries.push_back(ReadRow(pending.Raw()));
    return entries;
}

void Journal::FailRolledBack()
{
    // The reason first: rolling back replaces it.
    const Error error = Failure("yazılamadı");
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw error;
}

template <typename OnFailure> void Journal::BeginPruned(OnFailure&& fail)
{
    Statement(Prepared("BEGIN IMMEDIATE"), fail).Step(fail);
    // Only what is closed: an open entry may stand for a sale the device completed.
    Statement prune(Prepared("DELETE FROM Exchanges WHERE State = 'closed' AND ClosedAt < ?1"), fail);
    prune.Bind(1, Cutoff()).Step(fail);
}

Journal::AttemptPlace Journal::PlaceOf(const Entry& attempt)
{
    CheckStillOurs();
    const auto fail = [this] { Fail("okunamadı"); };
    Statement count(Prepared("SELECT COUNT(*), COUNT(CASE WHEN CloseReason = 'resent' THEN 1 END) FROM Exchanges"
                             " WHERE (Id = ?1 OR JobId = ?1) AND Id <= ?2 AND Endpoint <> ''"),
        fail);
    AttemptPlace place;
    if (count.Bind(1, attempt.JobId ? attempt.JobId : attempt.Id).Bind(2, attempt.Id).Step(fail)) {
        place.Number = std::max(1, int(count.Int(0)));
        place.ResentBefore = int(count.Int(1));
    }
    return place;
}

qint64 Journal::RecordSending(const JobIdentity& job, const QString& type, const QString& endpoint,
    const QByteArray& body, std::optional<double> amount, const QStringList& warnings)
{
    CheckStillOurs();
    sqlite3* db = Database();
    const auto fail = [this] { FailRolledBack(); };
    BeginPruned(fail);

    // The same file with the same bytes, not filed since its last attempt, is the same job sent again.
    std::optional<qint64> jobId;
    {
        // Filed: closed with a reason that filed the job (the first journal kept no folder).
        Statement last(Prepared("SELECT COALESCE(JobId, Id) FROM Exchanges WHERE FileName = ?1 AND Sha256 = ?2"
                                " AND Id = (SELECT MAX(Id) FROM Exchanges WHERE FileName = ?1 AND Sha256 = ?2)"
                                " AND (CloseReason IS NULL OR CloseReason NOT IN"
                                " ('written-back', 'counted-not-done', 'completed-on-device', 'not-sent'))"),
            fail);
        if (last.Bind(1, job.FileName).Bind(2, job.Sha256.toHex()).Step(fail))
            jobId = last.Int(0);
    }
    Statement insert(Prepared("INSERT INTO Exchanges (FileName, Sha256, JobType, Endpoint, Body, SentAt, State, JobId,"
                              " Amount, Warnings) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'sending', ?7, ?8, ?9)"),
        fail);
    insert.Bind(1, job.FileName)
        .Bind(2, job.Sha256.toHex())
        .Bind(3, type)
        .Bind(4, endpoint)
        .Bind(5, body)
        .Bind(6, m_clock.MSecsSinceEpoch());
    if (jobId)
        insert.Bind(7, *jobId);
    else
        insert.BindNull(7);
    insert.Bind(8, amount);
    if (warnings.isEmpty())
        insert.BindNull(9);
    else
        insert.Bind(9, warnings.join(u'\n'));
    insert.Step(fail);
    const qint64 id = sqlite3_last_insert_rowid(db);
    Statement(Prepared("COMMIT"), fail).Step(fail);
    Reached("sending");
    return id;
}

void Journal::RecordNotSent(const JobIdentity& job, const QString& type, const QString& folder, const Outcome& outcome)
{
    CheckStillOurs();
    Database();
    const auto fail = [this] { FailRolledBack(); };
    BeginPruned(fail);
    const qint64 now = m_clock.MSecsSinceEpoch();
    Statement insert(
        Prepared("INSERT INTO Exchanges (FileName, Sha256, JobType, Endpoint, Body, SentAt, State, ClosedAt,"
                 " CloseReason, Folder, Amount, Result, ErrorSource, ErrorCode, ErrorMessage)"
                 " VALUES (?1, ?2, ?3, '', X'', ?4, 'closed', ?4, 'not-sent', ?5, ?6, ?7, ?8, ?9, ?10)"),
        fail);
    insert.Bind(1, job.FileName)
        .Bind(2, job.Sha256.toHex())
        .Bind(3, type)
        .Bind(4, now)
        .Bind(5, folder)
        .Bind(6, outcome.Amount)
        .Bind(7, outcome.Result)
        .Bind(8, outcome.ErrorSource)
        .Bind(9, outcome.ErrorCode)
        .Bind(10, outcome.ErrorMessage)
        .Step(fail);
    Statement(Prepared("COMMIT"), fail).Step(fail);
}

void Journal::RecordReply(qint64 id, const Reply& reply, State state, std::optional<CloseReason> reason)
{
    CheckStillOurs();
    const auto fail = [this] { Fail("yazılamadı"); };
    const qint64 now = m_clock.MSecsSinceEpoch();
    Statement update(
        Prepared("UPDATE Exchanges SET Status = ?2, ContentType = ?3, Reply = ?4, AnsweredAt = ?5, State = ?6,"
                 " ClosedAt = ?7, CloseReason = ?8 WHERE Id = ?1"),
        fail);
    update.Bind(1, id)
        .Bind(2, static_cast<qint64>(reply.Status))
        .Bind(3, reply.ContentType)
        .Bind(4, reply.Body)
        .Bind(5, now)
        .Bind(6, NameOf(StateNames, state));
    if (state == State::Closed)
        update.Bind(7, now).Bind(8, NameOf(ReasonNames, reason.value_or(CloseReason::WrittenBack)));
    else
        update.BindNull(7).BindNull(8);
    update.Step(fail);
    Reached("answered");
}

void Journal::RecordWriteBack(qint64 id, const QByteArray& writtenSha256, const QString& folder, CloseReason reason,
    const QString& settlement, const std::optional<Outcome>& outcome)
{
    CheckStillOurs();
    const auto fail = [this] { Fail("yazılamadı"); };
    // Without an outcome (an answer recorded before this program kept them) what is there stays.
    Statement update(
        Prepared(
            "UPDATE Exchanges SET State = 'writing-back', WrittenSha256 = ?2, Folder = ?3,"
            " CloseReason = ?4, Settlement = ?5, Amount = CASE WHEN ?6 THEN ?7 ELSE Amount END,"
            " Result = CASE WHEN ?6 THEN ?8 ELSE Result END, ErrorSource = CASE WHEN ?6 THEN ?9 ELSE ErrorSource END,"
            " ErrorCode = CASE WHEN ?6 THEN ?10 ELSE ErrorCode END, ErrorMessage = CASE WHEN ?6 THEN ?11 ELSE "
            "ErrorMessage END"
            " WHERE Id = ?1"),
        fail);
    const Outcome filed = outcome.value_or(Outcome {});
    update.Bind(1, id)
        .Bind(2, writtenSha256.toHex())
        .Bind(3, folder)
        .Bind(4, NameOf(ReasonNames, reason))
        .Bind(5, settlement)
        .Bind(6, qint64(outcome ? 1 : 0))
        .Bind(7, filed.Amount)
        .Bind(8, filed.Result)
        .Bind(9, filed.ErrorSource)
        .Bind(10, filed.ErrorCode)
        .Bind(11, filed.ErrorMessage)
        .Step(fail);
    Reached("writing-back");
}

void Journal::Close(qint64 id, CloseReason reason)
{
    CheckStillOurs();
    const auto fail = [this] { Fail("yazılamadı"); };
    // A close reaches the disk at once, like every other record. One lost to a power cut would
    // leave the job answered in the journal, and a later job of the same name and the same bytes
    // (the back office writes no receipt number of its own) would take that old answer instead
    // of being sent: a sale reported done that never reached the device.
    Statement update(
        Prepared("UPDATE Exchanges SET State = 'closed', ClosedAt = ?2, CloseReason = ?3 WHERE Id = ?1"), fail);
    update.Bind(1, id).Bind(2, m_clock.MSecsSinceEpoch()).Bind(3, NameOf(ReasonNames, reason)).Step(fail);
    Reached("closed");
}

void Journal::Renamed(qint64 id, const QString& fileName)
{
    CheckStillOurs();
    const auto fail = [this] { Fail("yazılamadı"); };
    Statement(Prepared("UPDATE Exchanges SET FileName = ?2 WHERE Id = ?1"), fail).Bind(1, id).Bind(2, fileName).Step(fail);
}

std::vector<Journal::Entry> Journal::Entries()
{
    const auto fail = [this] { Fail("okunamadı"); };
    Statement all(Prepared(EntriesSql), fail);
    std::vector<Entry> entries;
    while (all.Step(fail))
        entries.push_back(ReadRow(all.Raw()));
    return entries;
}

} // namespace orvento
