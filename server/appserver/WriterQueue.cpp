#include "appserver/WriterQueue.h"

#include <algorithm>
#include <chrono>

namespace kv::server {

WriterQueue::Outcome WriterQueue::acquire(int waitMs, const std::function<bool()>& stopped, int pollMs)
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_mutex);
    if (!m_held && m_waiting.empty()) {
        m_held = true;
        return Outcome::Granted;
    }
    Waiter me;
    const auto place = m_waiting.insert(m_waiting.end(), &me);
    const auto deadline = waitMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(pollMs));
        me.woken.wait_until(lock, slice, [&me] { return me.granted; });
        if (me.granted)
            return Outcome::Granted;
        // Asked without the lock: the check may take locks of its own.
        lock.unlock();
        const bool stop = stopped && stopped();
        lock.lock();
        if (me.granted)
            return Outcome::Granted;
        if (stop || Clock::now() >= deadline) {
            m_waiting.erase(place);
            return stop ? Outcome::Stopped : Outcome::TimedOut;
        }
    }
}

void WriterQueue::release()
{
    const std::lock_guard lock(m_mutex);
    if (m_waiting.empty()) {
        m_held = false;
        return;
    }
    Waiter* next = m_waiting.front();
    m_waiting.pop_front();
    next->granted = true;
    next->woken.notify_one();
}

int WriterQueue::waiting() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_waiting.size());
}

bool WriterQueue::isHeld() const
{
    const std::lock_guard lock(m_mutex);
    return m_held;
}

} // namespace kv::server
