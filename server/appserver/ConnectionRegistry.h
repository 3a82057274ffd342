#pragma once
// The live connections of one AppServer as the console sees them. Connection threads add and
// remove their own entry; what changes with every request (the time of the last one, whether a
// request is being served) is kept in atomics of the connection's own, so that serving a request
// takes no lock shared with the other connections. The owning thread reads copies.
#include "appserver/AppServer.h"
#include "appserver/KeyFailures.h"
#include "appserver/RefusalLog.h"
#include "appserver/StatementWatch.h"

#include <QHash>
#include <QMap>
#include <QMutex>

#include <atomic>
#include <memory>

namespace kv::server {

// What a connection thread updates on every request.
struct ConnectionActivity {
    std::atomic<qint64> lastActivityMs{0};
    std::shared_ptr<StatementWatch> watch = std::make_shared<StatementWatch>();
    qintptr descriptor = -1;   // the client's socket, for the watchdog's look whether it hung up
    std::atomic<bool> ending{false};   // the watchdog asked the connection to end
};

class ConnectionRegistry {
public:
    std::shared_ptr<ConnectionActivity> add(const ConnectionInfo& info, qintptr descriptor);
    void remove(quint64 id);
    void setWorkstation(quint64 id, const QString& workstation);

    QList<ConnectionInfo> all() const;
    int count() const;
    QList<std::pair<quint64, std::shared_ptr<ConnectionActivity>>> activities() const;

    // Places of connections: those still waiting for their hello (at most maxWaiting, and
    // perAddress of one address), and the sessions that passed it. A stranger's sockets so never
    // take the places of workstations that have the key.
    enum class Admission { Admitted, TooManyWaiting, TooManyFromAddress };
    Admission admitWaiting(const QHostAddress& address, int maxWaiting, int perAddress);
    // The connection from address passed its hello: its waiting place becomes a session's place;
    // false (and nothing changes) when maxSessions are served already (0: no limit).
    bool promote(const QHostAddress& address, int maxSessions);
    void releaseWaiting(const QHostAddress& address);
    void releaseSession() { m_sessions.fetch_sub(1); }
    int waitingCount() const;
    int sessionCount() const { return m_sessions.load(); }

    // Bytes of incomplete requests, and of SQL texts being translated, that all connections
    // together hold.
    void addBuffered(qint64 bytes) { m_bufferedBytes.fetch_add(bytes, std::memory_order_relaxed); }
    qint64 bufferedBytes() const { return m_bufferedBytes.load(std::memory_order_relaxed); }
    // Adds bytes unless the total would pass limit (0: no limit).
    bool claimBuffered(qint64 bytes, qint64 limit)
    {
        qint64 held = m_bufferedBytes.load(std::memory_order_relaxed);
        do {
            if (limit > 0 && held + bytes > limit)
                return false;
        } while (!m_bufferedBytes.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
        return true;
    }
    KeyFailures& keyFailures() { return m_keyFailures; }
    RefusalLog& refusals() { return m_refusals; }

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
    std::atomic<qint64> m_bufferedBytes{0};
    mutable QMutex m_placesMutex;
    QHash<QString, int> m_waitingByAddress;
    int m_waiting = 0;                  // under m_placesMutex
    std::atomic<int> m_sessions{0};
    KeyFailures m_keyFailures;
    RefusalLog m_refusals;
    std::atomic<quint64> m_started{0};
    std::atomic<quint64> m_finished{0};
    quint64 m_startedWhenAsked = 0;   // read and written by the owning thread only
};

} // namespace kv::server
