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

int ConnectionRegistry::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_connections.size());
}

} // namespace kv::server
