/*
 * Window side of a receipt service running alone in another process. It connects over the folder's
 * local socket, checks that the far end is the folder's lock holder, and turns the
 * newline-delimited JSON the service sends into the session's signals and cached state. Attach
 * opens the socket and reads the service's first burst synchronously. Read and Handle then run on
 * readyRead, and Lost tears everything down on disconnect so the retry timer can attach again.
 * m_status, m_fields, m_busy and the two paths are the cache the getters return.
 */
#include "service/ServiceClient.h"

#include "app/DailyLogFile.h"
#include "inbox/InstanceLock.h"
#include "inbox/Journal.h"
#include "platform/LocalPeer.h"
#include "service/ServiceMessages.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>

namespace orvento {

using namespace ServiceMessages;

namespace {

// Every message starts as an object holding only its kind under "t"; callers insert the rest.
QJsonObject Kind(const char* kind)
{
    return { { "t", QString::fromLatin1(kind) } };
}

} // namespace

ServiceClient::ServiceClient(const QString& folder)
    : m_folder(folder)
    , m_journalPath(QDir(folder).filePath(QString::fromLatin1(Journal::FileName)))
    , m_logFolder(QDir(folder).filePath(QString::fromLatin1(DailyLogFile::FolderName)))
{
    // Until a service's status arrives, the window shows the service as absent and stopped; Lost
    // restores the same placeholder.
    m_status.Absent = true;
    m_status.Running = false;
    m_status.State = ServiceState::Stopped;
    // Each retry waits at most 500 ms, less than Attach's default, so a missing service blocks the
    // caller only briefly.
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (!m_attached)
            Attach(500);
    });
}

ServiceClient::~ServiceClient()
{
    if (m_socket) {
        // Detached first, so that aborting the socket does not run Lost, and emit its signals, on
        // an object being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

bool ServiceClient::Connect(QLocalSocket& socket, const QString& folder, Role role, int timeoutMs)
{
    socket.connectToServer(SocketName(folder, role));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // Only the process that holds the folder's lock is the program of this folder.
    const std::optional<LocalPeer> peer = PeerOf(socket.socketDescriptor(), true);
    const std::optional<qint64> holder = InstanceLock::Holder(folder);
    // If either process id cannot be found, or they differ, the connection is dropped and the
    // caller sees false, as if nobody listened.
    if (!peer || !holder || peer->ProcessId != *holder) {
        socket.abort();
        return false;
    }
    return true;
}

QString ServiceClient::AskToShow(const QString& folder, int timeoutMs)
{
    QLocalSocket socket;
    // The service-alone name is tried first; when it answers, "service" is returned at once and no
    // show request is sent to it.
    if (Connect(socket, folder, Role::ServiceAlone, timeoutMs))
        return QStringLiteral("service");
    if (!Connect(socket, folder, Role::Window, timeoutMs))
        return {};
    // Not waited for: a window in the middle of an exchange comes forward once it is over.
    socket.write(Line(Kind("show")));
    // The local socket is destroyed on return, so the line is pushed out before disconnecting.
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return QStringLiteral("window");
}

bool ServiceClient::Attach(int timeoutMs)
{
    if (m_attached)
        return true;
    // Parented to the client; on failure it is deleted here, on success Lost schedules its
    // deletion.
    auto* socket = new QLocalSocket(this);
    if (!Connect(*socket, m_folder, Role::ServiceAlone, timeoutMs)) {
        socket->abort();
        delete socket;
        return false;
    }
    // m_attached is set before the signals are connected and the attach request goes out, so a
    // disconnect during the first reads goes through Lost.
    m_socket = socket;
    m_buffer.clear();
    m_attached = true;
    connect(m_socket, &QLocalSocket::readyRead, this, &ServiceClient::Read);
    connect(m_socket, &QLocalSocket::disconnected, this, &ServiceClient::Lost);
    Send(Kind("attach"));
    // What it sends at once (its hello, status, fields, an open question) is read before this returns.
    const QDeadlineTimer deadline(timeoutMs);
    // Blocks until m_status.Absent turns false, the deadline passes or Lost clears m_socket; each
    // wait gets only the time left, e.g. 2000 ms in total with 1400 ms spent leaves 600.
    while (m_status.Absent && !deadline.hasExpired() && m_socket && m_socket->waitForReadyRead(int(deadline.remainingTime())))
        Read();
    // One last Read picks up bytes that arrived after the loop stopped waiting.
    if (m_socket)
        Read();
    // False when the connection was lost while reading, since Lost resets m_attached.
    return m_attached;
}

void ServiceClient::KeepTrying(int intervalMs)
{
    m_retry.start(intervalMs);
}

void ServiceClient::Lost()
{
    if (!m_attached)
        return;
    m_attached = false;
    m_busy = false;
    // Lost runs from the socket's own disconnected signal, so the socket is deleted later rather
    // than here.
    m_socket->deleteLater();
    m_socket = nullptr;
    m_status = {};
    m_status.Absent = true;
    m_status.Running = false;
    m_status.State = ServiceState::Stopped;
    emit Disconnected();
    emit StatusChanged();
}

void ServiceClient::Read()
{
    if (!m_socket)
        return;
    // Bytes are appended because a message can arrive split over several reads; Next leaves an
    // unfinished line in m_buffer.
    m_buffer += m_socket->readAll();
    while (std::optional<QJsonObject> message = Next(m_buffer)) {
        Handle(*message);
        // A handler's receivers may lead to Lost, which clears m_socket; the loop stops instead of
        // using it.
        if (!m_socket)
            return;
    }
}

void ServiceClient::Handle(const QJsonObject& m)
{
    const QString kind = m.value("t").toString();
    if (kind == QLatin1String("status")) {
        m_status = ToStatus(m.value("status").toObject());
        emit StatusChanged();
    } else if (kind == QLatin1String("log")) {
        QStringList lines;
        for (const QJsonValue& line : m.value("lines").toArray())
            lines.append(line.toString());
        emit LogLines(lines);
    } else if (kind == QLatin1String("fields")) {
        m_fields = ToFields(m.value("fields").toObject());
        emit FieldsChanged();
    } else if (kind == QLatin1String("paths")) {
        // The service's own paths replace the ones the constructor derived from the folder.
        m_journalPath = m.value("journal").toString();
        m_logFolder = m.value("logs").toString();
    } else if (kind == QLatin1String("hint")) {
        emit TrayHint(m.value("text").toString());
    } else if (kind == QLatin1String("balloon")) {
        emit Balloon(m.value("title").toString(), m.value("text").toString());
    } else if (kind == QLatin1String("message")) {
        emit Message(m.value("text").toString());
    } else if (kind == QLatin1String("error")) {
        emit ErrorRaised(m.value("text").toString(), m.value("explanation").toString());
    } else if (kind == QLatin1String("question")) {
        emit QuestionAsked(ToJob(m.value("job").toObject()));
    } else if (kind == QLatin1String("withdrawn")) {
        emit QuestionWithdrawn(m.value("id").toString().toLongLong());
    } else if (kind == QLatin1String("exchange")) {
        // m_busy mirrors the service's exchange state; RunOperation refuses locally while it is
        // true.
        m_busy = m.value("on").toBool();
        if (m_busy)
            emit ExchangeBegan();
        else
            emit ExchangeEnded();
    } else if (kind == QLatin1String("passCompleted")) {
        emit PassCompleted();
    } else if (kind == QLatin1String("operationFinished")) {
        const int operation = m.value("operation").toInt();
        // Operation numbers outside 0 to CancelSale are dropped rather than cast.
        if (operation >= 0 && operation <= int(ManualOperation::CancelSale))
            emit OperationFinished(ManualOperation(operation), m.value("failed").toBool());
    } else if (kind == QLatin1String("idle")) {
        // Idle also clears m_busy, so RunOperation accepts again even if no exchange-off message
        // came.
        m_busy = false;
        emit Idle();
    }
}

void ServiceClient::Send(const QJsonObject& message)
{
    if (!m_socket)
        return;
    m_socket->write(Line(message));
    // Flushed at once so the line does not wait for the event loop to be written.
    m_socket->flush();
}

ServiceStatus ServiceClient::Status() const
{
    return m_status;
}

void ServiceClient::SetFields(const DeviceFields& fields)
{
    // Cached before sending so Fields() returns the new values at once; the service's fields
    // broadcast later overwrites them with what it kept.
    m_fields = fields;
    QJsonObject message = Kind("fields");
    message.insert("fields", FromFields(fields));
    Send(message);
}

void ServiceClient::Resume()
{
    Send(Kind("resume"));
}

void ServiceClient::Stop()
{
    Send(Kind("stop"));
}

bool ServiceClient::RunOperation(ManualOperation operation, const QString& invoiceNo)
{
    // Nothing reaches the device without a service; one operation at a time.
    if (!m_attached || m_busy)
        return false;
    QJsonObject message = Kind("run");
    message.insert("operation", int(operation));
    message.insert("invoice", invoiceNo);
    Send(message);
    // True means only that the request was written, not that the service ran it.
    return true;
}

void ServiceClient::Answer(qint64 id, const UnansweredJobAnswer& answer)
{
    Send(FromAnswer(id, answer));
}

} // namespace orvento
