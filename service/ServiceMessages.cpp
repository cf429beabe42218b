/*
 * Wire format shared by ServiceServer and ServiceClient: socket names per folder and role, one
 * compact JSON object per line, and conversions between JSON and the service's status, fields,
 * jobs and answers. The To functions take Qt's default for any missing key, and enum values are
 * range-checked before casting.
 */
#include "service/ServiceMessages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace orvento::ServiceMessages {

QString SocketName(const QString& folder, Role role)
{
    const QString name = role == Role::ServiceAlone ? QStringLiteral("orvento-connection") : QStringLiteral("orvento-connection-window");
#ifdef _WIN32
    // On Windows the name is the role's prefix plus the first 16 hex characters of the SHA-256 of
    // the lowercased, cleaned absolute path, so differently written paths to one folder meet on
    // one pipe.
    const QByteArray canonical = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()).toLower().toUtf8();
    return name + u'-'
        + QString::fromLatin1(QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex().left(16));
#else
    // Elsewhere the socket is a file inside the folder itself, e.g.
    // <folder>/orvento-connection.sock.
    return QDir(folder).absoluteFilePath(name + QStringLiteral(".sock"));
#endif
}

QByteArray Line(const QJsonObject& message)
{
    // Compact JSON holds no raw newline (newlines inside strings are escaped), so the trailing
    // '\n' is an unambiguous end of message for Next.
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QJsonObject> Next(QByteArray& buffer)
{
    for (;;) {
        const qsizetype end = buffer.indexOf('\n');
        if (end < 0)
            return std::nullopt;
        const QByteArray line = buffer.left(end);
        // The line and its '\n' leave the buffer before parsing, so a bad line is consumed: with
        // "x\n{"t":"idle"}\n{"t" the call drops "x", returns the idle object and leaves "{"t" for
        // later.
        buffer.remove(0, end + 1);
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject())
            return document.object();
    }
}

QJsonObject FromStatus(const ServiceStatus& s)
{
    return { { "state", int(s.State) }, { "running", s.Running }, { "reason", s.Reason },
        { "waiting", s.WaitingJobs }, { "operatorWaiting", s.OperatorWaiting }, { "question", s.Question },
        { "lastJob", s.LastJob }, { "lastJobName", s.LastJobName }, { "lastJobFolder", s.LastJobFolder } };
}

ServiceStatus ToStatus(const QJsonObject& o)
{
    ServiceStatus s;
    const int state = o.value("state").toInt();
    // A missing or unknown state number falls back to Stopped instead of producing an undeclared
    // enum value.
    s.State = state >= 0 && state <= int(ServiceState::WaitingForOperator) ? ServiceState(state) : ServiceState::Stopped;
    s.Running = o.value("running").toBool();
    s.Reason = o.value("reason").toString();
    s.WaitingJobs = o.value("waiting").toInt();
    s.OperatorWaiting = o.value("operatorWaiting").toInt();
    s.Question = o.value("question").toString();
    s.LastJob = o.value("lastJob").toString();
    s.LastJobName = o.value("lastJobName").toString();
    s.LastJobFolder = o.value("lastJobFolder").toString();
    return s;
}

QJsonObject FromFields(const DeviceFields& f)
{
    return { { "eATKodu", f.eATKodu }, { "cbPort", f.cbPort }, { "eIpAdres", f.eIpAdres } };
}

DeviceFields ToFields(const QJsonObject& o)
{
    return { o.value("eATKodu").toString(), o.value("cbPort").toString(), o.value("eIpAdres").toString() };
}

QJsonObject FromJob(const UnansweredJob& j)
{
    // 64-bit ids travel as decimal strings because JSON numbers are read back as doubles, which
    // cannot hold every qint64 exactly.
    return { { "id", QString::number(j.Id) }, { "jobId", QString::number(j.JobId) }, { "name", j.Name },
        { "type", j.Type }, { "amount", j.Amount }, { "sentAt", j.SentAt.toMSecsSinceEpoch() }, { "text", j.Text } };
}

UnansweredJob ToJob(const QJsonObject& o)
{
    UnansweredJob j;
    j.Id = o.value("id").toString().toLongLong();
    j.JobId = o.value("jobId").toString().toLongLong();
    j.Name = o.value("name").toString();
    j.Type = o.value("type").toString();
    j.Amount = o.value("amount").toString();
    // The time is a millisecond count read as a double; when it is missing this gives 0, the
    // epoch.
    j.SentAt = QDateTime::fromMSecsSinceEpoch(qint64(o.value("sentAt").toDouble()));
    j.Text = o.value("text").toString();
    return j;
}

QJsonObject FromAnswer(qint64 id, const UnansweredJobAnswer& a)
{
    return { { "t", "answer" }, { "id", QString::number(id) }, { "choice", int(a.Choice) }, { "invoice", a.InvoiceNo } };
}

UnansweredJobAnswer ToAnswer(const QJsonObject& o)
{
    // The -1 default makes a missing choice take the same path as an unknown one.
    const int choice = o.value("choice").toInt(-1);
    // Anything unknown holds the job: the answer that sends nothing.
    if (choice < 0 || choice > int(UnansweredJobChoice::CompletedOnDevice))
        return {};
    return { UnansweredJobChoice(choice), o.value("invoice").toString() };
}

} // namespace orvento::ServiceMessages
