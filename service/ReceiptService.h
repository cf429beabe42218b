#pragma once

#include "app/OperatorPort.h"
#include "service/ServiceSession.h"
#include "service/StatusFile.h"

#include <QTimer>

#include <optional>

class QEventLoop;

namespace orvento {

class Bridge;
class DeviceLink;
class InboxPoller;

// The automatic receipt service ("TAVRO Otomatik Fiş Servisi") without a window: the tick and the
// arrivals that start passes, the service's state and why it stopped, the manual device operations
// and the operator's questions. It is the core's operator: what the core says it publishes, and
// windows (in this process, or over the local socket) subscribe and ask.
class ReceiptService final : public ServiceSession, public OperatorPort {
    Q_OBJECT
public:
    enum class Mode {
        // Beside its window, as the program always ran.
        WithWindow,
        // Alone (`--service`): nobody may be there to switch it on again, so a job that never
        // reached the device keeps its place and is tried again every RetryMs, and questions wait
        // until a window answers.
        Alone,
    };
    static constexpr int RetryMs = 30 * 1000;

    explicit ReceiptService(Bridge& bridge, Mode mode = Mode::WithWindow);
    ~ReceiptService() override;

    // Loads the device fields saved in Ayar.ini and starts the tick; whoever listens has subscribed.
    void Start();

    DeviceLink& Link() { return m_link; }
    InboxPoller& Poller() { return m_poller; }

    // The service's tick (every 1000 ms while it runs): one pass.
    QTimer* tmrOto;
    void tmrOtoTimer();

    // The program is ending: no pass starts any more, a running one ends once its job is recorded,
    // a question is left unanswered (the job stays); Finished follows once nothing runs, and the
    // status file says the service no longer runs.
    void Shutdown();
    bool ShuttingDown() const { return m_shuttingDown; }

    // ServiceSession
    ServiceStatus Status() const override { return m_status; }
    DeviceFields Fields() const override;
    bool Busy() const override { return m_busy; }
    QString JournalPath() const override;
    QString LogFolder() const override;
    void SetFields(const DeviceFields& fields) override;
    void Resume() override;
    void Stop() override;
    bool RunOperation(ManualOperation operation, const QString& invoiceNo) override;
    void Answer(qint64 id, const UnansweredJobAnswer& answer) override;
    void ReadRegionalSettings() override;
    void AnswerGrownJob(GrownJobChoice choice) override { m_grownChoice = choice; }
    // The question being asked, if any (a window that attaches is asked it too).
    const std::optional<UnansweredJob>& OpenQuestion() const { return m_question; }
    // Files in the inbox now.
    int CountWaitingJobs() const;

    // OperatorPort
    void AppendLogLines(const QStringList& lines) override;
    void ProcessPendingEvents() override;
    void SetTrayHint(const QString& hint) override { emit TrayHint(hint); }
    void ShowBalloon(const QString& title, const QString& text) override { emit Balloon(title, text); }
    void ShowMessage(const QString& text) override { emit Message(text); }
    void DeviceFieldsChanged() override { emit FieldsChanged(); }
    UnansweredJobAnswer AskUnansweredJob(const UnansweredJob& job) override;
    GrownJobChoice AskGrownJob(const QString& name, const QString& text) override;

signals:
    // Shutdown is complete.
    void Finished();

private:
    enum class Activity { None, Device, Operator };

    // Runs one handler; an error that escapes it is logged and published (ErrorRaised). With
    // `stopsService`, it also stops the service first. False when the handler failed.
    template <class Handler> bool Guarded(Handler&& handler, bool stopsService = false);
    void BeginExchange();
    void EndExchange();
    void StopService(const QString& reason);
    void PublishStatus();
    // The status file, when what it says has changed (or `always`); tried again shortly when a
    // reader holds it.
    void WriteStatusFile(bool always);
    void ScheduleArrivalPass();
    void ArrivalPass();
    bool ArrivalsMayRun() const;
    bool PerformOperation(ManualOperation operation, const QString& invoiceNo);

    Bridge& m_bridge;
    DeviceLink& m_link;
    InboxPoller& m_poller;
    const Mode m_mode;
    StatusFile m_statusFile;
    bool m_running = true;
    bool m_busy = false; // a manual operation or a pass is running
    bool m_inPass = false;
    bool m_firstPassDone = false;
    bool m_shuttingDown = false;
    Activity m_activity = Activity::None;
    QString m_stopReason; // why the service stopped; empty while it runs
    QString m_retryReason; // while running alone: why the job at hand waits for the next try
    QString m_questionName; // the job the operator was last asked about
    QString m_lastJob;
    QString m_lastJobName;
    QString m_lastJobFolder;
    std::optional<UnansweredJob> m_question;
    std::optional<UnansweredJobAnswer> m_answer;
    std::optional<GrownJobChoice> m_grownChoice;
    QEventLoop* m_answerWait = nullptr;
    ServiceStatus m_status;
    QByteArray m_statusWritten; // the status file's content as last written, its time left out
    QTimer* m_arrival;
    QTimer* m_stoppedRefresh; // keeps the count of waiting jobs current while the service is off
    QTimer* m_retry; // alone: the next try of a job that did not reach the device
    QTimer* m_statusRefresh; // the status file, every minute
    QTimer* m_statusRetry; // the status file again, when a reader held it
};

} // namespace orvento
