#pragma once

#include "platform/Clock.h"
#include "service/ServiceMessages.h"
#include "service/ServiceSession.h"

#include <QByteArray>
#include <QTimer>

class QJsonObject;
class QLocalSocket;

namespace orvento {

// A window's view of a receipt service running alone in another process of the same folder, over
// the local socket: what the service publishes arrives as the session's signals, and what the
// operator does goes to the service. Before anything is believed, the other end must be the
// process that holds the folder's lock. While no service answers, the status says so and nothing
// that would reach the device is offered; the client keeps trying to attach.
class ServiceClient final : public ServiceSession {
    Q_OBJECT
public:
    explicit ServiceClient(const QString& folder);
    ~ServiceClient() override;

    // Connects and attaches, waiting at most `timeoutMs`; false when no service of this folder answers.
    bool Attach(int timeoutMs = 2000);
    bool Attached() const { return m_attached; }
    // Keeps trying to attach every `intervalMs` while it is not attached.
    void KeepTrying(int intervalMs = 2000);

    // A second start: asks the copy that runs in `folder` to come forward. What it is ("window" or
    // "service"), or empty when none answered as the folder's lock holder.
    static QString AskToShow(const QString& folder, int timeoutMs = 2000);

    // ServiceSession
    ServiceStatus Status() const override;
    DeviceFields Fields() const override { return m_fields; }
    bool Busy() const override { return m_busy; }
    QString JournalPath() const override { return m_journalPath; }
    QString LogFolder() const override { return m_logFolder; }
    void SetFields(const DeviceFields& fields) override;
    void Resume() override;
    void Stop() override;
    bool RunOperation(ManualOperation operation, const QString& invoiceNo) override;
    void Answer(qint64 id, const UnansweredJobAnswer& answer) override;
    void ReadRegionalSettings() override { }

private:
    // Connected to the process that holds the folder's lock, listening as `role`; false when no such
    // process listens so.
    static bool Connect(QLocalSocket& socket, const QString& folder, ServiceMessages::Role role, int timeoutMs);
    void Read();
    void Handle(const QJsonObject& message);
    void Send(const QJsonObject& message);
    void Lost();

    QString m_folder;
    QLocalSocket* m_socket = nullptr;
    QByteArray m_buffer;
    bool m_attached = false;
    bool m_busy = false;
    ServiceStatus m_status;
    DeviceFields m_fields;
    QString m_journalPath;
    QString m_logFolder;
    QTimer m_retry;
};

} // namespace orvento
