#include "TimerSource.h"

#include <QTimer>

namespace kv::server {

namespace {

class QtCycleTimer : public CycleTimer {
public:
    QtCycleTimer(std::chrono::milliseconds interval, std::function<void()> onTick)
    {
        // A coarse timer may slip by a twentieth of its interval, which would reorder the
        // publishing timers that fall due together.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(onTick));
    }
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<CycleTimer> QtTimerSource::create(std::chrono::milliseconds interval, std::function<void()> onTick)
{
    return std::make_unique<QtCycleTimer>(interval, std::move(onTick));
}

QDateTime QtTimerSource::now() const
{
    return QDateTime::currentDateTime();
}

} // namespace kv::server
