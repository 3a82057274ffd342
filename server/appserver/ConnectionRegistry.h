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

// Bytes that all connections together hold of one kind of memory.
class ByteBudget {
public:
    void add(qint64 bytes) { m_bytes.fetch_add(bytes, std::memory_order_relaxed); }
    qint64 bytes() const { return m_bytes.load(std::memory_order_relaxed); }
    // Adds bytes unless the total would pass limit (0: no limit).
    bool claim(qint64 bytes, qint64 limit)
    {
        qint64 held = m_bytes.load(std::memory_order_relaxed);
        do {
            if (limit > 0 && held + bytes > limit)
                return false;
        } while (!m_bytes.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
        return true;
    }

private:
    std::atomic<qint64> m_bytes{0};
};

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

    // Places of connections: those still waiting for their hello, and the sessions that passed
    // it. A stranger's sockets so never take the places of workstations that have the key, and a
    // few hosts cannot take them all: an address block (IPv4 /24, IPv6 /64) holds at most
    // perBlock of them once perBlockFrom wait, and when there is no place for a newcomer the
    // oldest connection that has sent nothing yet gives its place up.
    struct WaitingRules {
        int maxWaiting = 0;     // 0: no limit
        int perBlock = 0;       // 0: no limit
        int perBlockFrom = 0;   // below this many waiting, a block may take more
    };
    enum class Admission { Admitted, TooManyWaiting, TooManyFromAddress };
    struct Admitted {
        Admission outcome = Admission::Admitted;
        quint64 evicted = 0;    // the connection whose place the newcomer took; 0: none
    };
    Admitted admitWaiting(quint64 id, const QHostAddress& address, const WaitingRules& rules);
    // The connection sent its first byte (through TLS: after its handshake); it keeps its place.
    void heardFrom(quint64 id);
    // The connection passed its hello: its waiting place becomes a session's place, unless
    // maxSessions are served already (0: no limit) or its place was given to a newcomer.
    enum class Promotion { Promoted, SessionsFull, PlaceTaken };
    Promotion promote(quint64 id, int maxSessions);
    void releaseWaiting(quint64 id);
    void releaseSession() { m_sessions.fetch_sub(1); }
    int waitingCount() const { return m_waitingCount.load(std::memory_order_relaxed); }
    int sessionCount() const { return m_sessions.load(); }
    // The block whose connections share the places of one address.
    static QString addressBlock(const QHostAddress& address);

    // Bytes of incomplete requests, and of SQL texts being translated, that all connections
    // together hold.
    void addBuffered(qint64 bytes) { m_buffered.add(bytes); }
    qint64 bufferedBytes() const { return m_buffered.bytes(); }
    bool claimBuffered(qint64 bytes, qint64 limit) { return m_buffered.claim(bytes, limit); }
    // Bytes of replies being made or waiting to be sent, beyond what each connection may always
    // hold, of all connections together.
    ByteBudget& replies() { return m_replies; }
    const ByteBudget& replies() const { return m_replies; }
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
    ByteBudget m_buffered;
    ByteBudget m_replies;
    struct WaitingPlace {
        QString block;
        bool heard = false;   // has sent a byte
    };
    quint64 oldestSilent(const QString& block) const;   // empty block: of any; 0: none
    void dropWaiting(QMap<quint64, WaitingPlace>::iterator place);
    mutable QMutex m_placesMutex;
    QMap<quint64, WaitingPlace> m_waiting;   // by id, so the oldest first
    QHash<QString, int> m_waitingByBlock;
    std::atomic<int> m_waitingCount{0};
    std::atomic<int> m_sessions{0};
    KeyFailures m_keyFailures;
    RefusalLog m_refusals;
    std::atomic<quint64> m_started{0};
    std::atomic<quint64> m_finished{0};
    quint64 m_startedWhenAsked = 0;   // read and written by the owning thread only
};

} // namespace kv::server
