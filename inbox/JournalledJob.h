#pragma once

#include "device/ExchangeJournal.h"
#include "inbox/Journal.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvento {

class DeviceLink;

// A reply the device delivered that the journal could not take (another program held it, the
// disk was full): kept for the rest of the run and recorded before anything else at the next pass,
// so an answer that arrived is never taken for one that did not.
struct UnrecordedReply {
    qint64 Id = 0;
    Journal::Reply Reply;
    Journal::State State = Journal::State::Answered;
    std::optional<Journal::CloseReason> Reason;
};

// One job's exchange as the journal keeps it. The inbox makes one for every job it hands to an
// operation and puts it on the device link meanwhile; the operation's post then records what it
// sends and what comes back, or applies the reply recorded on an earlier pass instead of sending.
class JournalledJob final : public ExchangeJournal {
public:
    // Looks up the job's open entry; throws Error when the journal cannot be read. `fiscal`: the
    // job leaves a fiscal record on the device (a sale, a cancel, a Z report, a batch end-of-day),
    // so a reply it cannot read leaves its outcome unknown rather than letting it be sent again.
    JournalledJob(Journal& journal, DeviceLink& link, JobIdentity job, QString type, bool fiscal,
        std::vector<UnrecordedReply>& unrecorded);

    const JobIdentity& Job() const { return m_job; }
    // A sale's amount, kept with each attempt so that the history shows it before any answer.
    void SetAmount(std::optional<double> amount) { m_amount = amount; }
    std::optional<double> Amount() const { return m_amount; }
    // The entry that is open for this job: answered (its reply is applied instead of sending),
    // writing back (its reply is applied again: the file still holds the job as it was dropped),
    // or sending (the job reached the device, or may have, without an answer that settles it:
    // nothing is sent on the program's own).
    const std::optional<Journal::Entry>& OpenEntry() const { return m_open; }
    bool Unanswered() const { return m_open && m_open->Current == Journal::State::Sending; }
    // The operator answered for the job before, and that answer was about to be written back when
    // the program stopped: it is written again, without asking.
    bool SettledBefore() const
    {
        return m_open && m_open->Current == Journal::State::WritingBack
            && (m_open->Reason == Journal::CloseReason::CountedNotDone
                || m_open->Reason == Journal::CloseReason::CompletedOnDevice);
    }
    // The job's file vanished during its exchange and came back under this job's name: the
    // recorded answer applied says so.
    void SetRenamedFrom(QString oldName) { m_renamedFrom = std::move(oldName); }
    // Logs that the recorded answer (of `at`) is applied instead of sending.
    void LogApplied(const QDateTime& at) const;
    // Reads the open entry again, after an exchange of this pass.
    void Refresh();

    // The exchange of this pass reached the device, or may have, and its outcome is unknown.
    bool SentWithoutAnswer() const { return m_current && !m_answered && !m_held; }
    // The entry whose answer the job file takes now, if any.
    std::optional<qint64> AnsweredEntry() const { return m_answered ? m_current : std::nullopt; }
    // The answer of this pass could not be applied (a member of the wrong kind): for a fiscal job
    // the outcome is then unknown, for any other the job may be sent again.
    void ReplyNotApplicable();

    // The operator closes the unanswered entry: the job is sent again.
    void Resend();
    // The operator's answer about the unanswered entry is to be written into the job file: the
    // entry closes with `reason` once the file is filed.
    void SettledByOperator(Journal::CloseReason reason, QString settlement = {});
    Journal::CloseReason WriteBackReason() const { return m_writeBackReason; }
    const QString& Settlement() const { return m_settlement; }

    std::optional<HttpResult> RecordedReply(Endpoint endpoint) override;
    void Sending(Endpoint endpoint, const HttpRequest& request) override;
    void Received(const HttpResult& result) override;
    // Kept with each attempt for the history.
    void Warnings(const QStringList& warnings) override { m_warnings = warnings; }

private:
    void Record(const Journal::Reply& reply, Journal::State state, std::optional<Journal::CloseReason> reason = {});

    Journal& m_journal;
    DeviceLink& m_link;
    JobIdentity m_job;
    QString m_type;
    std::optional<double> m_amount;
    QStringList m_warnings;
    bool m_fiscal;
    std::vector<UnrecordedReply>& m_unrecorded;
    std::optional<Journal::Entry> m_open;
    std::optional<qint64> m_current; // the entry the exchange in progress (or applied) belongs to
    std::optional<Journal::Reply> m_reply; // what came back in this pass
    bool m_answered = false; // the current entry holds an answer to apply
    bool m_held = false; // the answer is in memory only
    Journal::CloseReason m_writeBackReason = Journal::CloseReason::WrittenBack;
    QString m_settlement;
    QString m_renamedFrom;
};

} // namespace orvento
