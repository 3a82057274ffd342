#include "appserver/ConnectionRegistry.h"

namespace kv::server {

void ConnectionRegistry::add(const ConnectionInfo& info)
{
    QMutexLocker lock(&m_mutex);
    m_connections.insert(info.id, info);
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
        entry->workstation = workstation;
}

void ConnectionRegistry::setLastActivity(quint64 id, const QDateTime& at)
{
    QMutexLocker lock(&m_mutex);
    auto entry = m_connections.find(id);
    if (entry != m_connections.end())
        entry->lastActivity = at;
}

QList<ConnectionInfo> ConnectionRegistry::all() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections.values();
}

int ConnectionRegistry::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_connections.size());
}

} // namespace kv::server
