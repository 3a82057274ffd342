#pragma once
// The live connections of one AppServer as the console sees them. Connection threads add and
// remove their own entry; what changes with every request (the time of the last one, whether a
// request is being served) is kept in atomics of the connection's own, so that serving a request
// takes no lock shared with the other connections. The owning thread reads copies.
#include "appserver/AppServer.h"

#include <QMap>
#include <QMutex>

#include <atomic>
#include <memory>

namespace kv::server {

// What a connection thread updates on every request.
struct ConnectionActivity {
    std::atomic<qint64> lastActivityMs{0};
};

class ConnectionRegistry {
public:
    std::shared_ptr<ConnectionActivity> add(const ConnectionInfo& info);
    void remove(quint64 id);
    void setWorkstation(quint64 id, const QString& workstation);

    QList<ConnectionInfo> all() const;
    int count() const;

    // Whether anyone listens to AppServer::connectionActive, which is then emitted per request.
    void setActivityWatched(bool watched) { m_activityWatched.store(watched, std::memory_order_relaxed); }
    bool activityWatched() const { return m_activityWatched.load(std::memory_order_relaxed); }

    // Requests being served by all connections together, so that freed memory is returned to
    // the system only while none is.
    void requestStarted() { m_busy.fetch_add(1, std::memory_order_relaxed); }
    void requestFinished() { m_busy.fetch_sub(1, std::memory_order_relaxed); }
    bool isIdle() const { return m_busy.load(std::memory_order_relaxed) == 0; }

private:
    struct Entry {
        ConnectionInfo info;
        std::shared_ptr<ConnectionActivity> activity;
    };
    mutable QMutex m_mutex;
    QMap<quint64, Entry> m_connections;
    std::atomic<bool> m_activityWatched{false};
    std::atomic<int> m_busy{0};
};

} // namespace kv::server
