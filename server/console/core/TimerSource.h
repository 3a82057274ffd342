#pragma once
// The clock and the repeating timers of the console's cycle (publishing, status clock). Tests put
// a clock of their own in their place, so that minutes of the cycle pass in an instant.
#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace kv::server {

// One repeating timer; it ticks every interval while started.
class CycleTimer {
public:
    virtual ~CycleTimer() = default;
    virtual void start() = 0;   // (re)starts a full interval from now
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class TimerSource {
public:
    virtual ~TimerSource() = default;
    // The timer ticks in the calling thread. Timers falling due together tick in the order they
    // were created.
    virtual std::unique_ptr<CycleTimer> create(std::chrono::milliseconds interval, std::function<void()> onTick) = 0;
    virtual QDateTime now() const = 0;
};

// QTimer and the wall clock.
class QtTimerSource : public TimerSource {
public:
    std::unique_ptr<CycleTimer> create(std::chrono::milliseconds interval, std::function<void()> onTick) override;
    QDateTime now() const override;
};

} // namespace kv::server
