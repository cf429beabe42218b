#pragma once

#include "app/OperatorPort.h"
#include "app/SettingsStore.h"
#include "service/ManualOperation.h"
#include "service/ServiceStatus.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace orvento {

// What a window sees of the receipt service, and all it may ask of it: the service in the same
// process, or one running alone that the window reaches over a local socket. Only the service talks
// to the device and writes the journal; a window shows what it publishes and passes the operator's
// clicks and answers on.
class ServiceSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual ServiceStatus Status() const = 0;
    virtual DeviceFields Fields() const = 0;
    // A device operation or a pass is running: a manual operation now would be refused.
    virtual bool Busy() const = 0;
    // The job journal, read by the history window on a connection of its own.
    virtual QString JournalPath() const = 0;
    // The folder of the day's log files.
    virtual QString LogFolder() const = 0;

    // What the operator typed into the device fields: the next request's address.
    virtual void SetFields(const DeviceFields& fields) = 0;
    // The operator switched the service on again, or off.
    virtual void Resume() = 0;
    virtual void Stop() = 0;
    // Starts one manual operation; false when it was refused because another one (or a pass) runs.
    // `invoiceNo` is the cancellation's number.
    virtual bool RunOperation(ManualOperation operation, const QString& invoiceNo) = 0;
    // The operator's answer to the question `id` (UnansweredJob::Id); the first answer wins.
    virtual void Answer(qint64 id, const UnansweredJobAnswer& answer) = 0;
    // The user's regional settings changed.
    virtual void ReadRegionalSettings() = 0;
    // The operator's choice for the sale that grew after it was taken (GrownJobAsked). Only a
    // window in the service's own process is asked; a service running alone files the job in red.
    virtual void AnswerGrownJob(GrownJobChoice choice) { (void)choice; }

signals:
    void StatusChanged();
    void LogLines(const QStringList& lines);
    void FieldsChanged();
    void TrayHint(const QString& hint);
    void Balloon(const QString& title, const QString& text);
    void Message(const QString& text);
    // An error ended an operation or a pass: the error box's text and its second paragraph.
    void ErrorRaised(const QString& text, const QString& explanation);
    void QuestionAsked(const orvento::UnansweredJob& job);
    // A sale written again under the name of one just completed, holding all of it: the text of
    // the question; the window answers with AnswerGrownJob before it returns.
    void GrownJobAsked(const QString& text);
    // Another window answered the question, or it is no longer asked.
    void QuestionWithdrawn(qint64 id);
    // The device is being talked to: the operation buttons go off.
    void ExchangeBegan();
    // The exchange is over: the buttons come back once clicks that waited meanwhile are gone.
    void ExchangeEnded();
    // A pass ran to its end (no error, no job held).
    void PassCompleted();
    // A manual operation ended; `failed` when it raised an error or the device reported one.
    void OperationFinished(orvento::ManualOperation operation, bool failed);
    // Nothing runs any more: a window that waited to close may go.
    void Idle();
    // The connection to a service running alone was lost.
    void Disconnected();
};

} // namespace orvento
