/*
 * Drives the board's refresh with a QTimer whose timeout calls tick. Each tick shows the clock
 * and, from time to time, calls runNow with the timer stopped. runNow guards the pass with a
 * running flag, and scope guards clear that flag and restart the timer even when the pass throws.
 */
#include "frontdesk/reminders/RefreshCycle.h"

namespace kv {

RefreshCycle::RefreshCycle(std::function<void()> pass, std::function<void()> showClock, QObject* parent)
    : QObject(parent)
    , m_pass(std::move(pass))
    , m_showClock(std::move(showClock))
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

void RefreshCycle::start()
{
    m_timer.start();
}

bool RefreshCycle::tick()
{
    if (m_showClock)
        m_showClock();
    bool ran = false;
    // After a pass the count is reset to 0 and then raised to 1 below, so the next pass waits
    // until the count is above 180 again.
    if (m_tickCount > TicksBetweenPasses) {
        // A timer that was already stopped stays stopped after the pass.
        const bool wasActive = m_timer.isActive();
        m_timer.stop();
        m_tickCount = 0;
        // The timer comes back whether the pass succeeded or threw.
        struct Restart {
            QTimer& timer;
            bool active;
            ~Restart()
            {
                if (active)
                    timer.start();
            }
        } restart{m_timer, wasActive};
        ran = runNow();
    }
    ++m_tickCount;
    return ran;
}

bool RefreshCycle::runNow()
{
    if (m_running || !m_pass)
        return false;
    m_running = true;
    struct Release {
        bool& running;
        ~Release() { running = false; }
    } release{m_running};
    m_pass();
    return true;
}

} // namespace kv
