#pragma once

#include "platform/Clock.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace orvento {

// A job as the back office dropped it: the file's name and the SHA-256 of its bytes as read. The
// result written into the file changes its bytes; the journal records the bytes it writes, so
// that the written file is known as this job's answer and never taken for a new job.
struct JobIdentity {
    QString FileName;
    QByteArray Sha256; // 32 bytes

    static JobIdentity Of(const QString& fileName, const QByteArray& bytes);
    bool operator==(const JobIdentity&) const = default;
};

// The record of every job exchanged with the payment recorder, in an SQLite database beside the
// executable: what was about to be sent, what came back, the bytes written back into the job file
// and the folder they file it into, and when the job was filed. Each record is committed to disk
// before the step it guards (WAL, full synchronous commits), so a killed program, a power cut or
// a failed write-back can neither send a sale twice nor lose the device's answer. Closed entries
// stay 30 days after closing for looking back; open ones never expire, so no step of the clock
// can make a job that may have reached the device look new. The database is created on first
// use and upgraded in place. Every failure throws Error with the text the operator sees; nothing
// may be sent after one.
class Journal {
public:
    static constexpr char FileName[] = "IsKaydi.db";
    static constexpr int KeepDays = 30;
    // PRAGMA user_version of the database this program writes; older ones are upgraded in place.
    static constexpr int SchemaVersion = 3;
    // How long a record waits for another program (an SQLite tool, a backup) holding the journal.
    static constexpr int LockWaitMs = 5000;

    enum class State {
        Sending, // recorded before sending; no answer that settles the job (yet)
        Answered, // the device's answer is here and has not reached the job file
        // The answer's bytes are about to be, or have been, written into the job file; the job
        // is filed into the recorded folder and then closed.
        WritingBack,
        Closed,
    };

    enum class CloseReason {
        WrittenBack, // the job file carries the result now
        NothingSent, // the request never reached the device: sending again is safe
        DeviceFailure, // the device answered 500 or above: the job may be sent again
        UnreadableReply, // a command's reply was not a JSON object: it may be sent again
        Resent, // the operator checked the device and sends the job again
        CountedNotDone, // the operator counted the job as not done
        CompletedOnDevice, // the operator saw the device complete it
        // Filed without sending anything: refused by us (its reason code in the outcome), a Tip
        // we do not know, or a job that arrived already confirmed.
        NotSent,
    };

    // What the back office finds in the filed job, kept so that the history can say what
    // happened to it without reading the file.
    struct Outcome {
        std::optional<double> Amount; // a sale's AltToplam
        QString Result; // the invoice number, or a Z report's number
        QString ErrorSource; // "Cihaz" or "Orvento", as in the answer's [Hata] Kaynak
        QString ErrorCode;
        QString ErrorMessage;
        bool operator==(const Outcome&) const = default;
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
        QByteArray WrittenSha256; // the bytes written back into the job file (32 bytes), once recorded
        QString Folder; // where they file the job: "onay" or "red"
        // What the operator said of a job without an answer that is written back (the invoice
        // number read from the device, or empty), so that the same answer is written again after a
        // stop before the job was filed.
        QString Settlement;
        std::optional<CloseReason> Reason; // set once closed; while writing back, the reason it will close with
        QDateTime ClosedAt;
        // The first attempt of the job this entry is an attempt of (its own id for the first): a
        // job sent again after no answer, a refused transfer or the operator's "Yeniden Gönder"
        // keeps one record with every attempt.
        qint64 JobId = 0;
        Outcome Filed; // the amount from the first attempt on, the rest once written back
        // What the sale sent that the back office may not have meant (the "UYARI" lines), kept with
        // each attempt as the amount is.
        QStringList Warnings;
    };

    // `path` is the database file; it is created on first use.
    Journal(QString path, const Clock& clock);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    const QString& Path() const { return m_path; }
    // For tests that hold the journal from another connection: how long a record waits for it.
    void SetLockWait(int ms) { m_lockWaitMs = ms; }

    // Named steps of a job's way, for the fault campaign that kills the program at each: the
    // journal's own records ("sending", "answered", "writing-back", "closed") once committed, and
    // the inbox's ("written-back", "filed") once done.
    using StepHook = std::function<void(const char* step)>;
    void SetStepHook(StepHook hook) { m_stepHook = std::move(hook); }
    void Reached(const char* step) const
    {
        if (m_stepHook)
            m_stepHook(step);
    }

    // The entry of this job (its bytes as the back office wrote them) that is not closed, if any.
    std::optional<Entry> FindOpen(const JobIdentity& job);
    // The entry whose recorded write-back produced these bytes under this name and is not closed.
    std::optional<Entry> FindWriteBack(const JobIdentity& written);
    // Every entry whose write-back is recorded and not yet closed.
    std::vector<Entry> PendingWriteBacks();
    // Makes sure the file is still the one this program opened: one deleted or put in its place
    // while the program runs has lost what it knew. Throws Error then, and for the rest of the run.
    void CheckStillOurs();
    // Records that the request is about to be sent, committed to disk, and returns its entry's id.
    // Prunes what is older than the keeping time on the way.
    qint64 RecordSending(const JobIdentity& job, const QString& type, const QString& endpoint, const QByteArray& body,
        std::optional<double> amount = std::nullopt, const QStringList& warnings = {});
    // Records a job filed into `folder` without anything sent (closed at once, NotSent).
    void RecordNotSent(const JobIdentity& job, const QString& type, const QString& folder, const Outcome& outcome);
    // Records a reply as received and puts the entry into `state` (Sending: the reply settled
    // nothing; Closed needs a reason).
    void RecordReply(qint64 id, const Reply& reply, State state, std::optional<CloseReason> reason = std::nullopt);
    // Records the hash of the bytes about to replace the job file and the folder they file it
    // into; `reason` is the close the filing will bring.
    void RecordWriteBack(qint64 id, const QByteArray& writtenSha256, const QString& folder, CloseReason reason,
        const QString& settlement = {}, const std::optional<Outcome>& outcome = std::nullopt);
    void Close(qint64 id, CloseReason reason);
    // The job's file came back under another name before its answer was written: the entry is
    // that file's from now on, so that its write-back and filing are found under the new name.
    void Renamed(qint64 id, const QString& fileName);
    // Where an attempt stands among its job's requests: its place (1 for the first) and how many
    // before it the operator sent again ("Yeniden Gönder").
    struct AttemptPlace {
        int Number = 1;
        int ResentBefore = 0;
    };
    AttemptPlace PlaceOf(const Entry& attempt);
    // Every entry kept, oldest first: for support, and for checking the journal from outside.
    std::vector<Entry> Entries();

    // For readers of the journal (the history): the query of every column of an entry in a
    // journal of `version` (what that version did not keep reads as empty), and its row read.
    static QByteArray SelectColumns(int version);
    static Entry ReadRow(sqlite3_stmt* row);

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
    void Upgrade();
    void UpgradeTo3();
    std::optional<Entry> FindOne(const char* sql, const JobIdentity& job);
    qint64 Cutoff() const;
    // Begins a write that prunes the closed entries past the keeping time on its way.
    template <typename OnFailure> void BeginPruned(OnFailure&& fail);
    // Throws the failure to write after rolling back the write begun.
    [[noreturn]] void FailRolledBack();

    QString m_path;
    const Clock& m_clock;
    sqlite3* m_db = nullptr;
    // The database file and its write-ahead log as opened; a different file under either name
    // means that what this program recorded is no longer there.
    std::optional<QByteArray> m_fileIdentity;
    std::optional<QByteArray> m_walIdentity;
    bool m_lost = false;
    int m_lockWaitMs = LockWaitMs;
    StepHook m_stepHook;
    std::unordered_map<const char*, sqlite3_stmt*> m_statements; // by the address of their text
};

} // namespace orvento
