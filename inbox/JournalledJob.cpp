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
        DeviceReply::Parse(DecodeReplyText(Bytes(result.Body), result.ContentType));
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace

JournalledJob::JournalledJob(Journal& journal, DeviceLink& link, JobIdentity job, QString type)
    : m_journal(journal)
    , m_link(link)
    , m_job(std::move(job))
    , m_type(std::move(type))
    , m_open(journal.FindOpen(m_job))
{
}

void JournalledJob::Settle(Journal::CloseReason reason)
{
    if (!m_open)
        return;
    m_journal.Close(m_open->Id, reason);
    m_open.reset();
}

void JournalledJob::WrittenBack()
{
    // Only an answer can have reached the file; an exchange still waiting for one stays open.
    if (!m_current || !m_answered)
        return;
    m_journal.Close(*m_current, Journal::CloseReason::WrittenBack);
    m_current.reset();
    m_open.reset();
}

std::optional<HttpResult> JournalledJob::RecordedReply(Endpoint endpoint)
{
    if (!m_open || m_open->Current != Journal::State::Answered || !m_open->Answer
        || m_open->Endpoint != EndpointName(endpoint))
        return std::nullopt;
    m_current = m_open->Id;
    m_answered = true;
    WriteLog(m_link.Port(),
        QStringLiteral("Kayıtlı cevap uygulandı (%1): %2")
            .arg(LogTimeStamp(m_open->AnsweredAt, m_link.Regional.TimeSeparator), m_job.FileName));
    HttpResult recorded;
    recorded.Result = HttpResult::Outcome::Replied;
    recorded.HttpVersion = "HTTP/1.1";
    recorded.StatusCode = m_open->Answer->Status;
    recorded.ContentType = m_open->Answer->ContentType.toStdString();
    recorded.Body = m_open->Answer->Body.toStdString();
    return recorded;
}

void JournalledJob::Sending(Endpoint endpoint, const HttpRequest& request)
{
    m_sale = endpoint == Endpoint::CompleteSale;
    m_answered = false;
    m_current = m_journal.RecordSending(m_job, m_type, EndpointName(endpoint), Bytes(request.Body));
}

void JournalledJob::Received(const HttpResult& result)
{
    if (!m_current)
        return;
    using State = Journal::State;
    using Reason = Journal::CloseReason;
    const qint64 id = *m_current;
    if (result.Result == HttpResult::Outcome::CertificateMismatch || result.NothingSent) {
        m_journal.Close(id, Reason::NothingSent);
        m_current.reset();
        return;
    }
    // Anything else that ended without a reply may have reached the device: the entry stays
    // open, and the job is not sent again without the operator.
    if (result.Result != HttpResult::Outcome::Replied)
        return;

    const Journal::Reply reply { result.StatusCode, Bytes(result.ContentType), Bytes(result.Body) };
    if (result.StatusCode >= 500) {
        m_journal.RecordReply(id, reply, State::Closed, Reason::DeviceFailure);
        m_current.reset();
    } else if (IsJsonObject(result)) {
        m_journal.RecordReply(id, reply, State::Answered);
        m_answered = true;
    } else if (m_sale) {
        // A sale answered with something we cannot read may have been completed all the same.
        m_journal.RecordReply(id, reply, State::Sending);
    } else {
        m_journal.RecordReply(id, reply, State::Closed, Reason::UnreadableReply);
        m_current.reset();
    }
}

} // namespace orvento
