#pragma once

#include "platform/Clock.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace orvento {

// A job as the back office dropped it: the file's name and the SHA-256 of its bytes as read. Once
// the result is written into the file its bytes change, so the written file is a new job that
// carries its own `Onay`.
struct JobIdentity {
    QString FileName;
    QByteArray Sha256; // 32 bytes

    static JobIdentity Of(const QString& fileName, const QByteArray& bytes);
    bool operator==(const JobIdentity&) const = default;
};

// The record of every job exchanged with the payment recorder, in an SQLite database beside the
// executable: what was about to be sent, what came back, and when the job file took the result.
// Each record is committed to disk before the step it guards (WAL, full synchronous commits), so a
// killed program, a power cut or a failed write-back can neither send a sale twice nor lose the
// device's answer. Closed entries stay 30 days for looking back; open ones expire after 30 days.
// The database is created on first use. Every failure throws Error with the text the operator
// sees; nothing may be sent after one.
class Journal {
public:
    static constexpr char FileName[] = "IsKaydi.db";
    static constexpr int KeepDays = 30;

    enum class State {
        Sending, // recorded before sending; no answer that settles the job (yet)
        Answered, // the device's answer is here and has not reached the job file
        Closed,
    };

    enum class CloseReason {
        WrittenBack, // the job file carries the result now
        NothingSent, // the request never reached the device: sending again is safe
        DeviceFailure, // the device answered 500 or above: the job may be sent again
        UnreadableReply, // a command's reply was not a JSON object: it may be sent again
        Resent, // the operator checked the device and sends the job again
        CountedNotDone, // the operator counted the job as not done
    };

    struct Reply {
        long Status = 0;
        QByteArray ContentType;
        QByteArray Body; // raw, as received
    };

    struct Entry {
        qint64 Id = 0;
        JobIdentity Job;
        QString Type; // the job's Tip
        QString Endpoint; // "CompleteSale"
        QByteArray Body; // the request body as sent
        QDateTime SentAt;
        State Current = State::Sending;
        std::optional<Reply> Answer; // any reply that came back, also one that settled nothing
        QDateTime AnsweredAt;
        std::optional<CloseReason> Reason; // set once closed
        QDateTime ClosedAt;
    };

    // `path` is the database file; it is created on first use.
    Journal(QString path, const Clock& clock);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    const QString& Path() const { return m_path; }

    // The entry of this job that is not closed and not expired, if any.
    std::optional<Entry> FindOpen(const JobIdentity& job);
    // Records that the request is about to be sent, committed to disk, and returns its entry's id.
    // Prunes what is older than the keeping time on the way.
    qint64 RecordSending(const JobIdentity& job, const QString& type, const QString& endpoint, const QByteArray& body);
    // Records a reply as received and puts the entry into `state` (Sending: the reply settled
    // nothing; Closed needs a reason).
    void RecordReply(qint64 id, const Reply& reply, State state, std::optional<CloseReason> reason = std::nullopt);
    void Close(qint64 id, CloseReason reason);
    // Every entry kept, oldest first: for support, and for checking the journal from outside.
    std::vector<Entry> Entries();

private:
    sqlite3* Database();
    // The statement for this text, prepared once while the database is open (preparing them
    // anew cost more than the rest of a job's journal work); null when it cannot be prepared.
    sqlite3_stmt* Prepared(const char* sql);
    void CloseDatabase();
    // "İş kaydı <what>: <path>: <SQLite's reason>"
    Error Failure(const char* what) const;
    [[noreturn]] void Fail(const char* what);
    void Run(const char* sql);
    qint64 Cutoff() const;

    QString m_path;
    const Clock& m_clock;
    sqlite3* m_db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> m_statements; // by the address of their text
};

} // namespace orvento
