#pragma once

#include "app/DailyLogFile.h"
#include "app/OperatorPort.h"

namespace orvento {

// The operator port the core talks to: everything goes on to the window, and every log entry is
// also appended to the day's log file, exactly as the view shows it (and each device answer to the file alone). When
// the file cannot be written, the view says so once, before the next entry, and the program goes on.
class FileLoggingOperator final : public OperatorPort {
public:
    explicit FileLoggingOperator(DailyLogFile& file)
        : m_file(file)
    {
    }

    // The window, or null while there is none. A failure of the file that nobody has seen yet
    // (the start line, written before the window existed) is shown as soon as it attaches.
    void SetWindow(OperatorPort* window);

    void AppendLogLines(const QStringList& lines) override;
    void AppendFileOnlyLines(const QStringList& lines) override;
    void ProcessPendingEvents() override { Window().ProcessPendingEvents(); }
    void SetTrayHint(const QString& hint) override { Window().SetTrayHint(hint); }
    void ShowBalloon(const QString& title, const QString& text) override { Window().ShowBalloon(title, text); }
    void ShowMessage(const QString& text) override { Window().ShowMessage(text); }
    void DeviceFieldsChanged() override { Window().DeviceFieldsChanged(); }
    UnansweredJobAnswer AskUnansweredJob(const UnansweredJob& job) override { return Window().AskUnansweredJob(job); }
    GrownJobChoice AskGrownJob(const QString& name, const QString& text) override
    {
        return Window().AskGrownJob(name, text);
    }

private:
    OperatorPort& Window() { return m_window ? *m_window : m_silent; }
    void ShowFailure();

    DailyLogFile& m_file;
    OperatorPort* m_window = nullptr;
    SilentOperator m_silent;
};

} // namespace orvento
