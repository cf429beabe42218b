/*
 * Ties one job's device exchange to the journal. The constructor and Refresh load the job's open
 * entry. RecordedReply replays that entry's stored reply instead of sending. Sending commits a new
 * entry before the request leaves, and Received sorts what came back into a closed, answered or
 * still unsettled entry. m_current names this pass's entry, and m_answered says whether it holds
 * an answer to apply. A reply the journal cannot take goes onto the shared unrecorded list before
 * the failure is thrown again.
 */
#include "inbox/JournalledJob.h"

#include "app/ActivityLog.h"
#include "device/DeviceLink.h"
#include "device/DeviceReply.h"
#include "device/ReplyText.h"
#include "platform/Error.h"

namespace orvento {

namespace {

// "CompleteSale": the last part of the endpoint's address.
QString EndpointName(Endpoint endpoint)
{
    // An address ending in "/CompleteSale" gives "CompleteSale"; with no slash, lastIndexOf gives
    // -1 and the whole address is kept.
    const QString address = EndpointTemplate(endpoint);
    return address.mid(address.lastIndexOf(u'/') + 1);
}

QByteArray Bytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

bool IsJsonObject(const HttpResult& result)
{
    try {
        // Any Error, from decoding by content type or from parsing, counts as not an object.
        DeviceReply::Parse(DecodeReplyText(Bytes(result.Body), result.ContentType));
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace

JournalledJob::JournalledJob(Journal& journal, DeviceLink& link, JobIdentity job, QString type, bool fiscal,
    std::vector<UnrecordedReply>& unrecorded)
    : m_journal(journal)
    , m_link(link)
    , m_job(std::move(job))
    , m_type(std::move(type))
    , m_fiscal(fiscal)
    , m_unrecorded(unrecorded)
    , m_open(journal.FindOpen(m_job))
{
}

void JournalledJob::Refresh()
{
    m_open = m_journal.FindOpen(m_job);
}

void JournalledJob::Resend()
{
    // With no open entry there is nothing to close, and the call does nothing.
    if (!m_open)
        return;
    m_journal.Close(m_open->Id, Journal::CloseReason::Resent);
    m_open.reset();
}

void JournalledJob::SettledByOperator(Journal::CloseReason reason, QString settlement)
{
    if (!m_open)
        return;
    // The open entry becomes this pass's answered entry, so AnsweredEntry returns it and its
    // write-back closes with `reason`.
    m_current = m_open->Id;
    m_answered = true;
    m_writeBackReason = reason;
    m_settlement = std::move(settlement);
}

void JournalledJob::LogApplied(const QDateTime& at) const
{
    QString line = QStringLiteral("Kayıtlı cevap uygulandı (%1): %2")
                       .arg(LogTimeStamp(at, m_link.Regional.TimeSeparator), m_job.FileName);
    if (!m_renamedFrom.isEmpty())
        line += QStringLiteral(" (%1 → %2)").arg(m_renamedFrom, m_job.FileName);
    WriteLog(m_link.Port(), line);
}

std::optional<HttpResult> JournalledJob::RecordedReply(Endpoint endpoint)
{
    // Replays only a reply recorded for this same endpoint on an entry that is Answered or
    // WritingBack. An operator's settlement being written again is excluded, since its answer did
    // not come from the device.
    if (!m_open || !m_open->Answer || m_open->Endpoint != EndpointName(endpoint) || SettledBefore()
        || (m_open->Current != Journal::State::Answered && m_open->Current != Journal::State::WritingBack))
        return std::nullopt;
    m_current = m_open->Id;
    m_answered = true;
    m_reply = m_open->Answer;
    LogApplied(m_open->AnsweredAt);
    HttpResult recorded;
    recorded.Result = HttpResult::Outcome::Replied;
    // The version is fixed; status, content type and body are the recorded reply's bytes.
    recorded.HttpVersion = "HTTP/1.1";
    recorded.StatusCode = m_open->Answer->Status;
    recorded.ContentType = m_open->Answer->ContentType.toStdString();
    recorded.Body = m_open->Answer->Body.toStdString();
    return recorded;
}

void JournalledJob::Sending(Endpoint endpoint, const HttpRequest& request)
{
    // Each send starts a fresh attempt: what an earlier exchange of this pass left is dropped.
    m_answered = false;
    m_held = false;
    m_reply.reset();
    m_current = m_journal.RecordSending(m_job, m_type, EndpointName(endpoint), Bytes(request.Body), m_amount, m_warnings);
}

void JournalledJob::Record(
    const Journal::Reply& reply, Journal::State state, std::optional<Journal::CloseReason> reason)
{
    try {
        m_journal.RecordReply(*m_current, reply, state, reason);
    } catch (const Error& e) {
        // The device has answered: that answer must not be taken for a missing one later.
        m_unrecorded.push_back({ *m_current, reply, state, reason });
        // Keeps SentWithoutAnswer false: an answer did arrive and is held in memory, so the
        // outcome is not unknown.
        m_held = true;
        throw Error(e.Message())
            .WithCause(QStringLiteral("Cihazın cevabı geldi ama iş kaydına yazılamadı; program açık kaldıkça cevap "
                                      "saklanıyor ve servis yeniden açıldığında önce kaydedilip uygulanacak."));
    }
}

void JournalledJob::Received(const HttpResult& result)
{
    if (!m_current)
        return;
    using State = Journal::State;
    using Reason = Journal::CloseReason;
    // Nothing reached the device, so the entry closes and the job may be sent again.
    if (result.Result == HttpResult::Outcome::CertificateMismatch || result.NothingSent) {
        m_journal.Close(*m_current, Reason::NothingSent);
        m_current.reset();
        return;
    }
    // Anything else that ended without a reply may have reached the device: the entry stays
    // open, and the job is not sent again without the operator.
    if (result.Result != HttpResult::Outcome::Replied)
        return;

    m_reply = Journal::Reply { result.StatusCode, Bytes(result.ContentType), Bytes(result.Body) };
    // Example: 503 closes with DeviceFailure; 200 with a readable body stays Answered; 200 with an
    // unreadable body stays Sending for a fiscal job, else closes with UnreadableReply.
    if (result.StatusCode >= 500) {
        Record(*m_reply, State::Closed, Reason::DeviceFailure);
        m_current.reset();
    } else if (IsJsonObject(result)) {
        Record(*m_reply, State::Answered);
        m_answered = true;
    } else if (m_fiscal) {
        // A fiscal job answered with something we cannot read may have been completed all the same.
        Record(*m_reply, State::Sending);
    } else {
        Record(*m_reply, State::Closed, Reason::UnreadableReply);
        m_current.reset();
    }
}

void JournalledJob::ReplyNotApplicable()
{
    // Only an answer received or replayed in this pass can be withdrawn.
    if (!m_current || !m_answered || !m_reply)
        return;
    m_answered = false;
    if (m_fiscal) {
        Record(*m_reply, Journal::State::Sending);
        return;
    }
    Record(*m_reply, Journal::State::Closed, Journal::CloseReason::UnreadableReply);
    m_current.reset();
}

} // namespace orvento
