#include "appserver/ClientConnection.h"

#include "appserver/ClientSession.h"
#include "appserver/ClientStatements.h"
#include "appserver/ConnectionClock.h"
#include "appserver/ConnectionRegistry.h"
#include "appserver/DescriptorBudget.h"
#include "appserver/ServerTls.h"
#include "appserver/ServiceLog.h"
#include "remote/Codec.h"

#include <QScopeGuard>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv::server {

namespace {

// A workstation that lost power leaves its socket open; without probes its open transaction
// would hold the database's write lock for the two hours of the system default.
constexpr int KeepAliveIdleSeconds = 60;
constexpr int KeepAliveIntervalSeconds = 10;
constexpr int KeepAliveProbes = 6;
// How long an orderly end waits for the client to close its side.
constexpr int LingerMs = 2000;
// How often a reply that waits for its client looks whether it should give up.
constexpr int BackloggedWaitMs = 250;
// How much of a failed client statement the service log shows.
constexpr qsizetype LoggedStatementChars = 300;
// A connection may always hold one small frame, whatever the others hold together: a keyed
// workstation's requests are never refused because strangers fill the budget.
constexpr qint64 SmallFrameBytes = remote::FrameHeaderSize + remote::MaxFrameSizeBeforeHello;
// One connection never holds more than one largest frame; what it sends beyond waits in the kernel.
constexpr qint64 ConnectionShareBytes = remote::FrameHeaderSize + remote::MaxFrameSize;
// What translating and preparing client SQL takes, for each byte of its text.
constexpr qint64 TranslationBytesPerTextByte = 32;
// The most one read takes from the socket.
constexpr qsizetype ReadChunkBytes = 256 * 1024;
// A frame buffer emptied keeps no more room than this.
constexpr qsizetype KeptBufferBytes = 64 * 1024;

constexpr std::uint32_t Readable = EPOLLIN | EPOLLRDHUP;

// Counts a request as being served for as long as it lives.
class BusyRequest {
public:
    explicit BusyRequest(ConnectionRegistry& registry) : m_registry(registry) { m_registry.requestStarted(); }
    ~BusyRequest() { m_registry.requestFinished(); }
    BusyRequest(const BusyRequest&) = delete;
    BusyRequest& operator=(const BusyRequest&) = delete;

private:
    ConnectionRegistry& m_registry;
};

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void setTcpOption(int descriptor, int level, int option, int value)
{
    ::setsockopt(descriptor, level, option, &value, sizeof value);
}

// Requests and replies are single frames waited for one at a time, so Nagle's delay would only
// add latency; the socket never blocks a pool thread.
void configureSocket(int descriptor)
{
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    setTcpOption(descriptor, IPPROTO_TCP, TCP_NODELAY, 1);
    setTcpOption(descriptor, SOL_SOCKET, SO_KEEPALIVE, 1);
    setTcpOption(descriptor, IPPROTO_TCP, TCP_KEEPIDLE, KeepAliveIdleSeconds);
    setTcpOption(descriptor, IPPROTO_TCP, TCP_KEEPINTVL, KeepAliveIntervalSeconds);
    setTcpOption(descriptor, IPPROTO_TCP, TCP_KEEPCNT, KeepAliveProbes);
}

quint16 localPortOf(int descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// The client SQL a request carries, for the memory budget and the log; empty for none.
QString sqlOf(const remote::Request& request)
{
    if (const auto* open = std::get_if<remote::OpenRequest>(&request))
        return open->sql;
    if (const auto* execute = std::get_if<remote::ExecuteRequest>(&request))
        return execute->sql;
    if (const auto* batch = std::get_if<remote::BatchRequest>(&request)) {
        QStringList texts;
        for (const remote::OpenRequest& open : batch->opens)
            texts.append(open.sql);
        return texts.join(QStringLiteral(";\n"));
    }
    return {};
}

char* readChunk()
{
    thread_local std::unique_ptr<char[]> chunk(new char[ReadChunkBytes]);
    return chunk.get();
}

} // namespace

ClientConnection::ClientConnection(ConnectionSetup setup, ServingPool& pool)
    : m_setup(std::move(setup)), m_pool(pool), m_arrivals(qMax(m_setup.limits.frameGraceSeconds, 1))
{
}

ClientConnection::~ClientConnection()
{
    // Only a connection that never started still owns its socket here.
    if (m_setup.descriptor >= 0) {
        ::close(m_setup.descriptor);
        DescriptorBudget::process().release();
    }
    releasePlace();
}

bool ClientConnection::start()
{
    const QDateTime now = ConnectionClock::now();
    m_lastActivityMs = now.toMSecsSinceEpoch();
    m_connectedMs = m_lastActivityMs;
    m_nextCheckMs = steadyMs() + m_setup.timings->checkIntervalMs.load();
    ConnectionInfo info;
    info.id = m_setup.id;
    info.localPort = localPortOf(m_setup.descriptor);
    info.peerAddress = m_setup.peerAddress;
    info.connectedAt = now;
    info.lastActivity = now;
    m_activity = m_setup.registry->add(info, m_setup.descriptor);
    m_opened = true;
    if (m_setup.events.opened)
        m_setup.events.opened(info);

    // Nobody else holds the turn of a connection that is not in the pool yet.
    m_turn = Turn::Serving;
    configureSocket(m_setup.descriptor);
    try {
        m_session = createSession(m_setup.session, m_activity->watch);
    } catch (const std::exception& error) {
        closeBecause(QStringLiteral("the session could not be created: %1").arg(QString::fromUtf8(error.what())));
        completeEnd();
        return false;
    }
    if (!m_setup.tls)
        m_stream = plainStream(m_setup.descriptor);
    m_poolKey = m_pool.add(shared_from_this(), m_setup.descriptor);
    if (m_poolKey == 0) {
        endConnection(Ending::Abrupt);
        completeEnd();
        return false;
    }
    finishTurn();
    return true;
}

bool ClientConnection::isGone() const
{
    const std::lock_guard lock(m_turnMutex);
    return m_turn == Turn::Gone;
}

// ---- the turn ----------------------------------------------------------------------------------

// An event that finds the turn held is dropped: whoever holds it arms the socket again, and the
// socket's readiness is reported once more.
bool ClientConnection::takeTurn()
{
    const std::lock_guard lock(m_turnMutex);
    if (m_turn != Turn::Armed)
        return false;
    m_turn = Turn::Serving;
    return true;
}

// Gives the turn back: the session goes first when the connection is ending, then the socket is
// armed again for what the connection waits for, unless it has gone.
void ClientConnection::finishTurn()
{
    for (;;) {
        if (m_ending.load() != int(Ending::None) && !m_sessionGone)
            completeEnd();
        std::uint32_t events = Readable;
        if (repliesBacklogged() && !m_lingering)
            events = EPOLLOUT | EPOLLRDHUP;
        else if (m_pendingBytes > 0)
            events |= EPOLLOUT;
        const std::lock_guard lock(m_turnMutex);
        if (m_turn == Turn::Gone)
            return;
        // An end asked for meanwhile is completed by this thread, which still holds the turn.
        if (m_ending.load() != int(Ending::None) && !m_sessionGone)
            continue;
        m_turn = Turn::Armed;
        if (m_pool.rearm(m_poolKey, m_setup.descriptor, events))
            return;
        m_turn = Turn::Serving;
        break;
    }
    // The socket could not be armed: the connection cannot go on.
    endConnection(Ending::Abrupt);
    if (!m_sessionGone)
        completeEnd();
    closeSocket();
}

// Ends an idle connection from another thread: the turn is taken here and the end completed on a
// pool thread; a connection being served ends when its holder gives the turn back.
void ClientConnection::takeIdleTurnAndEnd(Ending how)
{
    endConnection(how);
    {
        const std::lock_guard lock(m_turnMutex);
        if (m_turn != Turn::Armed)
            return;
        m_turn = Turn::Serving;
    }
    m_pool.post([self = shared_from_this()] { self->finishTurn(); });
}

void ClientConnection::serve(std::uint32_t events)
{
    if (!takeTurn())
        return;
    if (m_lingering)
        serveLingering(events);
    else
        readAndServe();
    finishTurn();
}

// ---- reading and serving -----------------------------------------------------------------------

// On a TLS listener the first byte tells a TLS client from a plain one before anything reads it.
bool ClientConnection::openStream()
{
    char first = 0;
    const ssize_t peeked = ::recv(m_setup.descriptor, &first, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return false;
    if (peeked <= 0) {
        endConnection(Ending::Abrupt);
        return false;
    }
    if (first != TlsHandshakeRecord) {
        refusePlainClient();
        return false;
    }
    m_stream = tlsStream(*m_setup.tls, m_setup.descriptor);
    if (!m_stream) {
        closeBecause(QStringLiteral("OpenSSL cannot start a TLS session: %1").arg(takeTlsErrors()));
        return false;
    }
    return true;
}

// A client that speaks the plain protocol to a TLS listener learns why in its own protocol.
void ClientConnection::refusePlainClient()
{
    m_stream = plainStream(m_setup.descriptor);
    send(remote::ErrorReply{remote::ErrorKind::Refused,
                            QStringLiteral("this server accepts only encrypted connections (TLS); the workstation "
                                           "needs the server's certificate or its fingerprint in its settings")});
    closeBecause(QStringLiteral("the client did not speak TLS to a TLS listener"));
}

void ClientConnection::readAndServe()
{
    if (!m_stream && !openStream())
        return;
    flush();
    for (;;) {
        if (m_ending.load() != int(Ending::None) || repliesBacklogged())
            return;
        const qsizetype before = m_buffer.size();
        const ByteStream::Status status = receive();
        const bool filledChunk = m_buffer.size() - before == ReadChunkBytes;
        serveFrames();
        if (status == ByteStream::Status::Closed) {
            endConnection(Ending::Abrupt);
            return;
        }
        if (status == ByteStream::Status::Failed) {
            if (!m_stream->isEncrypted() && m_setup.tls)
                closeBecause(m_stream->error());
            endConnection(Ending::Abrupt);
            return;
        }
        // A read that did not fill its chunk most likely emptied the socket: the armed socket
        // tells when more comes, which spares a read that finds nothing.
        const bool more = m_stream->hasBuffered() || (status == ByteStream::Status::Done && filledChunk);
        if (!more)
            return;
    }
}

// Takes what the socket holds into the frame buffer: before the hello no more than one small
// frame, so that a stranger never makes the server hold more, and after it no more than one
// largest frame.
ByteStream::Status ClientConnection::receive()
{
    const qint64 share = isGreeted() ? ConnectionShareBytes : SmallFrameBytes;
    const qint64 room = qMin<qint64>(share - m_buffer.size(), ReadChunkBytes);
    if (room <= 0)
        return ByteStream::Status::WouldBlock;
    char* const chunk = readChunk();
    const ByteStream::Result read = m_stream->read(chunk, room);
    if (read.status != ByteStream::Status::Done)
        return read.status;
    const qint64 limit = m_setup.limits.maxBufferedBytes;
    if (limit > 0 && m_buffer.size() + read.bytes > SmallFrameBytes
        && m_setup.registry->bufferedBytes() + read.bytes > limit) {
        closeBecause(QStringLiteral("protocol error: the limit of %1 bytes of incomplete requests for all connections "
                                    "together is reached")
                         .arg(limit));
        return ByteStream::Status::WouldBlock;
    }
    m_buffer.append(chunk, read.bytes);
    m_arrivals.add(read.bytes, ConnectionClock::nowMs());
    m_receivedSinceCheck = true;
    countBuffered();
    return ByteStream::Status::Done;
}

// Serves every complete frame of the buffer, each where it lies.
void ClientConnection::serveFrames()
{
    qsizetype consumed = 0;
    bool served = false;
    try {
        while (m_ending.load() == int(Ending::None) && !repliesBacklogged()) {
            const qsizetype limit = isGreeted() ? remote::MaxFrameSize : remote::MaxFrameSizeBeforeHello;
            const std::optional<QByteArrayView> message = remote::firstFrame(QByteArrayView(m_buffer).sliced(consumed), limit);
            if (!message)
                break;
            consumed += remote::FrameHeaderSize + message->size();
            serveRequest(*message);
            served = true;
        }
    } catch (const remote::ProtocolError& error) {
        closeBecause(QStringLiteral("protocol error: %1").arg(QString::fromUtf8(error.what())));
    } catch (const std::exception& error) {
        closeBecause(QStringLiteral("request failed: %1").arg(QString::fromUtf8(error.what())));
    }
    if (consumed > 0) {
        m_buffer.remove(0, consumed);
        if (m_buffer.isEmpty() && m_buffer.capacity() > KeptBufferBytes)
            m_buffer = QByteArray();
    }
    countBuffered();
    restartFrameClock(served);
}

// The slow-sender rule looks at the frame in the buffer from when it began; after a request the
// server did not read for a while, so the clock starts again.
void ClientConnection::restartFrameClock(bool served)
{
    if (m_buffer.isEmpty()) {
        m_frameStartedMs = 0;
    } else if (m_frameStartedMs == 0 || served) {
        m_frameStartedMs = ConnectionClock::nowMs();
        if (served)
            m_arrivals.clear();
    }
}

void ClientConnection::countBuffered()
{
    const qint64 size = m_buffer.size();
    if (size != m_countedBytes && m_setup.registry) {
        m_setup.registry->addBuffered(size - m_countedBytes);
        m_countedBytes = size;
    }
}

void ClientConnection::serveRequest(QByteArrayView message)
{
    const remote::Request request = remote::decodeRequest(message);
    touch();
    if (const auto* hello = std::get_if<remote::HelloRequest>(&request)) {
        serveHello(*hello, request);
    } else {
        m_statement = sqlOf(request);
        // The text being translated takes memory of the server's budget while it is served.
        const qint64 translation = ClientStatements::bytesOf(m_statement) * TranslationBytesPerTextByte;
        if (!m_setup.registry->claimBuffered(translation, m_setup.limits.maxBufferedBytes)) {
            send(remote::ErrorReply{remote::ErrorKind::ServerError,
                                    QStringLiteral("the server is short of memory for an SQL text of %1 characters "
                                                   "now; try again later")
                                        .arg(m_statement.size())});
        } else {
            const auto released = qScopeGuard([this, translation] { m_setup.registry->addBuffered(-translation); });
            const BusyRequest busy(*m_setup.registry);
            // A part that cannot be sent ends the parts: the session answers with the reason.
            m_session->handle(request, [this](remote::Reply&& reply) { send(reply); });
        }
    }
    touch();
    m_lastRequestMs = steadyMs();
    if (m_ending.load() != int(Ending::None))
        return;
    if (m_session->databaseFailed()) {
        closeBecause(QStringLiteral("its database could not be opened"));
        return;
    }
    if (m_setup.registry->activityWatched() && m_setup.events.active)
        m_setup.events.active(m_setup.id, m_lastActivityMs);
}

// A refused hello ends the connection; wrong keys from one address are answered ever slower. A
// hello that is accepted takes a session's place, unless the server serves its limit already.
void ClientConnection::serveHello(const remote::HelloRequest& hello, const remote::Request& request)
{
    m_setup.registry->setWorkstation(m_setup.id, hello.workstation);
    KeyFailures& failures = m_setup.registry->keyFailures();
    if (const int delayMs = failures.delayFor(m_setup.peerAddress, ConnectionClock::nowMs()); delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    std::optional<remote::Reply> reply;
    m_session->handle(request, [&reply](remote::Reply&& answer) { reply = std::move(answer); });
    if (m_session->isGreeted()) {
        if (m_place == Place::Session
            || m_setup.registry->promote(m_setup.peerAddress, m_setup.limits.maxConnections)) {
            m_place = Place::Session;
            send(*reply);
            return;
        }
        send(remote::ErrorReply{remote::ErrorKind::ServerError,
                                QStringLiteral("the server already serves its limit of %1 clients")
                                    .arg(m_setup.limits.maxConnections)});
        closeBecause(QStringLiteral("the limit of %1 connections is reached").arg(m_setup.limits.maxConnections));
        return;
    }
    send(*reply);
    if (m_session->keyRefused()) {
        failures.record(m_setup.peerAddress, ConnectionClock::nowMs());
        closeBecause(hello.accessKey.isEmpty() ? QStringLiteral("the hello gave no access key")
                                               : QStringLiteral("the hello gave a wrong access key"));
    } else {
        closeBecause(QStringLiteral("the hello was refused (service \"%1\", version %2)")
                         .arg(ServiceLog::shortened(hello.service, 100))
                         .arg(hello.protocolVersion));
    }
}

void ClientConnection::touch()
{
    m_lastActivityMs = ConnectionClock::nowMs();
    m_activity->lastActivityMs.store(m_lastActivityMs, std::memory_order_relaxed);
}

// ---- writing -----------------------------------------------------------------------------------

// Throws ProtocolError for a reply that does not fit in a frame. Once the connection is ending
// nobody reads replies any more, and they are dropped.
void ClientConnection::send(const remote::Reply& reply)
{
    if (m_ending.load() != int(Ending::None) || !m_stream)
        return;
    logFailure(reply);
    QByteArray bytes = remote::framedReply(reply, &m_fieldLists);
    m_pendingBytes += bytes.size();
    m_out.push_back(std::move(bytes));
    // Out now: the client decodes each part of a large open while the next one is read.
    flush();
    waitWhileBacklogged();
}

void ClientConnection::flush()
{
    while (!m_out.empty() && m_stream) {
        const QByteArray& front = m_out.front();
        const ByteStream::Result written = m_stream->write(front.constData() + m_outOffset, front.size() - m_outOffset);
        if (written.status == ByteStream::Status::WouldBlock)
            return;
        if (written.status != ByteStream::Status::Done) {
            m_out.clear();
            m_outOffset = 0;
            m_pendingBytes = 0;
            endConnection(Ending::Abrupt);
            return;
        }
        m_outOffset += written.bytes;
        m_pendingBytes -= written.bytes;
        if (m_outOffset == front.size()) {
            m_out.pop_front();
            m_outOffset = 0;
        }
    }
}

bool ClientConnection::repliesBacklogged() const
{
    return m_pendingBytes > m_setup.limits.maxPendingReplyBytes;
}

// A client that does not read its reply holds the request here, not in the server's memory: no
// further row is read until the unsent bytes drain. The statement limits (through the watchdog),
// the idle time-out and the server's close still end it.
void ClientConnection::waitWhileBacklogged()
{
    qint64 pending = m_pendingBytes;
    qint64 lastProgressMs = ConnectionClock::nowMs();
    const qint64 idleLimitMs = qint64(m_setup.timeoutMinutes) * 60 * 1000;
    while (m_ending.load() == int(Ending::None) && repliesBacklogged()) {
        if (const StopReason reason = m_activity->watch->stopReason(); reason != StopReason::None) {
            closeBecause(QStringLiteral("the reply was not read: %1").arg(stopMessage(reason)));
            return;
        }
        if (idleLimitMs > 0 && ConnectionClock::nowMs() - lastProgressMs > idleLimitMs) {
            closeBecause(QStringLiteral("the client read nothing of its reply for %1 minutes")
                             .arg(m_setup.timeoutMinutes));
            return;
        }
        pollfd ready{m_setup.descriptor, short(m_stream->waitEvents() | POLLRDHUP), 0};
        ::poll(&ready, 1, BackloggedWaitMs);
        flush();
        if (m_pendingBytes < pending)
            lastProgressMs = ConnectionClock::nowMs();
        pending = m_pendingBytes;
    }
}

void ClientConnection::logFailure(const remote::Reply& reply)
{
    const auto* error = std::get_if<remote::ErrorReply>(&reply);
    if (!error || error->kind != remote::ErrorKind::ServerError)
        return;
    ServiceLog::write(QStringLiteral("%1: a statement failed: %2; statement: %3")
                          .arg(peerText(), ServiceLog::shortened(error->message, LoggedStatementChars),
                               ServiceLog::shortened(m_statement, LoggedStatementChars)));
}

// ---- limits while idle -------------------------------------------------------------------------

void ClientConnection::look()
{
    const qint64 steadyNow = steadyMs();
    QString reason;
    bool orderly = false;
    {
        const std::lock_guard lock(m_turnMutex);
        if (m_turn != Turn::Armed)
            return;
        // Armed: no thread touches the connection's state while this lock is held.
        if (m_lingering) {
            if (steadyNow < m_lingerUntilMs)
                return;
        } else {
            reason = idleLimitReached(steadyNow, &orderly);
            if (reason.isEmpty() && !orderly)
                return;
            m_endReason = reason;
            m_ending.store(int(Ending::Orderly));
        }
        m_turn = Turn::Serving;
    }
    m_pool.post([self = shared_from_this()] {
        if (self->m_lingering)
            self->closeSocket();
        else
            self->finishTurn();
    });
}

void ClientConnection::stopWaitingForClient()
{
    {
        const std::lock_guard lock(m_turnMutex);
        if (m_turn != Turn::Armed || !m_lingering)
            return;
        m_turn = Turn::Serving;
    }
    m_pool.post([self = shared_from_this()] { self->closeSocket(); });
}

// What the time-outs say of an idle connection: the hello's deadline and a frame arriving slower
// than a working client ever sends one (both also when the idle time-out is off), at every check
// interval an incomplete frame that made no progress and the idle time-out itself (an end without
// a reason to log), and a transaction left without a request.
QString ClientConnection::idleLimitReached(qint64 steadyNowMs, bool* orderlyWithoutReason)
{
    const qint64 now = ConnectionClock::nowMs();
    const ServerLimits& limits = m_setup.limits;
    if (!isGreeted() && limits.helloSeconds > 0 && now - m_connectedMs > limits.helloSeconds * 1000LL)
        return QStringLiteral("no hello within %1 s").arg(limits.helloSeconds);
    if (m_frameStartedMs != 0 && !repliesBacklogged() && limits.minimumBytesPerSecond > 0
        && now - m_frameStartedMs > limits.frameGraceSeconds * 1000LL) {
        const qint64 bytesPerSecond = m_arrivals.recentBytes(now) / m_arrivals.seconds();
        if (bytesPerSecond < limits.minimumBytesPerSecond)
            return QStringLiteral("a frame arrived at %1 bytes/s over the last %2 s, slower than the minimum of %3")
                .arg(bytesPerSecond)
                .arg(m_arrivals.seconds())
                .arg(limits.minimumBytesPerSecond);
    }
    if (steadyNowMs >= m_nextCheckMs) {
        const int intervalMs = m_setup.timings->checkIntervalMs.load();
        m_nextCheckMs = steadyNowMs + intervalMs;
        if (!m_buffer.isEmpty() && !m_receivedSinceCheck && !repliesBacklogged())
            return QStringLiteral("protocol error: an incomplete frame of %1 bytes, then nothing for %2 ms")
                .arg(m_buffer.size())
                .arg(intervalMs);
        m_receivedSinceCheck = false;
        const qint64 idleLimitMs = qint64(m_setup.timeoutMinutes) * 60 * 1000;
        if (idleLimitMs > 0 && now - m_lastActivityMs > idleLimitMs) {
            *orderlyWithoutReason = true;
            return {};
        }
    }
    const int transactionIdleMs = m_setup.timings->transactionIdleLimitMs.load();
    if (m_session && m_session->inTransaction() && steadyNowMs - m_lastRequestMs > transactionIdleMs)
        return QStringLiteral("a transaction without a request for %1 s was rolled back").arg(transactionIdleMs / 1000.0);
    return {};
}

// ---- ending ------------------------------------------------------------------------------------

void ClientConnection::requestClose(const QString& reason)
{
    if (!reason.isEmpty() && m_ending.load() == int(Ending::None)) {
        // Logged by the thread that completes the end, which may read the session.
        const std::lock_guard lock(m_turnMutex);
        if (m_endReason.isEmpty())
            m_endReason = reason;
    }
    takeIdleTurnAndEnd(Ending::Orderly);
}

void ClientConnection::endConnection(Ending how)
{
    int current = m_ending.load();
    while (current == int(Ending::None) || (how == Ending::Abrupt && current != int(Ending::Abrupt))) {
        if (m_ending.compare_exchange_weak(current, int(how)))
            break;
    }
    // The request unwinds first: its statement stops at the next row, its replies are dropped.
    if (m_activity)
        m_activity->watch->stop(StopReason::Closed);
}

// Before the hello a flood from one address would push every other entry out of the logs, so
// those ends are counted per address and minute instead.
void ClientConnection::closeBecause(const QString& reason)
{
    if (m_ending.load() != int(Ending::None) || m_sessionGone)
        return;
    logEnd(reason);
    endConnection(Ending::Orderly);
}

void ClientConnection::logEnd(const QString& reason)
{
    if (isGreeted())
        ServiceLog::writeConnectionEntry(m_setup.session.logFolder,
                                         QStringLiteral("%1: connection closed, %2").arg(peerText(), reason));
    else
        m_setup.registry->refusals().refused(m_setup.peerAddress, reason, ConnectionClock::nowMs());
}

// On the thread that holds the turn, once no request runs: the session goes first, so that a
// transaction is rolled back before anyone learns that the connection has ended.
void ClientConnection::completeEnd()
{
    if (m_sessionGone)
        return;
    QString reason;
    {
        const std::lock_guard lock(m_turnMutex);
        reason = std::exchange(m_endReason, QString());
    }
    if (!reason.isEmpty())
        logEnd(reason);
    m_sessionGone = true;
    m_buffer = QByteArray();
    countBuffered();
    releasePlace();
    m_session.reset();
    if (m_opened) {
        m_setup.registry->remove(m_setup.id);
        if (m_setup.events.closed)
            m_setup.events.closed(m_setup.id);
    }
    lingerOrClose();
}

// Replies already written still reach the client: what waits is sent, this side closed, and the
// socket stays until the client closes its own, which a peer that does not let go is not waited
// for beyond LingerMs.
void ClientConnection::lingerOrClose()
{
    if (m_ending.load() == int(Ending::Abrupt) || !m_stream || m_poolKey == 0) {
        closeSocket();
        return;
    }
    flush();
    if (m_ending.load() == int(Ending::Abrupt)) {
        closeSocket();
        return;
    }
    m_lingering = true;
    m_lingerUntilMs = steadyMs() + LingerMs;
    if (m_pendingBytes == 0) {
        m_stream->shutdownWrite();
        m_shutDown = true;
    }
}

void ClientConnection::serveLingering(std::uint32_t events)
{
    flush();
    if (m_ending.load() == int(Ending::Abrupt)) {
        closeSocket();
        return;
    }
    if (m_pendingBytes == 0 && !m_shutDown) {
        m_stream->shutdownWrite();
        m_shutDown = true;
    }
    if ((events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) == 0)
        return;
    // What the client still sends is read and dropped, so that the close sends no reset that
    // could destroy replies it has not read yet.
    char* const chunk = readChunk();
    for (;;) {
        const ByteStream::Result read = m_stream->read(chunk, ReadChunkBytes);
        if (read.status == ByteStream::Status::WouldBlock && !m_stream->hasBuffered())
            return;
        if (read.status == ByteStream::Status::Closed || read.status == ByteStream::Status::Failed) {
            closeSocket();
            return;
        }
    }
}

void ClientConnection::closeSocket()
{
    {
        const std::lock_guard lock(m_turnMutex);
        if (m_turn == Turn::Gone)
            return;
        m_turn = Turn::Gone;
    }
    if (m_poolKey != 0)
        m_pool.remove(m_poolKey, m_setup.descriptor);
    m_stream.reset();
    m_out.clear();
    m_pendingBytes = 0;
    if (m_setup.descriptor >= 0) {
        ::close(std::exchange(m_setup.descriptor, -1));
        // The descriptors the server reckoned for this connection are free now.
        DescriptorBudget::process().release();
    }
    if (m_setup.events.gone)
        m_setup.events.gone(m_setup.id);
}

void ClientConnection::releasePlace()
{
    if (!m_setup.registry)
        return;
    if (m_place == Place::Waiting)
        m_setup.registry->releaseWaiting(m_setup.peerAddress);
    else if (m_place == Place::Session)
        m_setup.registry->releaseSession();
    m_place = Place::None;
}

bool ClientConnection::isGreeted() const
{
    return m_session && m_session->isGreeted();
}

QString ClientConnection::peerText() const
{
    return QStringLiteral("client %1 (connection %2)").arg(m_setup.peerAddress.toString()).arg(m_setup.id);
}

} // namespace kv::server
