#pragma once

#include <QObject>
#include <QString>

#include <vector>

class QLocalServer;
class QLocalSocket;

namespace orvento {

class ReceiptService;

// The program's local socket, beside its folder: a second start asks the running copy to come
// forward through it, and where the service runs alone, windows attach through it to see what the
// service publishes and pass the operator's clicks and answers on. Only the service's own user
// and the administrator may connect (on Linux the socket file is the user's alone, and the peer's
// user is checked as well).
class ServiceServer final : public QObject {
    Q_OBJECT
public:
    // `service`: windows may attach to it (the service runs alone); null where the window runs the
    // service itself and only a second start's request to come forward is taken.
    ServiceServer(const QString& folder, ReceiptService* service);
    ~ServiceServer() override;

    // Starts listening; false (with the reason in ErrorText) when the socket cannot be made.
    bool Listen();
    QString ErrorText() const { return m_error; }
    QString Name() const { return m_name; }
    int AttachedWindows() const;

signals:
    // A second start of the program asks to see the running one's window.
    void ShowRequested();

private:
    struct Peer {
        QLocalSocket* Socket = nullptr;
        QByteArray Buffer;
        bool Attached = false; // a window: it hears everything the service publishes
    };
    void Accept();
    void Read(Peer& peer);
    void Handle(Peer& peer, const class QJsonObject& message);
    void Send(QLocalSocket* socket, const QJsonObject& message);
    void Broadcast(const QJsonObject& message);
    void SendEverything(QLocalSocket* socket);

    QString m_name;
    ReceiptService* m_service;
    QLocalServer* m_server;
    std::vector<Peer> m_peers;
    QString m_error;
};

} // namespace orvento
