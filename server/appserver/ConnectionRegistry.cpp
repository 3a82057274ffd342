#include "appserver/ConnectionRegistry.h"

namespace kv::server {

std::shared_ptr<ConnectionActivity> ConnectionRegistry::add(const ConnectionInfo& info, qintptr descriptor)
{
    auto activity = std::make_shared<ConnectionActivity>();
    activity->descriptor = descriptor;
    activity->lastActivityMs = info.lastActivity.toMSecsSinceEpoch();
    QMutexLocker lock(&m_mutex);
    m_connections.insert(info.id, Entry{info, activity});
    return activity;
}

void ConnectionRegistry::remove(quint64 id)
{
    QMutexLocker lock(&m_mutex);
    m_connections.remove(id);
}

void ConnectionRegistry::setWorkstation(quint64 id, const QString& workstation)
{
    QMutexLocker lock(&m_mutex);
    auto entry = m_connections.find(id);
    if (entry != m_connections.end())
        entry->info.workstation = workstation;
}

QList<ConnectionInfo> ConnectionRegistry::all() const
{
    QMutexLocker lock(&m_mutex);
    QList<ConnectionInfo> infos;
    infos.reserve(m_connections.size());
    for (const Entry& entry : m_connections) {
        ConnectionInfo info = entry.info;
        info.lastActivity = QDateTime::fromMSecsSinceEpoch(entry.activity->lastActivityMs.load(std::memory_order_relaxed));
        infos.append(info);
    }
    return infos;
}

QList<std::pair<quint64, std::shared_ptr<ConnectionActivity>>> ConnectionRegistry::activities() const
{
    QMutexLocker lock(&m_mutex);
    QList<std::pair<quint64, std::shared_ptr<ConnectionActivity>>> result;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it)
        result.append({it.key(), it->activity});
    return result;
}

ConnectionRegistry::Admission ConnectionRegistry::admitWaiting(const QHostAddress& address, int maxWaiting,
                                                               int perAddress)
{
    QMutexLocker lock(&m_placesMutex);
    if (maxWaiting > 0 && m_waiting >= maxWaiting)
        return Admission::TooManyWaiting;
    int& fromAddress = m_waitingByAddress[address.toString()];
    if (perAddress > 0 && fromAddress >= perAddress)
        return Admission::TooManyFromAddress;
    ++fromAddress;
    ++m_waiting;
    return Admission::Admitted;
}

bool ConnectionRegistry::promote(const QHostAddress& address, int maxSessions)
{
    int taken = m_sessions.load();
    do {
        if (maxSessions > 0 && taken >= maxSessions)
            return false;
    } while (!m_sessions.compare_exchange_weak(taken, taken + 1));
    releaseWaiting(address);
    return true;
}

void ConnectionRegistry::releaseWaiting(const QHostAddress& address)
{
    QMutexLocker lock(&m_placesMutex);
    const auto found = m_waitingByAddress.find(address.toString());
    if (found == m_waitingByAddress.end())
        return;
    if (--found.value() <= 0)
        m_waitingByAddress.erase(found);
    --m_waiting;
}

int ConnectionRegistry::waitingCount() const
{
    QMutexLocker lock(&m_placesMutex);
    return m_waiting;
}

int ConnectionRegistry::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_connections.size());
}

} // namespace kv::server
