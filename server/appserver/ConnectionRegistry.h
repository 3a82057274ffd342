#pragma once
// The live connections of one AppServer as the console sees them. Connection threads add,
// update and remove their own entry; the owning thread reads copies.
#include "appserver/AppServer.h"

#include <QMap>
#include <QMutex>

namespace kv::server {

class ConnectionRegistry {
public:
    void add(const ConnectionInfo& info);
    void remove(quint64 id);
    void setWorkstation(quint64 id, const QString& workstation);
    void setLastActivity(quint64 id, const QDateTime& at);

    QList<ConnectionInfo> all() const;
    int count() const;

private:
    mutable QMutex m_mutex;
    QMap<quint64, ConnectionInfo> m_connections;
};

} // namespace kv::server
