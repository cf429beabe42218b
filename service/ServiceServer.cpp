/*
 * Listening end of the folder's local socket. Each accepted connection becomes a Peer with its own
 * line buffer. Read splits that buffer into messages and Handle acts on them. A peer hears
 * broadcasts only after it has sent "attach". With a ReceiptService, each forwarded session signal
 * becomes a message broadcast to attached peers, and an attach is answered with a snapshot of the
 * current state. Without one, only "show" requests are acted on.
 */
#include "service/ServiceServer.h"

#include "platform/LocalPeer.h"
#include "service/ReceiptService.h"
#include "service/ServiceMessages.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>

namespace orvento {

using namespace ServiceMessages;

namespace {

QJsonObject Kind(const char* kind)
{
    return { { "t", QString::fromLatin1(kind) } };
}

// Takes the object by value and returns it, so insertions chain as With(With(...), ...).
QJsonObject With(QJsonObject object, const char* key, const QJsonValue& value)
{
    object.insert(QString::fromLatin1(key), value);
    return object;
}

} // namespace

ServiceServer::ServiceServer(const QString& folder, ReceiptService* service)
    : m_name(SocketName(folder, service ? Role::ServiceAlone : Role::Window))
    , m_service(service)
    , m_server(new QLocalServer(this))
{
    // Restricts access to the user running this process; Accept checks the peer's user again.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &ServiceServer::Accept);
    if (!m_service)
        return;
    ReceiptService* s = m_service;
    // Each forwarded signal reads the service's value at emit time, so windows receive the status
    // and fields the service then holds.
    connect(s, &ServiceSession::StatusChanged, this,
        [this, s] { Broadcast(With(Kind("status"), "status", FromStatus(s->Status()))); });
    connect(s, &ServiceSession::LogLines, this,
        [this](const QStringList& lines) { Broadcast(With(Kind("log"), "lines", QJsonArray::fromStringList(lines))); });
    connect(s, &ServiceSession::FieldsChanged, this,
        [this, s] { Broadcast(With(Kind("fields"), "fields", FromFields(s->Fields()))); });
    connect(s, &ServiceSession::TrayHint, this,
        [this](const QString& hint) { Broadcast(With(Kind("hint"), "text", hint)); });
    connect(s, &ServiceSession::Balloon, this, [this](const QString& title, const QString& text) {
        Broadcast(With(With(Kind("balloon"), "title", title), "text", text));
    });
    connect(s, &ServiceSession::Message, this,
        [this](const QString& text) { Broadcast(With(Kind("message"), "text", text)); });
    connect(s, &ServiceSession::ErrorRaised, this, [this](const QString& text, const QString& explanation) {
        Broadcast(With(With(Kind("error"), "text", text), "explanation", explanation));
    });
    connect(s, &ServiceSession::QuestionAsked, this,
        [this](const UnansweredJob& job) { Broadcast(With(Kind("question"), "job", FromJob(job))); });
    connect(s, &ServiceSession::QuestionWithdrawn, this,
        [this](qint64 id) { Broadcast(With(Kind("withdrawn"), "id", QString::number(id))); });
    connect(s, &ServiceSession::ExchangeBegan, this, [this] { Broadcast(With(Kind("exchange"), "on", true)); });
    connect(s, &ServiceSession::ExchangeEnded, this, [this] { Broadcast(With(Kind("exchange"), "on", false)); });
    connect(s, &ServiceSession::PassCompleted, this, [this] { Broadcast(Kind("passCompleted")); });
    connect(s, &ServiceSession::OperationFinished, this, [this](ManualOperation operation, bool failed) {
        Broadcast(With(With(Kind("operationFinished"), "operation", int(operation)), "failed", failed));
    });
    connect(s, &ServiceSession::Idle, this, [this] { Broadcast(Kind("idle")); });
}

ServiceServer::~ServiceServer()
{
    m_server->close();
}

bool ServiceServer::Listen()
{
    // Whoever calls this holds the folder's lock: a socket left there is a crashed copy's.
    QLocalServer::removeServer(m_name);
    if (!m_server->listen(m_name)) {
        // Kept for ErrorText.
        m_error = m_server->errorString();
        return false;
    }
#ifndef _WIN32
    // Read and write for the service's user alone (a socket needs no execute bit).
    QFile::setPermissions(m_name, QFile::ReadOwner | QFile::WriteOwner);
#endif
    return true;
}

int ServiceServer::AttachedWindows() const
{
    // Connections that never sent attach are not counted.
    return int(std::count_if(m_peers.begin(), m_peers.end(), [](const Peer& p) { return p.Attached; }));
}

void ServiceServer::Accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Only the service's own user and the administrator may drive the device through it.
        const std::optional<LocalPeer> peer = PeerOf(socket->socketDescriptor(), false);
        // Rejected when the peer cannot be identified, or when its user id is known and is neither
        // this process's user nor 0.
        if (!peer || (peer->UserId && *peer->UserId != OwnUserId() && *peer->UserId != 0)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Slots find the peer again by socket pointer instead of holding a reference, because
        // adding or erasing entries moves the vector's elements.
        m_peers.push_back({ socket, {}, false });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const auto it = std::find_if(m_peers.begin(), m_peers.end(), [socket](const Peer& p) { return p.Socket == socket; });
            if (it != m_peers.end())
                Read(*it);
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // The socket is deleted later because this runs inside its own signal.
            std::erase_if(m_peers, [socket](const Peer& p) { return p.Socket == socket; });
            socket->deleteLater();
        });
    }
}

void ServiceServer::Read(Peer& peer)
{
    QLocalSocket* const socket = peer.Socket;
    peer.Buffer += socket->readAll();
    // A buffer over MaxLine with no line end cannot finish a message in time, e.g. 1,048,577 bytes
    // without '\n', so the connection is aborted and nothing is parsed.
    if (peer.Buffer.size() > MaxLine && !peer.Buffer.contains('\n')) {
        socket->abort();
        return;
    }
    // Handling a message may run the service (a manual operation) and with it the event loop, in
    // which this peer may go: the buffer is taken message by message and the peer looked up again.
    for (;;) {
        // Looked up on every pass, since a handled message may run the event loop and a disconnect
        // may remove this peer or move the vector.
        const auto it = std::find_if(m_peers.begin(), m_peers.end(), [socket](const Peer& p) { return p.Socket == socket; });
        if (it == m_peers.end())
            return;
        const std::optional<QJsonObject> message = Next(it->Buffer);
        if (!message) {
            // What came while a message was handled raises no second readyRead.
            if (socket->bytesAvailable() <= 0)
                return;
            it->Buffer += socket->readAll();
            continue;
        }
        // Next has already taken the message out of the buffer, so a Read re-entered during Handle
        // does not see it again.
        Handle(*it, *message);
    }
}

void ServiceServer::Handle(Peer& peer, const QJsonObject& message)
{
    const QString kind = message.value("t").toString();
    // show is taken from any peer, attached or not, and also when this server has no service.
    if (kind == QLatin1String("show")) {
        emit ShowRequested();
        return;
    }
    if (!m_service)
        return;
    ReceiptService& s = *m_service;
    QLocalSocket* const socket = peer.Socket;
    // attach marks the peer and sends the full current state to that socket alone.
    if (kind == QLatin1String("attach")) {
        peer.Attached = true;
        SendEverything(socket);
    } else if (!peer.Attached) {
        return;
    } else if (kind == QLatin1String("fields")) {
        s.SetFields(ToFields(message.value("fields").toObject()));
        // The value the service kept is broadcast to all attached windows, the sender included, so
        // each shows the same fields.
        Broadcast(With(Kind("fields"), "fields", FromFields(s.Fields())));
    } else if (kind == QLatin1String("resume")) {
        s.Resume();
    } else if (kind == QLatin1String("stop")) {
        s.Stop();
    } else if (kind == QLatin1String("run")) {
        const int operation = message.value("operation").toInt(-1);
        // A missing operation reads as -1 and, like any out-of-range number, is dropped without a
        // reply.
        if (operation < 0 || operation > int(ManualOperation::CancelSale))
            return;
        // One manual operation at a time, whichever window asks.
        if (!s.RunOperation(ManualOperation(operation), message.value("invoice").toString()))
            Send(socket, With(Kind("refused"), "operation", operation));
    } else if (kind == QLatin1String("answer")) {
        // The id travels as a decimal string; a malformed one reads as 0.
        s.Answer(message.value("id").toString().toLongLong(), ToAnswer(message));
    }
}

void ServiceServer::SendEverything(QLocalSocket* socket)
{
    ReceiptService& s = *m_service;
    // Status goes first because the client's Attach stops waiting once a status has arrived; the
    // rest follows in the same burst.
    Send(socket, With(Kind("status"), "status", FromStatus(s.Status())));
    Send(socket, With(Kind("fields"), "fields", FromFields(s.Fields())));
    Send(socket, With(With(Kind("paths"), "journal", s.JournalPath()), "logs", s.LogFolder()));
    // exchange is sent only when busy, since a newly attached client starts with m_busy false.
    if (s.Busy())
        Send(socket, With(Kind("exchange"), "on", true));
    if (s.OpenQuestion())
        Send(socket, With(Kind("question"), "job", FromJob(*s.OpenQuestion())));
}

void ServiceServer::Send(QLocalSocket* socket, const QJsonObject& message)
{
    socket->write(Line(message));
    socket->flush();
}

void ServiceServer::Broadcast(const QJsonObject& message)
{
    // Serialised once and written to every attached peer; peers that have not attached get
    // nothing.
    const QByteArray line = Line(message);
    for (const Peer& peer : m_peers)
        if (peer.Attached) {
            peer.Socket->write(line);
            peer.Socket->flush();
        }
}

} // namespace orvento
