#include "service/ReceiptService.h"

#include "app/ActivityLog.h"
#include "app/ErrorBoxText.h"
#include "device/PairDevice.h"
#include "inbox/Bridge.h"
#include "operations/DeviceCommands.h"
#include "operations/PaymentTypes.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "service/ErrorAdvice.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>

namespace orvento {

ReceiptService::ReceiptService(Bridge& bridge, Mode mode)
    : m_bridge(bridge)
    , m_link(bridge.Link)
    , m_poller(bridge.Poller)
    , m_mode(mode)
    , m_statusFile(bridge.Link.BaseFolder())
{
    tmrOto = new QTimer(this);
    tmrOto->setObjectName(QStringLiteral("tmrOto"));
    tmrOto->setInterval(1000);
    m_arrival = new QTimer(this);
    m_arrival->setSingleShot(true);
    m_arrival->setTimerType(Qt::PreciseTimer); // never before the file is quiet
    m_stoppedRefresh = new QTimer(this);
    m_stoppedRefresh->setInterval(2000);
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    m_retry->setInterval(RetryMs);
    m_statusRefresh = new QTimer(this);
    m_statusRefresh->setInterval(60 * 1000);
    m_statusRetry = new QTimer(this);
    m_statusRetry->setSingleShot(true);
    m_statusRetry->setInterval(1000);
    connect(tmrOto, &QTimer::timeout, this, &ReceiptService::tmrOtoTimer);
    connect(m_arrival, &QTimer::timeout, this, &ReceiptService::ArrivalPass);
    connect(m_stoppedRefresh, &QTimer::timeout, this, &ReceiptService::PublishStatus);
    connect(m_retry, &QTimer::timeout, this, &ReceiptService::tmrOtoTimer);
    connect(m_statusRefresh, &QTimer::timeout, this, [this] { WriteStatusFile(true); });
    connect(m_statusRetry, &QTimer::timeout, this, [this] { WriteStatusFile(true); });
    m_poller.Arrivals().WakeWith([this] { ScheduleArrivalPass(); });
    bridge.SetOperator(this);
}

void ReceiptService::Start()
{
    m_link.SetFieldsQuietly(m_link.Settings().LoadAtStart(m_link.Port()));
    emit FieldsChanged();
    PublishStatus();
    WriteStatusFile(true);
    m_statusRefresh->start();
    tmrOto->start();
}

ReceiptService::~ReceiptService()
{
    m_poller.Arrivals().WakeWith({});
    m_bridge.SetOperator(nullptr);
    if (!m_shuttingDown) {
        m_shuttingDown = true;
        WriteStatusFile(true);
    }
}

DeviceFields ReceiptService::Fields() const
{
    return m_link.Fields();
}

QString ReceiptService::JournalPath() const
{
    return m_poller.JobJournal().Path();
}

QString ReceiptService::LogFolder() const
{
    return m_bridge.LogFile.Folder();
}

void ReceiptService::SetFields(const DeviceFields& fields)
{
    // What the operator types is what the next request uses.
    m_link.SetFieldsQuietly(fields);
}

void ReceiptService::ReadRegionalSettings()
{
    m_link.Regional = RegionalSettings::FromSystem();
}

// --- the operator port ---

void ReceiptService::AppendLogLines(const QStringList& lines)
{
    // A pass that has something to say is about to talk to the device, or is doing so: the buttons
    // go off before this entry lets the windows paint, as they cannot paint during the exchange.
    if (m_inPass && m_activity == Activity::None)
        BeginExchange();
    emit LogLines(lines);
}

void ReceiptService::ProcessPendingEvents()
{
    QCoreApplication::processEvents();
}

UnansweredJobAnswer ReceiptService::AskUnansweredJob(const UnansweredJob& job)
{
    if (m_inPass && m_activity == Activity::None)
        BeginExchange();
    const Activity before = m_activity;
    m_activity = Activity::Operator;
    m_questionName = job.Name;
    m_question = job;
    m_answer.reset();
    PublishStatus();
    WriteStatusFile(false);
    const auto restore = qScopeGuard([this, before, id = job.Id] {
        m_question.reset();
        m_activity = before;
        emit QuestionWithdrawn(id);
        PublishStatus();
        WriteStatusFile(false);
    });
    // A window in this process answers before this returns; windows over the socket answer later,
    // and while running alone the question waits for one of them.
    emit QuestionAsked(job);
    if (m_mode == Mode::Alone) {
        while (!m_answer && !m_shuttingDown) {
            QEventLoop wait;
            m_answerWait = &wait;
            wait.exec();
            m_answerWait = nullptr;
        }
    }
    // Nobody answered: holding sends nothing and changes nothing.
    return m_answer.value_or(UnansweredJobAnswer {});
}

GrownJobChoice ReceiptService::AskGrownJob(const QString& name, const QString& text)
{
    if (m_inPass && m_activity == Activity::None)
        BeginExchange();
    const Activity before = m_activity;
    m_activity = Activity::Operator;
    m_questionName = name;
    m_grownChoice.reset();
    PublishStatus();
    const auto restore = qScopeGuard([this, before] {
        m_activity = before;
        PublishStatus();
    });
    // A window in this process answers before this returns. Nobody else is asked: a service running
    // alone files the job in red, which sends nothing, and the back office sees why.
    emit GrownJobAsked(text);
    return m_grownChoice.value_or(GrownJobChoice::FileRefused);
}

void ReceiptService::Answer(qint64 id, const UnansweredJobAnswer& answer)
{
    // The first answer wins; a late one for a question already answered changes nothing.
    if (!m_question || m_question->Id != id || m_answer)
        return;
    m_answer = answer;
    if (m_answerWait)
        m_answerWait->quit();
}

// --- the service ---

void ReceiptService::tmrOtoTimer()
{
    // A tick while a pass or a manual operation runs (inside one of its log writes) does nothing;
    // the next tick after it comes as usual.
    if (m_busy || m_shuttingDown)
        return;
    m_busy = true;
    m_inPass = true;
    tmrOto->stop();
    InboxPoller::PassReport report;
    bool retrying = false;
    const bool completed = Guarded(
        [this, &report, &retrying] {
            try {
                if (m_running)
                    report = m_poller.RunPass();
            } catch (const Error& e) {
                if (m_mode != Mode::Alone || e.GetKind() != Error::Kind::NothingSent)
                    throw;
                // Nobody may be there to switch the service on again, and nothing reached the
                // device: the job keeps its place and is tried again.
                for (const QString& line : e.CauseLines())
                    WriteLog(m_link.Port(), line);
                m_retryReason = AdviceFor(e.Message(), m_link.Fields(), e.JobPath()).Reason;
                WriteLog(m_link.Port(),
                    QStringLiteral("Cihaza ulaşılamadı; iş %1 sn sonra yeniden denenecek: %2")
                        .arg(QString::number(RetryMs / 1000), m_retryReason));
                retrying = true;
            }
        },
        true);
    m_inPass = false;
    if (!report.Filed.isEmpty()) {
        const QString last = report.Filed.back();
        m_lastJobName = QFileInfo(last).fileName();
        m_lastJobFolder = QFileInfo(QFileInfo(last).path()).fileName();
        const bool done = m_lastJobFolder == QLatin1String(InboxPoller::DoneFolder);
        m_lastJob = QStringLiteral("%1 %2 (%3)")
                        .arg(m_link.GetClock().Now().time().toString(
                                 QStringLiteral("HH'%1'mm").arg(m_link.Regional.TimeSeparator)),
                            m_lastJobName, done ? QStringLiteral("tamam") : QStringLiteral("red"));
    }
    if (completed && !retrying)
        m_retryReason.clear();
    // After an error, or a job the operator chose to hold, the job stays in the inbox and the
    // service stays off until the operator switches it on again.
    if (completed && report.Held && !m_shuttingDown) {
        m_activity = Activity::None;
        StopService(QStringLiteral("\"%1\" bekletildi").arg(m_questionName));
    }
    if (completed && !report.Held && !m_shuttingDown) {
        if (retrying)
            m_retry->start();
        else if (m_running)
            tmrOto->start();
        if (!retrying) {
            m_firstPassDone = true;
            emit PassCompleted();
        }
    }
    EndExchange();
    WriteStatusFile(false);
    ScheduleArrivalPass();
}

bool ReceiptService::ArrivalsMayRun() const
{
    // Arrivals never resume a stopped service (only the operator does), never start a pass
    // within another, and leave the first pass, which hides the window, to the tick.
    return !m_busy && !m_shuttingDown && m_firstPassDone && m_running && tmrOto->isActive()
        && !m_poller.Arrivals().InPass();
}

void ReceiptService::ScheduleArrivalPass()
{
    const std::optional<qint64> due = m_poller.Arrivals().DueInMs();
    if (due && ArrivalsMayRun())
        m_arrival->start(int(std::min<qint64>(*due, tmrOto->interval())));
}

void ReceiptService::ArrivalPass()
{
    if (ArrivalsMayRun())
        tmrOtoTimer();
}

void ReceiptService::Resume()
{
    if (m_shuttingDown)
        return;
    m_running = true;
    m_retry->stop();
    tmrOto->start();
    m_stopReason.clear();
    m_retryReason.clear();
    WriteLog(m_link.Port(), QStringLiteral("Otomatik fiş servisi yeniden başlatıldı."));
    PublishStatus();
    WriteStatusFile(false);
}

void ReceiptService::Stop()
{
    StopService(QStringLiteral("servis kutusu kapatıldı"));
}

void ReceiptService::StopService(const QString& reason)
{
    tmrOto->stop();
    m_retry->stop();
    m_running = false;
    m_stopReason = reason;
    m_retryReason.clear();
    WriteLog(m_link.Port(), QStringLiteral("Otomatik fiş servisi durdu: ") + reason);
    PublishStatus();
    WriteStatusFile(false);
}

void ReceiptService::Shutdown()
{
    if (m_shuttingDown)
        return;
    m_shuttingDown = true;
    m_poller.RequestStop();
    tmrOto->stop();
    m_arrival->stop();
    m_retry->stop();
    if (m_answerWait)
        m_answerWait->quit();
    if (!m_busy) {
        WriteStatusFile(true);
        emit Finished();
    }
}

int ReceiptService::CountWaitingJobs() const
{
    try {
        return int(FileSystem::ListFiles(m_poller.InboxPath()).size());
    } catch (...) {
        return 0; // the count is only shown; a folder that cannot be listed shows none
    }
}

void ReceiptService::PublishStatus()
{
    ServiceStatus status;
    if (m_activity == Activity::Operator) {
        status.State = ServiceState::WaitingForOperator;
        status.Question = m_questionName;
    } else if (m_activity == Activity::Device) {
        status.State = ServiceState::WaitingForDevice;
    } else if (!m_running) {
        status.State = ServiceState::Stopped;
    } else {
        status.State = ServiceState::Running;
    }
    status.Running = m_running;
    status.Reason = m_running ? m_retryReason : m_stopReason;
    // Counted where it is shown: the status line of a stopped service.
    if (status.State == ServiceState::Stopped)
        status.WaitingJobs = CountWaitingJobs();
    status.OperatorWaiting = m_question ? 1 : 0;
    status.LastJob = m_lastJob;
    status.LastJobName = m_lastJobName;
    status.LastJobFolder = m_lastJobFolder;
    if (status.State == ServiceState::Stopped)
        m_stoppedRefresh->start();
    else
        m_stoppedRefresh->stop();
    if (status == m_status)
        return;
    m_status = status;
    emit StatusChanged();
}

void ReceiptService::WriteStatusFile(bool always)
{
    ServiceStatus status = m_status;
    status.WaitingJobs = CountWaitingJobs();
    const bool running = m_running && !m_shuttingDown;
    if (m_shuttingDown && status.Reason.isEmpty())
        status.Reason = QStringLiteral("Orvento Connection kapatıldı");
    const QDateTime now = m_link.GetClock().Now();
    // Compared without its time: written again only when what it says has changed.
    const QByteArray content = StatusFile::Contents(status, running, m_link.Fields(), QDateTime());
    if (!always && content == m_statusWritten)
        return;
    if (m_statusFile.Write(status, running, m_link.Fields(), now)) {
        m_statusWritten = content;
        m_statusRetry->stop();
    } else if (!m_shuttingDown) {
        m_statusRetry->start();
    }
}

void ReceiptService::BeginExchange()
{
    m_activity = Activity::Device;
    emit ExchangeBegan();
    PublishStatus();
}

void ReceiptService::EndExchange()
{
    emit ExchangeEnded();
    m_activity = Activity::None;
    m_busy = false;
    PublishStatus();
    if (m_shuttingDown) {
        WriteStatusFile(true);
        emit Finished();
        return;
    }
    emit Idle();
}

// --- manual operations ---

bool ReceiptService::RunOperation(ManualOperation operation, const QString& invoiceNo)
{
    // Refused while the device is being talked to: one exchange at a time.
    if (m_busy || m_shuttingDown)
        return false;
    m_busy = true;
    BeginExchange();
    bool failed = true;
    Guarded([&] { failed = PerformOperation(operation, invoiceNo); });
    emit OperationFinished(operation, failed);
    EndExchange();
    return true;
}

bool ReceiptService::PerformOperation(ManualOperation operation, const QString& invoiceNo)
{
    switch (operation) {
    case ManualOperation::Pair:
        PairDevice(m_link);
        return !m_link.Baglandi;
    case ManualOperation::PaymentTypes:
        return RefreshPaymentTypes(m_link, nullptr);
    case ManualOperation::Reboot:
        return SendReboot(m_link, nullptr);
    case ManualOperation::ZReport:
        return SendZReport(m_link, nullptr);
    case ManualOperation::XReport:
        return SendXReport(m_link, nullptr);
    case ManualOperation::BatchEndOfDay:
        return SendBatchEod(m_link, nullptr);
    case ManualOperation::CancelSale:
        return SendCancelSale(m_link, nullptr, invoiceNo);
    }
    return true;
}

// --- errors ---

template <class Handler> bool ReceiptService::Guarded(Handler&& handler, bool stopsService)
{
    // A click handled while a job from the inbox is being sent (inside one of its log writes) is
    // the operator's own request: it must not be recorded as that job's exchange.
    ExchangeJournal* const job = m_link.Journal();
    m_link.SetJournal(nullptr);
    const auto restore = qScopeGuard([this, job] { m_link.SetJournal(job); });
    QString message;
    QString jobPath;
    try {
        handler();
        return true;
    } catch (const Error& e) {
        for (const QString& line : e.CauseLines())
            WriteLog(m_link.Port(), line);
        message = e.Message();
        jobPath = e.JobPath();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    const QString text = ErrorBoxText(message);
    const ErrorAdvice advice = AdviceFor(message, m_link.Fields(), jobPath);
    QString explanation = advice.Explanation;
    // The exchange is over, and so is a pass; the box may stay a while.
    m_inPass = false;
    m_activity = Activity::None;
    WriteLog(m_link.Port(), QStringLiteral("HATA KUTUSU: ") + text);
    PublishStatus();
    if (stopsService) {
        // Stopped, and shown so, before the box.
        StopService(advice.Reason);
        explanation += QStringLiteral("\n\n") + ServiceStoppedNote(jobPath);
    }
    emit ErrorRaised(text, explanation);
    return false;
}

} // namespace orvento
