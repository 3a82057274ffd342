#include "appserver/KeyFailures.h"

namespace kv::server {

void KeyFailures::forget(QList<qint64>& times, qint64 nowMs) const
{
    times.removeIf([nowMs](qint64 at) { return nowMs - at >= WindowMs; });
}

void KeyFailures::record(const QHostAddress& address, qint64 nowMs)
{
    const QMutexLocker lock(&m_mutex);
    QList<qint64>& times = m_failures[address.toString()];
    forget(times, nowMs);
    times.append(nowMs);
    // Addresses that stopped failing are dropped, so the table cannot grow without end.
    if (m_failures.size() > 1000) {
        for (auto it = m_failures.begin(); it != m_failures.end();) {
            forget(it.value(), nowMs);
            it = it.value().isEmpty() ? m_failures.erase(it) : std::next(it);
        }
    }
}

int KeyFailures::delayFor(const QHostAddress& address, qint64 nowMs)
{
    const QMutexLocker lock(&m_mutex);
    const auto found = m_failures.find(address.toString());
    if (found == m_failures.end())
        return 0;
    forget(found.value(), nowMs);
    return found.value().size() >= FreeFailures ? DelayMs : 0;
}

} // namespace kv::server
