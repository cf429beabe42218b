#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace orvento {

// The system asks the program to end (SIGTERM from the service manager, SIGINT from Ctrl+C; on
// Windows the console's Ctrl+C, close and shutdown events): `onStop` runs on the main thread, from
// the event loop, never inside the signal. One object per program.
class StopSignals final : public QObject {
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::function<void()> m_onStop;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace orvento
