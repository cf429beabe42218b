#pragma once

#include <QDateTime>

namespace orvento {

// Local date and time with milliseconds; tests replace it to fix "now".
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime Now() const = 0;
    // The same moment as milliseconds since the epoch (UTC), for records that need no local time.
    virtual qint64 MSecsSinceEpoch() const { return Now().toMSecsSinceEpoch(); }
};

class SystemClock final : public Clock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
    // Without the local time: working it out asks the system for its time zone each time.
    qint64 MSecsSinceEpoch() const override { return QDateTime::currentMSecsSinceEpoch(); }
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime now)
        : m_now(std::move(now))
    {
    }
    QDateTime Now() const override { return m_now; }
    void Set(QDateTime now) { m_now = std::move(now); }

private:
    QDateTime m_now;
};

} // namespace orvento
