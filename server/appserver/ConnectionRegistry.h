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

    // Requests of all connections together, so that freed memory is returned to the system
    // while none is served, and only after some were.
    void requestStarted() { m_started.fetch_add(1, std::memory_order_relaxed); }
    void requestFinished() { m_finished.fetch_add(1, std::memory_order_relaxed); }
    // True once per idle spell that follows requests.
    bool becameIdleSinceLastAsked()
    {
        const quint64 started = m_started.load(std::memory_order_relaxed);
        if (m_finished.load(std::memory_order_relaxed) != started || started == m_startedWhenAsked)
            return false;
        m_startedWhenAsked = started;
        return true;
    }

private:
    struct Entry {
        ConnectionInfo info;
        std::shared_ptr<ConnectionActivity> activity;
    };
    mutable QMutex m_mutex;
    QMap<quint64, Entry> m_connections;
    std::atomic<bool> m_activityWatched{false};
    std::atomic<quint64> m_started{0};
    std::atomic<quint64> m_finished{0};
    quint64 m_startedWhenAsked = 0;   // read and written by the owning thread only
};

} // namespace kv::server
