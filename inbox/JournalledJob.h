#pragma once

#include "device/ExchangeJournal.h"
#include "inbox/Journal.h"

#include <QString>

#include <optional>

namespace orvento {

class DeviceLink;

// One job's exchange as the journal keeps it. The inbox makes one for every job it hands to an
// operation and puts it on the device link meanwhile; the operation's post then records what it
// sends and what comes back, or applies the reply recorded on an earlier pass instead of sending.
class JournalledJob final : public ExchangeJournal {
public:
    // Looks up the job's open entry; throws Error when the journal cannot be read.
    JournalledJob(Journal& journal, DeviceLink& link, JobIdentity job, QString type);

    const JobIdentity& Job() const { return m_job; }
    // The entry that was open when the job was picked up: answered (its reply is applied instead
    // of sending) or sending (the job reached the device, or may have, without an answer that
    // settles it: nothing is sent on the program's own).
    const std::optional<Journal::Entry>& OpenEntry() const { return m_open; }
    bool Unanswered() const { return m_open && m_open->Current == Journal::State::Sending; }

    // The operator closes the unanswered entry: the job is sent again (Resent) or counted as not
    // done (CountedNotDone).
    void Settle(Journal::CloseReason reason);
    // The job file carries the answer now: its entry is closed.
    void WrittenBack();

    std::optional<HttpResult> RecordedReply(Endpoint endpoint) override;
    void Sending(Endpoint endpoint, const HttpRequest& request) override;
    void Received(const HttpResult& result) override;

private:
    Journal& m_journal;
    DeviceLink& m_link;
    JobIdentity m_job;
    QString m_type;
    std::optional<Journal::Entry> m_open;
    std::optional<qint64> m_current; // the entry the exchange in progress (or applied) belongs to
    bool m_answered = false; // the current entry holds an answer to apply
    bool m_sale = false;
};

} // namespace orvento
