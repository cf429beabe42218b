#pragma once

#include "inbox/Journal.h"
#include "inbox/JournalledJob.h"
#include "inbox/Pickup.h"
#include "jobs/JobFile.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orvento {

class DeviceLink;
class JobOperations;
struct JobType;

// The automatic receipt service: one pass takes the job files the back office dropped into
// tavro, one after another, sends each to the device through the operation its Tip names and
// files it into tavro/onay (no error) or tavro/red (an error, or already confirmed).
class InboxPoller {
public:
    static constexpr auto InboxFolder = "tavro";
    static constexpr auto DoneFolder = "onay";
    static constexpr auto RejectedFolder = "red";
    // How long the answer of a job whose file vanished during its exchange waits for that file to
    // come back under another name (a back office renaming its job while it is at the device).
    static constexpr qint64 RenamedAwayWaitMs = 60 * 1000;
    // How long after a sale written in place was completed and filed a file written in place under
    // its name, holding all of it, is taken for that sale grown since it was taken.
    static constexpr qint64 GrownJobWindowMs = 10 * 1000;

    // What one pass did with the files it found in the inbox.
    struct PassReport {
        QStringList Filed; // where each moved file went, in the order handled
        QStringList Skipped; // still being written by the back office; taken up in a later pass
        QStringList Left; // handled, but a file of that name is already in the target folder
        // The operator chose to hold a job that reached the device without an answer: the pass
        // ended at it, and the service stays off until the operator switches it on again.
        bool Held = false;
    };

    // `ticks`: the milliseconds count that only goes forward (the system's when empty).
    InboxPoller(DeviceLink& link, JobOperations& operations, Pickup::Ticks ticks = {});
    InboxPoller(const InboxPoller&) = delete;
    InboxPoller& operator=(const InboxPoller&) = delete;

    // One walk over the inbox beside the executable. A missing inbox is left missing. An error
    // while a file is handled (the device unreachable, a reply that is not a JSON object, a job
    // file that cannot be read or written back, a journal that cannot be written) ends the pass
    // there and is thrown: that file stays in the inbox and the files after it wait. Every job
    // sent is recorded in the journal beside the executable: a job answered before is not sent
    // again but takes the recorded answer, one that reached the device without an answer is
    // sent again only when the operator says so, and a file holding an answer we wrote back is
    // filed where that answer says, never taken for a new job.
    PassReport RunPass();

    // The program is ending: the running pass ends before its next file (the job at hand is finished
    // and recorded first), and no pass starts any more.
    void RequestStop() { m_stopRequested = true; }

    QString InboxPath() const;
    Journal& JobJournal() { return m_journal; }
    // When files in the inbox are complete, and when the next pass may find one.
    Pickup& Arrivals() { return m_pickup; }

    // How the pass waits while another program holds a job file it writes back (a sleep; tests
    // count the pauses instead).
    std::function<void(int ms)> Pause;

private:
    // False when the pass must end here (the operator held the job).
    bool HandleFile(const QString& path, PassReport& report);
    // What to do with a job that reached the device without an answer.
    enum class Resolution {
        Send, // the operator checked the device: send it again
        Settled, // the operator's answer is in the job file, to be written back
        Held, // the pass ends here and the service stops
    };
    // Runs the operation the job's Tip names, with the job's exchange recorded, until it has an
    // answer to write back or the operator holds it.
    Resolution Dispatch(const JobType& route, JobFile& job, JournalledJob& record, bool& hasError);
    Resolution ResolveUnanswered(JournalledJob& record, JobFile& job, const QString& type, bool& hasError);
    // Writes the operator's answer into the job (`settlement`: what the operator read on the device).
    void ApplySettlement(JournalledJob& record, JobFile& job, Journal::CloseReason reason, const QString& settlement,
        bool& hasError);
    // Writes the job's answer back and files it, each step recorded in the job's entry (when it has one).
    void WriteBackAndFile(const QString& path, JobFile& job, const JournalledJob* record, bool hasError,
        PassReport& report);
    // Writes back the answer of a job nothing was sent for and files it, recorded in the journal
    // as `recordAs` when given.
    void WriteBackUnsent(const QString& path, JobFile& job, const std::optional<JobIdentity>& recordAs,
        bool hasError, PassReport& report);
    // Moves the file into `folder` (below the inbox); false when a file of that name is there.
    bool File(const QString& path, const QString& folder, bool durable, PassReport& report);
    // Answers that arrived and were not recorded, and entries whose file was filed without the
    // close reaching the journal, settled before anything else is done.
    void CatchUpJournal();
    // The job's file vanished before its answer was written back: the answer is kept beside its
    // folder, and waits there for the file to come back under another name.
    void AwaitRenamed(qint64 entry, const QString& path, const QByteArray& sha256, const QString& folder,
        const QByteArray& bytes);
    // The name of the job whose answer waits for a file of exactly these bytes, now at `path`, if
    // any; the job's entry is then this file's.
    std::optional<QString> AdoptRenamed(const QString& path, const QByteArray& sha256);
    // Writes a job's answer beside its folder, on the disk, to be filed under the job's name later;
    // its path, or empty when it could not be written.
    QString KeepAnswer(qint64 entry, const QString& folder, const QString& name, const QByteArray& bytes) const;
    // Files an answer kept beside its folder under the job's name, and closes its entry; while the
    // name is taken there, it waits.
    void FileKeptAnswer(const Journal::Entry& entry, const QString& kept);
    // Where the answer of the entry's job is kept beside `folder`.
    QString KeptAnswerFolder(qint64 entry, const QString& folder) const;
    // Closes the entry of a job whose answer is filed in `folder`, and drops any copy kept of it.
    void CloseFiled(qint64 entry, Journal::CloseReason reason, const QString& folder);
    // The answer kept for the entry, whatever name it was kept under; empty when there is none.
    QString KeptAnswerOf(qint64 entry, const QString& folder) const;
    // A file of ours brought back into the inbox whose entry no longer waits for it: true when it
    // has been dealt with (a completed answer, never sent again); for a refusal nothing happens,
    // and an answer the operator counted as not done becomes a job of unknown outcome.
    bool HandleOwnAnswer(const QString& path, const JobFile& job, PassReport& report);
    // A sale written in place under the name of a sale just completed, holding all of it: the
    // first may have been taken while it was still being written. True when the operator had it
    // filed in red (nothing sent).
    bool RefusedAsGrown(const QString& path, JobFile& job, const JournalledJob& record, PassReport& report);
    // Remembers the sale written in place being handled, completed and filed into onay now.
    void NoteCompletedInPlace(const QString& name);
    // A file written in place that is no whole job yet: true while it waits for the rest (the
    // pass goes on with the files after it); false once it is whole, or quiet for so long that it
    // is taken as it is (said in the log).
    bool WaitsToBeComplete(const QString& path, const JobFile& job, PassReport& report);
    void SkipBusy(const QString& path, PassReport& report);
    // The wait between tries of a write-back another program keeps out: said once in the log,
    // with the system's reason; the jobs after it wait meanwhile.
    JobFile::BusyWait HeldFileWait(const QString& path);
    void Forget(const QString& path);
    void RemoveOldTemporaries(const QString& inbox) const;
    // Ayar.ini's waiting note (the last invoice number) is written unless another job is on its way.
    void WriteNoteWhenIdle(bool stopping);
    // A pass that met a job file larger than this gives the heap's free memory back at its end.
    static constexpr qint64 LargeJobBytes = 1024 * 1024;

    // A job whose file vanished during its exchange, its answer waiting for the file under another name.
    struct RenamedAway {
        qint64 Entry = 0;
        QString Name;
        QByteArray Sha256; // the bytes as read
        QSet<QString> Present; // the inbox's files when it was read: none of them came back as it
        qint64 Since = 0; // when it was found gone
    };

    DeviceLink& m_link;
    JobOperations& m_operations;
    Journal m_journal;
    Pickup m_pickup;
    // Size and time at the last look, to see a file the back office is still writing where the
    // file system cannot tell us that it is open.
    QHash<QString, Pickup::Stamp> m_lastSeen;
    QSet<QString> m_busyLogged;
    QSet<QString> m_waitLogged; // files waiting for their name in the target folder to be free
    QSet<QString> m_incompleteLogged; // files written in place waiting to be whole jobs
    QSet<QString> m_keptWaitLogged; // the same for answers kept beside their folder
    QSet<QString> m_present; // the files of the running pass
    qint64 m_largestInPass = 0; // bytes of the largest job file the running pass looked at
    std::vector<RenamedAway> m_renamedAway;
    // Sales written in place and completed lately, by file name: when, and their sections' lines
    // (the first section of each name) as taken.
    struct CompletedSale {
        qint64 At = 0;
        QList<QPair<QString, QStringList>> Sections;
        bool Refused = false; // the operator had a grown copy filed in red
    };
    QHash<QString, CompletedSale> m_completedInPlace;
    // The sale being handled was written in place: what it held when taken.
    std::optional<CompletedSale> m_takenInPlace;
    std::vector<UnrecordedReply> m_unrecorded;
    QSet<qint64> m_unansweredLogged; // jobs (their first attempt) whose "→ cevap alınamadı" is logged
    QSet<QString> m_unreadableLogged; // names as logged, of files whose names cannot be read
    bool m_stopRequested = false;
};

} // namespace orvento
