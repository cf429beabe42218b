#include "inbox/Journal.h"

#include "platform/Error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <array>
#include <utility>

namespace orvento {

namespace {

constexpr qint64 DayMs = 24LL * 60 * 60 * 1000;

constexpr std::array<std::pair<Journal::State, const char*>, 3> StateNames { {
    { Journal::State::Sending, "sending" },
    { Journal::State::Answered, "answered" },
    { Journal::State::Closed, "closed" },
} };

// Stored as words, so that support can read the database with any SQLite tool.
constexpr std::array<std::pair<Journal::CloseReason, const char*>, 6> ReasonNames { {
    { Journal::CloseReason::WrittenBack, "written-back" },
    { Journal::CloseReason::NothingSent, "nothing-sent" },
    { Journal::CloseReason::DeviceFailure, "device-failure" },
    { Journal::CloseReason::UnreadableReply, "unreadable-reply" },
    { Journal::CloseReason::Resent, "resent" },
    { Journal::CloseReason::CountedNotDone, "counted-not-done" },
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
                          // Every job prunes on its way: without these it would read the whole journal each time.
                          "CREATE INDEX IF NOT EXISTS ClosedByTime ON Exchanges(ClosedAt) WHERE State = 'closed';"
                          "CREATE INDEX IF NOT EXISTS OpenBySentAt ON Exchanges(SentAt) WHERE State <> 'closed';";

#define ORVENTO_JOURNAL_COLUMNS                                                                                        \
    "SELECT Id, FileName, Sha256, JobType, Endpoint, Body, SentAt, State, Status, ContentType, Reply, AnsweredAt,"     \
    " ClosedAt, CloseReason FROM Exchanges"
constexpr char FindOpenSql[] = ORVENTO_JOURNAL_COLUMNS
    " WHERE FileName = ?1 AND Sha256 = ?2 AND State <> 'closed' AND SentAt >= ?3 ORDER BY Id DESC LIMIT 1";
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
    QByteArray Bytes(int column) const
    {
        const void* data = sqlite3_column_blob(m_stmt, column);
        return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(m_stmt, column));
    }
    QString Text(int column) const { return QString::fromUtf8(Bytes(column)); }

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_ok = true;
};

QDateTime TimeOf(const Statement& row, int column)
{
    return row.IsNull(column) ? QDateTime() : QDateTime::fromMSecsSinceEpoch(row.Int(column));
}

Journal::Entry ReadEntry(const Statement& row)
{
    Journal::Entry entry;
    entry.Id = row.Int(0);
    entry.Job.FileName = row.Text(1);
    entry.Job.Sha256 = QByteArray::fromHex(row.Bytes(2));
    entry.Type = row.Text(3);
    entry.Endpoint = row.Text(4);
    entry.Body = row.Bytes(5);
    entry.SentAt = TimeOf(row, 6);
    entry.Current = ValueOf(StateNames, row.Bytes(7)).value_or(Journal::State::Sending);
    if (!row.IsNull(8))
        entry.Answer = Journal::Reply { static_cast<long>(row.Int(8)), row.Bytes(9), row.Bytes(10) };
    entry.AnsweredAt = TimeOf(row, 11);
    entry.ClosedAt = TimeOf(row, 12);
    if (!row.IsNull(13))
        entry.Reason = ValueOf(ReasonNames, row.Bytes(13));
    return entry;
}

} // namespace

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
    const QString reason = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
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
    const int rc = sqlite3_open_v2(QFileInfo(m_path).absoluteFilePath().toUtf8().constData(), &m_db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        if (rc != SQLITE_OK)
            Fail("yazılamadı");
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, 2000);
        // Every commit reaches the disk before the step it guards: a sale recorded as about to
        // be sent is on disk before its first byte leaves.
        Run("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
        Run(Schema);
    } catch (...) {
        // The next job tries again: the operator may have freed the disk in between.
        CloseDatabase();
        throw;
    }
    return m_db;
}

qint64 Journal::Cutoff() const
{
    return m_clock.MSecsSinceEpoch() - KeepDays * DayMs;
}

std::optional<Journal::Entry> Journal::FindOpen(const JobIdentity& job)
{
    const auto fail = [this] { Fail("okunamadı"); };
    Statement find(Prepared(FindOpenSql), fail);
    find.Bind(1, job.FileName).Bind(2, job.Sha256.toHex()).Bind(3, Cutoff());
    if (!find.Step(fail))
        return std::nullopt;
    return ReadEntry(find);
}

qint64 Journal::RecordSending(
    const JobIdentity& job, const QString& type, const QString& endpoint, const QByteArray& body)
{
    sqlite3* db = Database();
    const auto fail = [this] {
        // The reason first: rolling back replaces it.
        const Error error = Failure("yazılamadı");
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw error;
    };
    Statement(Prepared("BEGIN IMMEDIATE"), fail).Step(fail);
    const qint64 cutoff = Cutoff();
    Statement prune(
        Prepared(
            "DELETE FROM Exchanges WHERE (State = 'closed' AND ClosedAt < ?1) OR (State <> 'closed' AND SentAt < ?1)"),
        fail);
    prune.Bind(1, cutoff).Step(fail);

    Statement insert(Prepared("INSERT INTO Exchanges (FileName, Sha256, JobType, Endpoint, Body, SentAt, State)"
                              " VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'sending')"),
        fail);
    insert.Bind(1, job.FileName)
        .Bind(2, job.Sha256.toHex())
        .Bind(3, type)
        .Bind(4, endpoint)
        .Bind(5, body)
        .Bind(6, m_clock.MSecsSinceEpoch())
        .Step(fail);
    const qint64 id = sqlite3_last_insert_rowid(db);
    Statement(Prepared("COMMIT"), fail).Step(fail);
    return id;
}

void Journal::RecordReply(qint64 id, const Reply& reply, State state, std::optional<CloseReason> reason)
{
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
}

void Journal::Close(qint64 id, CloseReason reason)
{
    const auto fail = [this] { Fail("yazılamadı"); };
    // A close reaches the disk at once, like every other record. One lost to a power cut would
    // leave the job answered in the journal, and a later job of the same name and the same bytes
    // (the back office writes no receipt number of its own) would take that old answer instead
    // of being sent: a sale reported done that never reached the device.
    Statement update(
        Prepared("UPDATE Exchanges SET State = 'closed', ClosedAt = ?2, CloseReason = ?3 WHERE Id = ?1"), fail);
    update.Bind(1, id).Bind(2, m_clock.MSecsSinceEpoch()).Bind(3, NameOf(ReasonNames, reason)).Step(fail);
}

std::vector<Journal::Entry> Journal::Entries()
{
    const auto fail = [this] { Fail("okunamadı"); };
    Statement all(Prepared(EntriesSql), fail);
    std::vector<Entry> entries;
    while (all.Step(fail))
        entries.push_back(ReadEntry(all));
    return entries;
}

} // namespace orvento
