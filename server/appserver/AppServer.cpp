/*
 * Runs the application server's listening socket and the lifetime of its client connections.
 * Listener hands each accepted descriptor to Impl::accept. accept admits it under the
 * ConnectionRegistry's waiting limits and the process's descriptor budget, then builds a
 * ClientConnection on the ServingPool and keeps it in liveConnections until its gone event removes
 * it. Two timers in the server's thread drive the rest: the watch timer ends over-long
 * transactions and stops statements, and the freed-memory timer returns memory once the server has
 * become idle. close stops the timers and the listener, stops running statements, asks every
 * connection to close and waits for all of them before dropping the pool.
 */
#include "appserver/AppServer.h"

#include "appserver/ClientConnection.h"
#include "appserver/ConnectionRegistry.h"
#include "appserver/ConnectionClock.h"
#include "appserver/DescriptorBudget.h"
#include "appserver/Listener.h"
#include "appserver/ServerTls.h"
#include "appserver/ServiceLog.h"

#include "text/ProcessTuning.h"

#include <QMetaMethod>
#include <QTimer>

#include <QThread>

#include <map>
#include <mutex>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv::server {

// The state of one AppServer; liveConnections is also reached from the connections through their
// gone event, under liveMutex.
struct AppServer::Impl {
    Impl(AppServer* owner, ListenerSettings listenerSettings, SessionOptions options)
        : q(owner), listener(std::move(listenerSettings)), session(std::move(options))
    {
    }

    void accept(qintptr descriptor);
    QString admit(quint64 id, const QHostAddress& peer);
    ConnectionEvents connectionEvents();
    void watch();
    void endConnection(quint64 id, ConnectionActivity& activity, StopReason reason, const QString& why);
    QString where() const;
    std::shared_ptr<ClientConnection> live(quint64 id) const;
    std::vector<std::shared_ptr<ClientConnection>> allLive() const;
    void waitUntilAllGone();

    AppServer* q = nullptr;
    ListenerSettings listener;
    SessionOptions session;
    Listener* socket = nullptr;   // child of q, so it follows q to another thread
    // Shared with every connection through its setup, so a connection keeps it alive while it
    // holds it.
    std::shared_ptr<ConnectionRegistry> registry = std::make_shared<ConnectionRegistry>();
    std::unique_ptr<ServingPool> pool;   // while the listener is open
    // Guards liveConnections only; accept, live, allLive and the gone event take it.
    mutable std::mutex liveMutex;
    std::map<quint64, std::shared_ptr<ClientConnection>> liveConnections;   // until their sockets go
    // Ids start at 1, because admitWaiting reports "no eviction" as an evicted id of 0.
    quint64 nextId = 1;
    // Shared with every connection; setCheckInterval and setTransactionIdleLimit change it in
    // place.
    std::shared_ptr<ConnectionTimings> timings = std::make_shared<ConnectionTimings>();
    // Two minutes by default. watch reads this copy, and the connections read the one in timings.
    int transactionIdleLimitMs = 120 * 1000;
    // Copied into each connection when it is accepted, so a change reaches only later connections;
    // watch reads the current values on every tick.
    ServerLimits limits;
    std::shared_ptr<const ServerTls> tls;   // loaded when the listener opens
    QTimer* freedMemoryTimer = nullptr;   // child of q, as the socket
    QTimer* watchTimer = nullptr;         // child of q, as the socket
};

// How often the running statements and the idle connections are looked at: a client that went
// away stops its statement within this time.
constexpr int WatchIntervalMs = 250;
// The threads a server keeps at most, whatever runs long: beyond them requests wait their turn.
constexpr int MaxServingThreads = 128;

namespace {

bool peerHungUp(qintptr descriptor)
{
    // A zero-timeout poll that asks for POLLRDHUP; POLLHUP and POLLERR are reported regardless. A
    // negative descriptor is never polled and counts as not hung up.
    pollfd entry{int(descriptor), POLLRDHUP, 0};
    return descriptor >= 0 && ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool exceeded(qint64 sinceMs, qint64 nowMs, qint64 limitMs)
{
    // A limit of 0 or less turns the check off. The limit must be passed strictly: with a limit of
    // 1000, exactly 1000 ms is not yet exceeded.
    return limitMs > 0 && nowMs - sinceMs > limitMs;
}

// The client's address; clients on an IPv4 address reach a dual-stack listener as
// "::ffff:a.b.c.d", which is the same client. Null when it has gone already.
QHostAddress peerAddressOf(qintptr descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    const QHostAddress peer(reinterpret_cast<const sockaddr*>(&address));
    bool isIpv4 = false;
    // An IPv4-mapped address converts to its plain IPv4 form, so both spellings of one client
    // compare equal.
    const quint32 ipv4 = peer.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4) : peer;
}

} // namespace

// How often the server looks whether it is idle and keeps more freed memory than it should.
constexpr int FreedMemoryCheckMs = 5000;

// Why a new connection is turned away at once, or empty when it gets its place. A connection
// whose place it took is closed.
QString AppServer::Impl::admit(quint64 id, const QHostAddress& peer)
{
    ConnectionRegistry::WaitingRules rules;
    rules.maxWaiting = limits.maxWaitingForHello;
    rules.perBlock = limits.maxWaitingPerAddress;
    rules.perBlockFrom = limits.waitingPerAddressFrom;
    // admitWaiting may make room by evicting an older connection that has sent nothing; its id
    // comes back in evicted.
    const ConnectionRegistry::Admitted admitted = registry->admitWaiting(id, peer, rules);
    switch (admitted.outcome) {
    case ConnectionRegistry::Admission::TooManyWaiting:
        return QStringLiteral("%1 connections are waiting for their hello, none of them silent")
            .arg(limits.maxWaitingForHello);
    case ConnectionRegistry::Admission::TooManyFromAddress:
        return QStringLiteral("%1 connections of the address block %2 are waiting for their hello, none of them silent")
            .arg(limits.maxWaitingPerAddress)
            .arg(ConnectionRegistry::addressBlock(peer));
    case ConnectionRegistry::Admission::Admitted:
        break;
    }
    if (admitted.evicted != 0) {
        // The evicted connection may have gone already; live then returns null and nothing is
        // closed.
        if (const std::shared_ptr<ClientConnection> evicted = live(admitted.evicted))
            evicted->requestClose(QStringLiteral("its place among the connections waiting for their hello went to a "
                                                 "newer one, as it had sent nothing"));
    }
    // The descriptor budget is claimed only once a waiting place is won. If the claim fails, the
    // place is given back, so the registry does not count a connection that never starts.
    if (DescriptorBudget::process().claim())
        return {};
    registry->releaseWaiting(id);
    // The count includes this connection, hence the + 1.
    return QStringLiteral("the open files of %1 connections would pass the process's limit of %2")
        .arg(DescriptorBudget::process().claimedConnections() + 1)
        .arg(DescriptorBudget::process().limit());
}

void AppServer::Impl::accept(qintptr descriptor)
{
    const QHostAddress peer = peerAddressOf(descriptor);
    // Refused connections use up an id too, so ids never repeat.
    const quint64 id = nextId++;
    // A null peer means getpeername failed, which is taken as the client having gone.
    const QString refusal = peer.isNull() ? QStringLiteral("it had gone already") : admit(id, peer);
    if (!refusal.isEmpty()) {
        ::close(int(descriptor));
        // The refusal is recorded with the time; watch flushes the recorded refusals to the writer
        // that open sets.
        registry->refusals().refused(peer, QStringLiteral("%1: %2").arg(where(), refusal), ConnectionClock::nowMs());
        return;
    }
    ConnectionSetup setup;
    setup.id = id;
    setup.descriptor = int(descriptor);
    setup.peerAddress = peer;
    setup.session = session;
    // The page cache size comes from the limits, not from the session options.
    setup.session.pageCacheKiB = limits.effectivePageCacheKiB();
    setup.timeoutMinutes = listener.timeoutMinutes;
    setup.limits = limits;
    setup.tls = tls;
    setup.registry = registry;
    setup.timings = timings;
    setup.events = connectionEvents();
    auto connection = std::make_shared<ClientConnection>(std::move(setup), *pool);
    {
        const std::lock_guard lock(liveMutex);
        // Inserted under the lock before start, so a gone event raised once the connection runs
        // finds its entry.
        liveConnections.emplace(connection->id(), connection);
    }
    connection->start();
}

// What the connections tell arrives in the server's thread, in the order they told it.
ConnectionEvents AppServer::Impl::connectionEvents()
{
    ConnectionEvents events;
    AppServer* const server = q;
    // opened emits in the calling thread; active and closed are queued to the server's thread.
    events.opened = [server](const ConnectionInfo& info) { emit server->connectionOpened(info); };
    events.active = [server](quint64 id, qint64 atMs) {
        QMetaObject::invokeMethod(
            server, [server, id, atMs] { emit server->connectionActive(id, QDateTime::fromMSecsSinceEpoch(atMs)); },
            Qt::QueuedConnection);
    };
    events.closed = [server](quint64 id) {
        QMetaObject::invokeMethod(server, [server, id] { emit server->connectionClosed(id); }, Qt::QueuedConnection);
    };
    events.gone = [this](quint64 id) {
        // gone is declared before the lock guard, so it is destroyed after the unlock, and a
        // connection's last release never runs while liveMutex is held.
        std::shared_ptr<ClientConnection> gone;
        const std::lock_guard lock(liveMutex);
        if (const auto found = liveConnections.find(id); found != liveConnections.end()) {
            gone = std::move(found->second);
            liveConnections.erase(found);
        }
    };
    return events;
}

std::shared_ptr<ClientConnection> AppServer::Impl::live(quint64 id) const
{
    const std::lock_guard lock(liveMutex);
    const auto found = liveConnections.find(id);
    // Null once the id has left liveConnections.
    return found == liveConnections.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<ClientConnection>> AppServer::Impl::allLive() const
{
    std::vector<std::shared_ptr<ClientConnection>> all;
    // The pointers are copied under the lock, so callers can call into connections without holding
    // it.
    const std::lock_guard lock(liveMutex);
    for (const auto& [id, connection] : liveConnections)
        all.push_back(connection);
    return all;
}

// The connections end on the pool's threads; those that wait for their clients to close are
// looked at meanwhile, as the watch would, since the server's thread waits here.
void AppServer::Impl::waitUntilAllGone()
{
    for (;;) {
        const std::vector<std::shared_ptr<ClientConnection>> all = allLive();
        // Returns only when every connection has raised gone; until then it checks again every 10
        // ms.
        if (all.empty())
            return;
        for (const std::shared_ptr<ClientConnection>& connection : all)
            connection->look();
        QThread::msleep(10);
    }
}

// Stops what the connection threads cannot stop themselves while they run a statement.
void AppServer::Impl::watch()
{
    const qint64 now = ConnectionClock::nowMs();
    // Refusals gathered since the last tick are flushed first.
    registry->refusals().flush(now);
    for (const auto& [id, activity] : registry->activities()) {
        const StatementWatch::State state = activity->watch->state();
        // A transaction past transactionSeconds ends the whole connection, busy or not. This check
        // runs first, and the else-if chain stops at most one thing per connection per tick.
        if (state.inTransaction && exceeded(state.transactionStartedMs, now, limits.transactionSeconds * 1000LL)) {
            endConnection(id, *activity, StopReason::TransactionLimit,
                          QStringLiteral("a transaction open for more than %1 s was rolled back").arg(limits.transactionSeconds));
        } else if (!state.busy) {
            // A connection that is not busy is spared the remaining checks.
            continue;
        } else if (state.inTransaction && exceeded(state.requestStartedMs, now, transactionIdleLimitMs)) {
            endConnection(id, *activity, StopReason::IdleTransaction,
                          QStringLiteral("a transaction without a new request for %1 s was rolled back")
                              .arg(transactionIdleLimitMs / 1000.0));
        } else if (peerHungUp(activity->descriptor)) {
            // A hung-up client stops only the statement; the connection is not asked to close
            // here.
            activity->watch->stop(StopReason::Disconnected);
        } else if (exceeded(state.requestStartedMs, now, limits.statementSeconds * 1000LL)) {
            activity->watch->stop(StopReason::RunTimeLimit);
        }
    }
    // Every live connection then gets its look, as in waitUntilAllGone.
    for (const std::shared_ptr<ClientConnection>& connection : allLive())
        connection->look();
}

void AppServer::Impl::endConnection(quint64 id, ConnectionActivity& activity, StopReason reason, const QString& why)
{
    // ending is set atomically, so a connection found past a limit on several ticks is stopped and
    // asked to close only once.
    if (activity.ending.exchange(true))
        return;
    activity.watch->stop(reason);
    if (const std::shared_ptr<ClientConnection> connection = live(id))
        connection->requestClose(why);
}

QString AppServer::Impl::where() const
{
    // Uses the socket's actual port, so it holds only while the listener is open.
    return QStringLiteral("listener %1:%2").arg(listener.address.toString()).arg(socket->serverPort());
}

AppServer::AppServer(ListenerSettings listener, SessionOptions session, QObject* parent)
    : QObject(parent), m_impl(std::make_unique<Impl>(this, std::move(listener), std::move(session)))
{
    // Registered so that ConnectionInfo can travel in queued signals.
    qRegisterMetaType<kv::server::ConnectionInfo>();
    m_impl->socket = new Listener([this](qintptr descriptor) { m_impl->accept(descriptor); }, this);
    m_impl->freedMemoryTimer = new QTimer(this);
    m_impl->freedMemoryTimer->setInterval(FreedMemoryCheckMs);
    connect(m_impl->freedMemoryTimer, &QTimer::timeout, this, [this] {
        // Excess freed memory is returned only when the registry reports that it has become idle
        // since it was last asked.
        if (m_impl->registry->becameIdleSinceLastAsked())
            kv::returnExcessFreedMemory();
    });
    m_impl->watchTimer = new QTimer(this);
    m_impl->watchTimer->setInterval(WatchIntervalMs);
    connect(m_impl->watchTimer, &QTimer::timeout, this, [this] { m_impl->watch(); });
}

void AppServer::connectNotify(const QMetaMethod& signal)
{
    // Activity is tracked only once something connects to connectionActive.
    if (signal == QMetaMethod::fromSignal(&AppServer::connectionActive))
        m_impl->registry->setActivityWatched(true);
}

void AppServer::disconnectNotify(const QMetaMethod& signal)
{
    // An invalid signal stands for a disconnect of everything; tracking then follows whether any
    // connectionActive receiver remains.
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&AppServer::connectionActive))
        m_impl->registry->setActivityWatched(isSignalConnected(QMetaMethod::fromSignal(&AppServer::connectionActive)));
}

AppServer::~AppServer()
{
    // close waits for every connection to end, so destruction blocks until all of them are gone.
    close();
}

bool AppServer::open(QString* error)
{
    // When already listening, nothing is reloaded.
    if (m_impl->socket->isListening())
        return true;
    const QString listenerName =
        QStringLiteral("listener %1:%2").arg(m_impl->listener.address.toString()).arg(m_impl->listener.port);
    const auto failed = [&](const QString& reason) {
        if (error)
            *error = reason;
        ServiceLog::write(QStringLiteral("%1: cannot listen: %2").arg(listenerName, reason));
        return false;
    };
    // The TLS files are loaded afresh on every open that starts listening.
    m_impl->tls.reset();
    if (m_impl->listener.usesTls()) {
        QString reason;
        m_impl->tls = ServerTls::load(m_impl->listener.tlsCertificateFile, m_impl->listener.tlsKeyFile, &reason);
        if (!m_impl->tls)
            return failed(reason);
    }
    // The budget's note is logged only when it is not empty.
    if (const QString note = DescriptorBudget::process().prepare(); !note.isEmpty())
        ServiceLog::write(note);
    const QString logFolder = m_impl->session.logFolder;
    // The log folder is captured by value, so a later setSessionOptions does not move the refusal
    // log until the next open.
    m_impl->registry->refusals().setWriter(
        [logFolder](const QString& entry) { ServiceLog::writeConnectionEntry(logFolder, entry); });
    // Created only when none exists, and dropped again if listening fails, so a server that is not
    // open holds no threads.
    if (!m_impl->pool) {
        ServingPool::Sizes sizes;
        sizes.waitingThreads = ServingPool::defaultWaitingThreads();
        sizes.maxThreads = MaxServingThreads;
        m_impl->pool = std::make_unique<ServingPool>(sizes);
    }
    if (!m_impl->socket->listen(m_impl->listener.address, m_impl->listener.port)) {
        m_impl->pool.reset();
        return failed(m_impl->socket->errorString());
    }
    m_impl->freedMemoryTimer->start();
    m_impl->watchTimer->start();
    const QString encrypted = m_impl->tls ? QStringLiteral(" (TLS)") : QString();
    ServiceLog::write(QStringLiteral("%1: listening%2").arg(m_impl->where(), encrypted));
    return true;
}

void AppServer::close()
{
    // The timers stop first, so watch and the memory check do not run during the shutdown.
    m_impl->freedMemoryTimer->stop();
    m_impl->watchTimer->stop();
    const bool wasListening = m_impl->socket->isListening();
    if (wasListening)
        ServiceLog::write(QStringLiteral("%1: closing with %2 connections").arg(m_impl->where()).arg(m_impl->registry->count()));
    m_impl->socket->close();
    // Statements being run would keep their threads, and so the close, waiting for as long as they run.
    for (const auto& [id, activity] : m_impl->registry->activities())
        activity->watch->stop(StopReason::Closed);
    for (const std::shared_ptr<ClientConnection>& connection : m_impl->allLive())
        connection->requestClose();
    m_impl->waitUntilAllGone();
    // The pool is dropped only after every connection is gone, as they run on its threads.
    m_impl->pool.reset();
}

bool AppServer::isOpen() const
{
    return m_impl->socket->isListening();
}

quint16 AppServer::port() const
{
    // While not listening, this is the configured port.
    return m_impl->socket->isListening() ? m_impl->socket->serverPort() : m_impl->listener.port;
}

ListenerSettings AppServer::listener() const
{
    return m_impl->listener;
}

void AppServer::setListener(const ListenerSettings& settings)
{
    m_impl->listener = settings;
}

SessionOptions AppServer::sessionOptions() const
{
    return m_impl->session;
}

void AppServer::setSessionOptions(const SessionOptions& options)
{
    m_impl->session = options;
}

QList<ConnectionInfo> AppServer::connections() const
{
    return m_impl->registry->all();
}

int AppServer::connectionCount() const
{
    return m_impl->registry->count();
}

void AppServer::disconnectClients(const QList<quint64>& ids)
{
    // As in close, running statements are stopped before the connections are asked to close.
    for (const auto& [id, activity] : m_impl->registry->activities()) {
        if (ids.contains(id))
            activity->watch->stop(StopReason::Closed);
    }
    for (quint64 id : ids) {
        if (const std::shared_ptr<ClientConnection> connection = m_impl->live(id))
            connection->requestClose();
    }
}

void AppServer::setCheckInterval(int milliseconds)
{
    // Written into the shared timings, where the connections read it.
    m_impl->timings->checkIntervalMs = milliseconds;
}

ServerLimits AppServer::limits() const
{
    return m_impl->limits;
}

void AppServer::setLimits(const ServerLimits& limits)
{
    // Reaches only connections accepted later; watch uses the new values from its next tick.
    m_impl->limits = limits;
}

qint64 AppServer::bufferedBytes() const
{
    return m_impl->registry->bufferedBytes();
}

qint64 AppServer::replyBytes() const
{
    return m_impl->registry->replies().bytes();
}

int AppServer::waitingForHello() const
{
    return m_impl->registry->waitingCount();
}

int AppServer::servingThreads() const
{
    // 0 while there is no pool, that is, while not listening.
    return m_impl->pool ? m_impl->pool->threadCount() : 0;
}

void AppServer::setTransactionIdleLimit(int seconds)
{
    // Kept in both places: watch reads transactionIdleLimitMs, and the connections read the shared
    // timings.
    const int milliseconds = seconds * 1000;
    m_impl->transactionIdleLimitMs = milliseconds;
    m_impl->timings->transactionIdleLimitMs = milliseconds;
}

} // namespace kv::server
