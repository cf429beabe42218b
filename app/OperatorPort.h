#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace orvento {

// What the operator decides for a job that reached the device, or may have, without an answer
// that settles it.
enum class UnansweredJobChoice {
    SendAgain, // "Yeniden Gönder": the operator has checked that the device did not complete it
    CountAsNotDone, // "Yapılmadı Say": Onay 0, filed in tavro/red
    Hold, // "Beklet": the job stays in the inbox and the service stops
    CompletedOnDevice, // "Cihazda Tamamlandı": the operator saw the device complete it
};

// The operator's answer; the invoice number is the one typed (twice, the same) for a job completed
// on the device, and may be empty.
struct UnansweredJobAnswer {
    UnansweredJobChoice Choice = UnansweredJobChoice::Hold;
    QString InvoiceNo;
};

// What the operator decides for a sale written again under the name of a sale just completed,
// holding all of it and more: the first one may have been taken while it was still being written.
enum class GrownJobChoice {
    FileRefused, // "Red Klasörüne Koy": filed in tavro/red with [Hata] Kod=YAZILIYOR, nothing sent
    SendAsNew, // "Yeni Satış Olarak Gönder": a sale of its own
};

// A job that reached the device, or may have, without an answer that settles it: what the operator
// is asked about, as data (a window shows `Text`; nothing is read back out of it).
struct UnansweredJob {
    qint64 Id = 0; // the journal entry of this attempt
    qint64 JobId = 0; // the journal entry of the job's first attempt
    QString Name; // the job file's name
    QString Type; // its Tip
    QString Amount; // a sale's amount as shown ("1.234,50"); empty for other jobs
    QDateTime SentAt; // when this attempt was sent
    QString Text; // the question as the operator reads it
};

// Everything the core may do to the operator. The window implements it; tests record it.
class OperatorPort {
public:
    virtual ~OperatorPort() = default;

    // Append lines to the activity log, put the caret at the start of the last line and scroll
    // so that it is visible. The splitting rules live in WriteLog.
    virtual void AppendLogLines(const QStringList& lines) = 0;
    // Lines for the day's log file only, not the view: each device answer, for support to read
    // afterwards without filling the operator's screen.
    virtual void AppendFileOnlyLines(const QStringList& lines) { (void)lines; }
    // Let pending window events run once (repaint, a click in the middle of a long operation).
    virtual void ProcessPendingEvents() = 0;
    // Tray icon hint; the tray shows at most 127 characters.
    virtual void SetTrayHint(const QString& hint) = 0;
    // Balloon with a title and a text, no icon, shown for 5 seconds.
    virtual void ShowBalloon(const QString& title, const QString& text) = 0;
    // Modal box with an OK button and no icon, captioned with the application title.
    virtual void ShowMessage(const QString& text) = 0;
    // The core changed the device fields (a job file named another device): show them at once.
    virtual void DeviceFieldsChanged() = 0;
    // Modal box captioned with the application title with the buttons "Yeniden Gönder",
    // "Yapılmadı Say", "Cihazda Tamamlandı" and "Beklet"; Enter, Escape and closing it hold the job.
    virtual UnansweredJobAnswer AskUnansweredJob(const UnansweredJob& job) = 0;
    // Modal box captioned with the application title with the buttons "Red Klasörüne Koy" and
    // "Yeni Satış Olarak Gönder", about the job file `name`; Enter, Escape and closing it file the job
    // in red, sending nothing.
    virtual GrownJobChoice AskGrownJob(const QString& name, const QString& text) = 0;
};

// The operator of a core that no window shows yet (start-up, or after the window has gone).
class SilentOperator : public OperatorPort {
public:
    void AppendLogLines(const QStringList&) override { }
    void ProcessPendingEvents() override { }
    void SetTrayHint(const QString&) override { }
    void ShowBalloon(const QString&, const QString&) override { }
    void ShowMessage(const QString&) override { }
    void DeviceFieldsChanged() override { }
    // Nobody to ask: nothing is sent on the program's own.
    UnansweredJobAnswer AskUnansweredJob(const UnansweredJob&) override { return {}; }
    GrownJobChoice AskGrownJob(const QString&, const QString&) override { return GrownJobChoice::FileRefused; }
};

} // namespace orvento
