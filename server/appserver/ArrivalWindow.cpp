#include "appserver/ArrivalWindow.h"

#include <algorithm>

namespace kv::server {

ArrivalWindow::ArrivalWindow(int seconds) : m_slots(size_t(std::max(seconds, 1)), 0) {}

// Empties the slots of the seconds that passed since the last one used.
void ArrivalWindow::moveTo(qint64 second)
{
    if (m_lastSecond < 0 || second - m_lastSecond >= qint64(m_slots.size())) {
        std::fill(m_slots.begin(), m_slots.end(), 0);
    } else {
        for (qint64 passed = m_lastSecond + 1; passed <= second; ++passed)
            m_slots[size_t(passed % qint64(m_slots.size()))] = 0;
    }
    m_lastSecond = std::max(m_lastSecond, second);
}

void ArrivalWindow::add(qint64 bytes, qint64 nowMs)
{
    const qint64 second = nowMs / 1000;
    moveTo(second);
    m_slots[size_t(second % qint64(m_slots.size()))] += bytes;
}

qint64 ArrivalWindow::recentBytes(qint64 nowMs) const
{
    const qint64 second = nowMs / 1000;
    if (m_lastSecond < 0 || second - m_lastSecond >= qint64(m_slots.size()))
        return 0;
    qint64 total = 0;
    // Slots of seconds after the last one used would be emptied by the next add.
    for (qint64 at = std::max(second - qint64(m_slots.size()) + 1, 0LL); at <= m_lastSecond; ++at)
        total += m_slots[size_t(at % qint64(m_slots.size()))];
    return total;
}

void ArrivalWindow::clear()
{
    std::fill(m_slots.begin(), m_slots.end(), 0);
    m_lastSecond = -1;
}

} // namespace kv::server
