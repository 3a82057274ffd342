#pragma once
// The room board's refresh cycle: a one-second timer whose ticks show the clock and, on the 182nd
// tick after the start and every 181 ticks after that, run the refresh pass with the timer
// stopped. The board also runs the pass when it is shown, on F5 and after a reminder was handled.
// A pass never runs inside itself, and a pass that fails still restarts the timer.
#include <QObject>
#include <QTimer>

#include <functional>

namespace kv {

class RefreshCycle : public QObject {
    Q_OBJECT
public:
    static constexpr int TicksBetweenPasses = 180;   // a pass comes once the count is above this

    // pass: the refresh pass and the reload of the rooms; showClock: the caption of each tick.
    RefreshCycle(std::function<void()> pass, std::function<void()> showClock, QObject* parent = nullptr);

    // Starts the one-second timer (the board's creation).
    void start();
    QTimer& timer() { return m_timer; }
    int tickCount() const { return m_tickCount; }
    bool isRunningPass() const { return m_running; }

    // One timer tick; true when it ran the pass.
    bool tick();
    // Runs the pass now unless one is running; true when it ran.
    bool runNow();

private:
    std::function<void()> m_pass;
    std::function<void()> m_showClock;
    QTimer m_timer;
    int m_tickCount = 0;
    bool m_running = false;
};

} // namespace kv
