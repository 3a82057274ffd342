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
    if (m_setup.registry)
        m_setup.registry->replies().add(-std::exchange(m_replyClaim, 0));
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
        const std::uint32_t events = awaitedEvents();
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

// What the socket is armed for: a request, or the client taking the reply that waits for it.
// While a reply waits, nothing further is read; a reply that waits for the server's budget alone
// waits for nothing of the socket but its end, and the server's thread resumes it.
std::uint32_t ClientConnection::awaitedEvents() const
{
    if (m_lingering || !replyWaits())
        return m_pendingBytes > 0 ? Readable | EPOLLOUT : Readable;
    if (m_pendingBytes == 0)
        return EPOLLRDHUP;
    const short wanted = m_stream ? m_stream->waitEvents() : short(POLLOUT);
    return EPOLLRDHUP | ((wanted & POLLIN) != 0 ? EPOLLIN : 0u) | ((wanted & POLLOUT) != 0 ? EPOLLOUT : 0u);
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
    else if (replyWaits() && (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0)
        endConnection(Ending::Abrupt);   // the client went away without its reply
    else
        readAndServe();
    finishTurn();
}

// On a pool thread, for the server's thread: the reply goes on where the budget has room now,
// and a request that waited for it too long is refused.
void ClientConnection::resumeReply()
{
    if (m_request && !answerSteps() && budgetWaitExpired()) {
        dropRequest();
        send(remote::ErrorReply{remote::ErrorKind::ServerError,
                                QStringLiteral("the server is short of memory for replies now; try again later")});
        requestDone();
    }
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
    if (m_request && !answerSteps())
        return;
    // Requests that came while a reply waited.
    if (!m_buffer.isEmpty())
        serveFrames();
    for (;;) {
        if (m_ending.load() != int(Ending::None) || replyWaits())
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
    if (!m_heard) {
        m_heard = true;
        m_setup.registry->heardFrom(m_setup.id);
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
        while (m_ending.load() == int(Ending::None) && !replyWaits()) {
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

// A request's reply is made a step at a time while the client takes it (answerSteps); the hello
// and a statement refused for the memory budget are answered at once.
void ClientConnection::serveRequest(QByteArrayView message)
{
    remote::Request request = remote::decodeRequest(message);
    touch();
    if (const auto* hello = std::get_if<remote::HelloRequest>(&request)) {
        serveHello(*hello, request);
        requestDone();
        return;
    }
    m_statement = sqlOf(request);
    // The text being translated takes memory of the server's budget while it is served.
    const qint64 translation = ClientStatements::bytesOf(m_statement) * TranslationBytesPerTextByte;
    if (!m_setup.registry->claimBuffered(translation, m_setup.limits.maxBufferedBytes)) {
        send(remote::ErrorReply{remote::ErrorKind::ServerError,
                                QStringLiteral("the server is short of memory for an SQL text of %1 characters "
                                               "now; try again later")
                                    .arg(m_statement.size())});
        requestDone();
        return;
    }
    m_translationBytes = translation;
    m_setup.registry->requestStarted();
    m_request = m_session->start(std::move(request));
    m_replyMovedMs = ConnectionClock::nowMs();
    answerSteps();
}

// Runs the steps of the request being answered while the client takes what they make and the
// reply budget has room; true once it is answered, or dropped because the connection ends.
bool ClientConnection::answerSteps()
{
    while (m_request) {
        if (m_ending.load() != int(Ending::None)) {
            dropRequest();
            return true;
        }
        if (!roomForStep())
            return false;
        m_replyMovedMs = ConnectionClock::nowMs();
        const qint64 heldBefore = m_request->heldBytes();
        qint64 framed = 0;
        // A reply that cannot be sent ends the steps: the session answers with the reason.
        const bool more = m_request->step([this, &framed](remote::Reply&& reply) { framed += send(reply); });
        if (more) {
            m_largestStepBytes = qMax(m_largestStepBytes, framed + m_request->heldBytes() - heldBefore);
        } else {
            dropRequest();
            requestDone();
        }
        settleReplyClaim();
    }
    return true;
}

// A step waits while the client has not taken what waits for it, and while what the connection
// would hold after it passes its spare and the server's budget cannot take the rest.
bool ClientConnection::roomForStep()
{
    if (repliesBacklogged())
        return false;
    // A step may read rows of megabytes: it is reckoned at the most a step of this reply took yet.
    const qint64 stepBytes = qMax(m_request->stepBytes(), m_largestStepBytes);
    const qint64 needed = replyBeyondSpare(m_pendingBytes + m_request->heldBytes() + stepBytes);
    const qint64 limit = m_setup.limits.maxReplyBytes;
    if (needed <= m_replyClaim || m_setup.registry->replies().claim(needed - m_replyClaim, limit)) {
        m_replyClaim = qMax(m_replyClaim, needed);
        m_budgetWaitSinceMs = 0;
        return true;
    }
    if (m_pendingBytes > 0)
        return false;   // the client takes what waits first
    // What a request waiting for the budget held would keep others waiting for it as well, each
    // for the others: it is dropped, and the request starts over once the budget has room for it.
    if (m_budgetWaitSinceMs == 0)
        m_budgetWaitSinceMs = ConnectionClock::nowMs();
    m_budgetWanted = needed;
    if (m_request->startOver())
        settleReplyClaim();
    return false;
}

qint64 ClientConnection::replyBeyondSpare(qint64 bytes)
{
    return qMax<qint64>(0, bytes - ServerLimits::ReplySpareBytes);
}

// What the connection holds of the budget follows what it holds.
void ClientConnection::settleReplyClaim()
{
    const qint64 held = replyBeyondSpare(m_pendingBytes + (m_request ? m_request->heldBytes() : 0));
    if (held != m_replyClaim && m_setup.registry) {
        m_setup.registry->replies().add(held - m_replyClaim);
        m_replyClaim = held;
    }
}

bool ClientConnection::replyWaits() const
{
    return m_request || repliesBacklogged();
}

bool ClientConnection::waitsForBudget() const
{
    return m_request && m_pendingBytes == 0 && m_budgetWaitSinceMs != 0;
}

bool ClientConnection::budgetWaitExpired() const
{
    const qint64 limitMs = qint64(m_setup.limits.stalledReplySeconds) * 1000;
    return waitsForBudget() && limitMs > 0 && ConnectionClock::nowMs() - m_budgetWaitSinceMs > limitMs;
}

// The request's statement is reset and what it held given back.
void ClientConnection::dropRequest()
{
    if (!m_request)
        return;
    m_request.reset();
    m_budgetWaitSinceMs = 0;
    m_budgetWanted = 0;
    m_largestStepBytes = 0;
    m_setup.registry->addBuffered(-std::exchange(m_translationBytes, 0));
    m_setup.registry->requestFinished();
    settleReplyClaim();
}

void ClientConnection::requestDone()
{
    touch();
    m_lastRequestMs = ConnectionClock::nowMs();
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
        const ConnectionRegistry::Promotion promotion = m_place == Place::Session
            ? ConnectionRegistry::Promotion::Promoted
            : m_setup.registry->promote(m_setup.id, m_setup.limits.maxConnections);
        if (promotion == ConnectionRegistry::Promotion::Promoted) {
            m_place = Place::Session;
            send(*reply);
            return;
        }
        if (promotion == ConnectionRegistry::Promotion::PlaceTaken) {
            closeBecause(QStringLiteral("its place among the connections waiting for their hello went to a newer one"));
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
// nobody reads replies any more, and they are dropped. The bytes of the frame.
qint64 ClientConnection::send(const remote::Reply& reply)
{
    if (m_ending.load() != int(Ending::None) || !m_stream)
        return 0;
    logFailure(reply);
    QByteArray bytes = remote::framedReply(reply, &m_fieldLists);
    if (m_pendingBytes == 0)
        m_replyMovedMs = ConnectionClock::nowMs();
    const qint64 framed = bytes.size();
    m_pendingBytes += framed;
    m_out.push_back(std::move(bytes));
    // Out now: the client decodes each part of a large open while the next one is read.
    flush();
    return framed;
}

void ClientConnection::flush()
{
    while (!m_out.empty() && m_stream) {
        const QByteArray& front = m_out.front();
        const ByteStream::Result written = m_stream->write(front.constData() + m_outOffset, front.size() - m_outOffset);
        if (written.status == ByteStream::Status::WouldBlock)
            break;
        if (written.status != ByteStream::Status::Done) {
            m_out.clear();
            m_outOffset = 0;
            m_pendingBytes = 0;
            settleReplyClaim();
            endConnection(Ending::Abrupt);
            return;
        }
        m_outOffset += written.bytes;
        m_pendingBytes -= written.bytes;
        m_replyMovedMs = ConnectionClock::nowMs();
        if (m_outOffset == front.size()) {
            m_out.pop_front();
            m_outOffset = 0;
        }
    }
    settleReplyClaim();
}

bool ClientConnection::repliesBacklogged() const
{
    return m_pendingBytes > m_setup.limits.maxPendingReplyBytes;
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
    enum class Then { CloseSocket, End, Resume };
    Then then = Then::End;
    {
        const std::lock_guard lock(m_turnMutex);
        if (m_turn != Turn::Armed)
            return;
        // Armed: no thread touches the connection's state while this lock is held.
        if (m_lingering) {
            if (steadyNow < m_lingerUntilMs)
                return;
            then = Then::CloseSocket;
        } else {
            bool orderly = false;
            const QString reason = idleLimitReached(steadyNow, &orderly);
            if (!reason.isEmpty() || orderly) {
                m_endReason = reason;
                m_ending.store(int(Ending::Orderly));
            } else if (waitsForBudget() && (budgetHasRoom() || budgetWaitExpired())) {
                then = Then::Resume;
            } else {
                return;
            }
        }
        m_turn = Turn::Serving;
    }
    m_pool.post([self = shared_from_this(), then] {
        switch (then) {
        case Then::CloseSocket:
            self->closeSocket();
            break;
        case Then::End:
            self->finishTurn();
            break;
        case Then::Resume:
            self->resumeReply();
            break;
        }
    });
}

bool ClientConnection::budgetHasRoom() const
{
    const qint64 limit = m_setup.limits.maxReplyBytes;
    return limit <= 0 || m_setup.registry->replies().bytes() + (m_budgetWanted - m_replyClaim) <= limit;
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

// What the time-outs say of a connection between its turns: the hello's deadline (shorter while
// many connections wait for theirs) and a frame arriving slower than a working client ever sends
// one (both also when the idle time-out is off), a reply of which the client takes nothing and a
// request stopped by the watch while its reply waits, at every check interval an incomplete
// frame that made no progress and the idle time-out itself (an end without a reason to log), and
// a transaction left without a request.
QString ClientConnection::idleLimitReached(qint64 steadyNowMs, bool* orderlyWithoutReason)
{
    const qint64 now = ConnectionClock::nowMs();
    const ServerLimits& limits = m_setup.limits;
    if (!isGreeted()) {
        if (limits.helloSeconds > 0 && now - m_connectedMs > limits.helloSeconds * 1000LL)
            return QStringLiteral("no hello within %1 s").arg(limits.helloSeconds);
        const int waiting = m_setup.registry->waitingCount();
        if (limits.crowdedWaiting > 0 && waiting >= limits.crowdedWaiting
            && now - m_connectedMs > limits.crowdedHelloSeconds * 1000LL)
            return QStringLiteral("no hello within %1 s while %2 connections waited for theirs")
                .arg(limits.crowdedHelloSeconds)
                .arg(waiting);
    }
    if (m_pendingBytes > 0 && limits.stalledReplySeconds > 0 && now - m_replyMovedMs > limits.stalledReplySeconds * 1000LL) {
        m_replyUntaken = true;
        return QStringLiteral("the client took nothing of its reply for %1 s").arg(limits.stalledReplySeconds);
    }
    if (m_request) {
        if (const StopReason reason = m_activity->watch->stopReason(); reason != StopReason::None) {
            m_replyUntaken = true;
            return QStringLiteral("the reply was not read: %1").arg(stopMessage(reason));
        }
    }
    if (m_frameStartedMs != 0 && !replyWaits() && limits.minimumBytesPerSecond > 0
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
        if (!m_buffer.isEmpty() && !m_receivedSinceCheck && !replyWaits())
            return QStringLiteral("protocol error: an incomplete frame of %1 bytes, then nothing for %2 ms")
                .arg(m_buffer.size())
                .arg(intervalMs);
        m_receivedSinceCheck = false;
        const qint64 idleLimitMs = qint64(m_setup.timeoutMinutes) * 60 * 1000;
        if (idleLimitMs > 0 && now - qMax(m_lastActivityMs, m_replyMovedMs) > idleLimitMs) {
            *orderlyWithoutReason = true;
            return {};
        }
    }
    const int transactionIdleMs = m_setup.timings->transactionIdleLimitMs.load();
    if (!m_request && m_session && m_session->inTransaction() && now - m_lastRequestMs > transactionIdleMs)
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
    dropRequest();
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
    if (m_ending.load() == int(Ending::Abrupt) || m_replyUntaken || !m_stream || m_poolKey == 0) {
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
    // A reply the client has not taken would otherwise stay queued in the kernel behind the
    // orderly end, for as long as the client keeps its window shut, and the client would never
    // learn that the server let go: the connection is reset instead.
    const bool replyUntaken = m_replyUntaken || m_pendingBytes > 0;
    m_stream.reset();
    m_out.clear();
    m_pendingBytes = 0;
    settleReplyClaim();
    if (m_setup.descriptor >= 0) {
        if (replyUntaken) {
            const linger reset{1, 0};
            ::setsockopt(m_setup.descriptor, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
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
        m_setup.registry->releaseWaiting(m_setup.id);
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
