#include "appserver/ConnectionWorker.h"

#include "appserver/ClientStatements.h"
#include "appserver/ConnectionClock.h"
#include "appserver/ConnectionRegistry.h"
#include "appserver/ServerTls.h"
#include "appserver/ServiceLog.h"
#include "remote/Codec.h"

#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QThread>

#include <cerrno>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv::server {

namespace {

// A workstation that lost power leaves its socket open; without probes its open transaction
// would hold the database's write lock for the two hours of the system default.
constexpr int KeepAliveIdleSeconds = 60;
constexpr int KeepAliveIntervalSeconds = 10;
constexpr int KeepAliveProbes = 6;
constexpr int DisconnectWaitMs = 2000;
constexpr qint64 SocketReadBufferBytes = 1024 * 1024;
constexpr int ProgressCheckMs = 1000;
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

void setTcpOption(qintptr descriptor, int option, int value)
{
    ::setsockopt(int(descriptor), IPPROTO_TCP, option, &value, sizeof value);
}

quint16 localPortOf(qintptr descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(int(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

const QString* sqlOf(const remote::Request& request)
{
    if (const auto* open = std::get_if<remote::OpenRequest>(&request))
        return &open->sql;
    if (const auto* execute = std::get_if<remote::ExecuteRequest>(&request))
        return &execute->sql;
    return nullptr;
}

} // namespace

ConnectionWorker::ConnectionWorker(ConnectionSetup setup)
    : m_setup(std::move(setup)), m_arrivals(qMax(m_setup.limits.frameGraceSeconds, 1))
{
    m_checkTimer.setInterval(m_setup.checkIntervalMs);
    connect(&m_checkTimer, &QTimer::timeout, this, &ConnectionWorker::checkIdle);
    m_transactionTimer.setSingleShot(true);
    connect(&m_transactionTimer, &QTimer::timeout, this, &ConnectionWorker::rollBackIdleTransaction);
    m_progressTimer.setInterval(ProgressCheckMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &ConnectionWorker::checkProgress);
}

ConnectionWorker::~ConnectionWorker()
{
    finish();
}

bool ConnectionWorker::start()
{
    const QDateTime now = ConnectionClock::now();
    m_lastActivityMs = now.toMSecsSinceEpoch();
    m_connectedMs = m_lastActivityMs;
    ConnectionInfo info;
    info.id = m_setup.id;
    info.localPort = localPortOf(m_setup.descriptor);
    info.peerAddress = m_setup.peerAddress;
    info.connectedAt = now;
    info.lastActivity = now;
    m_activity = m_setup.registry->add(info, m_setup.descriptor);
    m_opened = true;
    emit opened(info);

    try {
        m_session = createSession(m_setup.session, m_activity->watch);
    } catch (const std::exception& error) {
        closeBecause(QStringLiteral("the session could not be created: %1").arg(QString::fromUtf8(error.what())));
        return false;
    }
    m_checkTimer.start();
    m_progressTimer.start();
    if (m_setup.tls) {
        // The first byte tells a TLS client from a plain one before any socket reads it.
        m_tlsProbe = new QSocketNotifier(m_setup.descriptor, QSocketNotifier::Read, this);
        connect(m_tlsProbe, &QSocketNotifier::activated, this, &ConnectionWorker::probeTls);
        return true;
    }
    return adoptSocket(new QTcpSocket(this));
}

bool ConnectionWorker::adoptSocket(QTcpSocket* socket)
{
    m_socket = socket;
    if (!m_socket->setSocketDescriptor(m_setup.descriptor)) {
        endConnection(Ending::Abrupt);
        return false;
    }
    m_ownsDescriptor = false;
    configureSocket();
    connect(m_socket, &QTcpSocket::readyRead, this, &ConnectionWorker::readAvailable);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &ConnectionWorker::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { endConnection(Ending::Abrupt); });
    return true;
}

void ConnectionWorker::configureSocket()
{
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // Requests and replies are single frames waited for one at a time; batching them only delays.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Until the hello, no more than one small frame is taken from the kernel.
    m_socket->setReadBufferSize(SmallFrameBytes);
    const qintptr descriptor = m_setup.descriptor;
    setTcpOption(descriptor, TCP_KEEPIDLE, KeepAliveIdleSeconds);
    setTcpOption(descriptor, TCP_KEEPINTVL, KeepAliveIntervalSeconds);
    setTcpOption(descriptor, TCP_KEEPCNT, KeepAliveProbes);
}

void ConnectionWorker::probeTls()
{
    char first = 0;
    const ssize_t peeked = ::recv(int(m_setup.descriptor), &first, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    delete std::exchange(m_tlsProbe, nullptr);
    if (peeked <= 0) {
        endConnection(Ending::Abrupt);
        return;
    }
    if (first != TlsHandshakeRecord) {
        refusePlainClient();
        return;
    }
    auto* socket = new QSslSocket(this);
    if (!adoptSocket(socket))
        return;
    socket->setSslConfiguration(*m_setup.tls);
    connect(socket, &QSslSocket::encrypted, this, &ConnectionWorker::readAvailable);
    connect(socket, &QSslSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::SslHandshakeFailedError)
            closeBecause(QStringLiteral("the TLS handshake failed: %1").arg(socket->errorString()));
    });
    socket->startServerEncryption();
}

// A client that speaks the plain protocol to a TLS listener learns why in its own protocol.
void ConnectionWorker::refusePlainClient()
{
    if (!adoptSocket(new QTcpSocket(this)))
        return;
    send(remote::ErrorReply{remote::ErrorKind::Refused,
                            QStringLiteral("this server accepts only encrypted connections (TLS); the workstation "
                                           "needs the server's certificate or its fingerprint in its settings")});
    closeBecause(QStringLiteral("the client did not speak TLS to a TLS listener"));
}

void ConnectionWorker::endConnection(Ending how)
{
    if (m_finished)
        return;
    if (m_ending == Ending::None || how == Ending::Abrupt)
        m_ending = how;
    m_checkTimer.stop();
    m_transactionTimer.stop();
    m_progressTimer.stop();
    if (m_serving) {
        // The request unwinds first: its statement stops at the next row, its replies are dropped.
        if (m_activity)
            m_activity->watch->stop(StopReason::Closed);
        return;
    }
    completeEnd();
}

void ConnectionWorker::completeEnd()
{
    if (m_completing || m_finished)
        return;
    m_completing = true;
    delete std::exchange(m_tlsProbe, nullptr);
    if (m_socket) {
        // Replies already written still reach the client; a peer that does not let go is cut off.
        if (m_ending == Ending::Orderly && m_socket->state() == QAbstractSocket::ConnectedState) {
            m_socket->disconnectFromHost();
            if (m_socket->state() != QAbstractSocket::UnconnectedState
                && !m_socket->waitForDisconnected(DisconnectWaitMs))
                m_socket->abort();
        } else {
            m_socket->abort();
        }
    }
    if (m_ownsDescriptor) {
        ::close(int(m_setup.descriptor));
        m_ownsDescriptor = false;
    }
    finish();
}

void ConnectionWorker::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_checkTimer.stop();
    m_transactionTimer.stop();
    m_progressTimer.stop();
    delete std::exchange(m_tlsProbe, nullptr);
    if (m_ownsDescriptor) {
        ::close(int(m_setup.descriptor));
        m_ownsDescriptor = false;
    }
    m_buffer.clear();
    countBuffered();
    releasePlace();
    // The session goes first, so that a transaction is rolled back before anyone learns that
    // the connection has ended.
    m_session.reset();
    if (m_opened) {
        m_setup.registry->remove(m_setup.id);
        emit closed(m_setup.id);
    }
    QThread::currentThread()->quit();
}

void ConnectionWorker::releasePlace()
{
    if (!m_setup.registry)
        return;
    if (m_place == Place::Waiting)
        m_setup.registry->releaseWaiting(m_setup.peerAddress);
    else if (m_place == Place::Session)
        m_setup.registry->releaseSession();
    m_place = Place::None;
}

void ConnectionWorker::closeConnection()
{
    endConnection(Ending::Orderly);
}

void ConnectionWorker::setCheckInterval(int milliseconds)
{
    m_setup.checkIntervalMs = milliseconds;
    m_checkTimer.setInterval(milliseconds);
}

void ConnectionWorker::setTransactionIdleLimit(int milliseconds)
{
    m_setup.transactionIdleLimitMs = milliseconds;
    if (m_transactionTimer.isActive())
        m_transactionTimer.start(milliseconds);
}

bool ConnectionWorker::isGreeted() const
{
    return m_session && m_session->isGreeted();
}

qint64 ConnectionWorker::pendingReplyBytes() const
{
    if (!m_socket)
        return 0;
    qint64 pending = m_socket->bytesToWrite();
    if (const auto* tls = qobject_cast<const QSslSocket*>(m_socket))
        pending += tls->encryptedBytesToWrite();
    return pending;
}

bool ConnectionWorker::repliesBacklogged() const
{
    return pendingReplyBytes() > m_setup.limits.maxPendingReplyBytes;
}

void ConnectionWorker::readAvailable()
{
    // Waits inside a request (closing flushes the socket) must not start the next one.
    if (m_serving || m_ending != Ending::None || m_finished || !m_socket || repliesBacklogged())
        return;
    if (auto* tls = qobject_cast<QSslSocket*>(m_socket); tls && !tls->isEncrypted())
        return;
    {
        const QScopedValueRollback serving(m_serving, true);
        bool served = false;
        try {
            receive();
            const bool greeted = isGreeted();
            const qsizetype limit = greeted ? remote::MaxFrameSize : remote::MaxFrameSizeBeforeHello;
            while (m_ending == Ending::None && !repliesBacklogged()) {
                std::optional<QByteArray> message = remote::takeFrame(m_buffer, limit);
                if (!message)
                    break;
                countBuffered();
                serve(*message);
                served = true;
                if (m_ending == Ending::None && isGreeted() != greeted) {
                    // Frames after the hello may be larger: read them on the next turn.
                    m_socket->setReadBufferSize(SocketReadBufferBytes);
                    QMetaObject::invokeMethod(this, &ConnectionWorker::readAvailable, Qt::QueuedConnection);
                    break;
                }
            }
            countBuffered();
            restartFrameClock(served);
        } catch (const remote::ProtocolError& error) {
            closeBecause(QStringLiteral("protocol error: %1").arg(QString::fromUtf8(error.what())));
        } catch (const std::exception& error) {
            closeBecause(QStringLiteral("request failed: %1").arg(QString::fromUtf8(error.what())));
        }
    }
    if (m_ending != Ending::None)
        completeEnd();
}

// The slow-sender rule looks at the frame in the buffer from when it began; after a request the
// server did not read for a while, so the clock starts again.
void ConnectionWorker::restartFrameClock(bool served)
{
    if (m_buffer.isEmpty()) {
        m_frameStartedMs = 0;
    } else if (m_frameStartedMs == 0 || served) {
        m_frameStartedMs = ConnectionClock::nowMs();
        if (served)
            m_arrivals.clear();
    }
}

// Takes what the socket holds into the frame buffer: before the hello no more than one small
// frame, so that a stranger never makes the server hold more, and after it no more than one
// largest frame.
void ConnectionWorker::receive()
{
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0)
        return;
    const qint64 share = isGreeted() ? ConnectionShareBytes : SmallFrameBytes;
    const qint64 wanted = qMin(available, share - m_buffer.size());
    if (wanted <= 0)
        return;
    const qint64 limit = m_setup.limits.maxBufferedBytes;
    if (limit > 0 && m_buffer.size() + wanted > SmallFrameBytes && m_setup.registry->bufferedBytes() + wanted > limit) {
        throw remote::ProtocolError(QStringLiteral("the limit of %1 bytes of incomplete requests for all connections "
                                                   "together is reached")
                                        .arg(limit)
                                        .toStdString());
    }
    m_buffer += m_socket->read(wanted);
    m_arrivals.add(wanted, ConnectionClock::nowMs());
    m_receivedSinceCheck = true;
    countBuffered();
}

void ConnectionWorker::countBuffered()
{
    const qint64 size = m_buffer.size();
    if (size != m_countedBytes && m_setup.registry) {
        m_setup.registry->addBuffered(size - m_countedBytes);
        m_countedBytes = size;
    }
}

void ConnectionWorker::serve(const QByteArray& message)
{
    const remote::Request request = remote::decodeRequest(message);
    touch();
    if (const auto* hello = std::get_if<remote::HelloRequest>(&request)) {
        serveHello(*hello, request);
    } else {
        const QString* sql = sqlOf(request);
        m_statement = sql ? *sql : QString();
        // The text being translated takes memory of the server's budget while it is served.
        const qint64 translation = sql ? ClientStatements::bytesOf(*sql) * TranslationBytesPerTextByte : 0;
        if (!m_setup.registry->claimBuffered(translation, m_setup.limits.maxBufferedBytes)) {
            send(remote::ErrorReply{remote::ErrorKind::ServerError,
                                    QStringLiteral("the server is short of memory for an SQL text of %1 characters "
                                                   "now; try again later")
                                        .arg(sql->size())});
        } else {
            const auto released = qScopeGuard([this, translation] { m_setup.registry->addBuffered(-translation); });
            const BusyRequest busy(*m_setup.registry);
            // A part that cannot be sent ends the parts: the session answers with the reason.
            m_session->handle(request, [this](remote::Reply&& reply) { send(reply); });
        }
    }
    touch();
    if (m_ending != Ending::None)
        return;
    if (m_session->databaseFailed()) {
        closeBecause(QStringLiteral("its database could not be opened"));
        return;
    }
    if (m_setup.registry->activityWatched())
        emit active(m_setup.id, QDateTime::fromMSecsSinceEpoch(m_lastActivityMs));
    if (m_session->inTransaction())
        m_transactionTimer.start(m_setup.transactionIdleLimitMs);
    else if (m_transactionTimer.isActive())
        m_transactionTimer.stop();
}

// A refused hello ends the connection; wrong keys from one address are answered ever slower. A
// hello that is accepted takes a session's place, unless the server serves its limit already.
void ConnectionWorker::serveHello(const remote::HelloRequest& hello, const remote::Request& request)
{
    m_setup.registry->setWorkstation(m_setup.id, hello.workstation);
    KeyFailures& failures = m_setup.registry->keyFailures();
    if (const int delayMs = failures.delayFor(m_setup.peerAddress, ConnectionClock::nowMs()); delayMs > 0)
        QThread::msleep(ulong(delayMs));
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

// Throws ProtocolError for a reply that does not fit in a frame. Once the connection is ending
// nobody reads replies any more, and they are dropped.
void ConnectionWorker::send(const remote::Reply& reply)
{
    if (m_ending != Ending::None || !m_socket)
        return;
    logFailure(reply);
    m_socket->write(remote::frame(remote::encodeReply(reply)));
    // Out now, not when the event loop next runs: the client decodes each part of a large open
    // while the next one is read.
    m_socket->flush();
    waitWhileBacklogged();
}

// A client that does not read its reply holds the request here, not in the server's memory: no
// further row is read until the unsent bytes drain. The statement limits (through the watchdog),
// the idle time-out and the server's close still end it.
void ConnectionWorker::waitWhileBacklogged()
{
    qint64 pending = pendingReplyBytes();
    qint64 lastProgressMs = ConnectionClock::nowMs();
    const qint64 idleLimitMs = qint64(m_setup.timeoutMinutes) * 60 * 1000;
    while (m_ending == Ending::None && pending > m_setup.limits.maxPendingReplyBytes) {
        if (const StopReason reason = m_activity->watch->stopReason(); reason != StopReason::None) {
            closeBecause(QStringLiteral("the reply was not read: %1").arg(stopMessage(reason)));
            return;
        }
        if (idleLimitMs > 0 && ConnectionClock::nowMs() - lastProgressMs > idleLimitMs) {
            closeBecause(QStringLiteral("the client read nothing of its reply for %1 minutes")
                             .arg(m_setup.timeoutMinutes));
            return;
        }
        m_socket->waitForBytesWritten(BackloggedWaitMs);
        const qint64 now = pendingReplyBytes();
        if (now < pending)
            lastProgressMs = ConnectionClock::nowMs();
        pending = now;
    }
}

void ConnectionWorker::logFailure(const remote::Reply& reply)
{
    const auto* error = std::get_if<remote::ErrorReply>(&reply);
    if (!error || error->kind != remote::ErrorKind::ServerError)
        return;
    ServiceLog::write(QStringLiteral("%1: a statement failed: %2; statement: %3")
                          .arg(peerText(), ServiceLog::shortened(error->message, LoggedStatementChars),
                               ServiceLog::shortened(m_statement, LoggedStatementChars)));
}

void ConnectionWorker::touch()
{
    m_lastActivityMs = ConnectionClock::nowMs();
    m_activity->lastActivityMs.store(m_lastActivityMs, std::memory_order_relaxed);
}

void ConnectionWorker::checkIdle()
{
    if (!m_buffer.isEmpty() && !m_receivedSinceCheck && !repliesBacklogged()) {
        closeBecause(QStringLiteral("protocol error: an incomplete frame of %1 bytes, then nothing for %2 ms")
                         .arg(m_buffer.size())
                         .arg(m_setup.checkIntervalMs));
        return;
    }
    m_receivedSinceCheck = false;
    const qint64 idleLimitMs = qint64(m_setup.timeoutMinutes) * 60 * 1000;
    if (idleLimitMs > 0 && ConnectionClock::nowMs() - m_lastActivityMs > idleLimitMs)
        closeConnection();
}

// What the idle time-out does not cover, since it may be off: a connection that never says hello,
// and a frame that arrives slower than a working client ever sends one, judged by what came over
// the last seconds, so that a burst at its start does not carry a trickle after it.
void ConnectionWorker::checkProgress()
{
    const qint64 now = ConnectionClock::nowMs();
    const ServerLimits& limits = m_setup.limits;
    if (!isGreeted() && limits.helloSeconds > 0 && now - m_connectedMs > limits.helloSeconds * 1000LL) {
        closeBecause(QStringLiteral("no hello within %1 s").arg(limits.helloSeconds));
        return;
    }
    if (m_frameStartedMs == 0 || repliesBacklogged() || limits.minimumBytesPerSecond <= 0)
        return;
    if (now - m_frameStartedMs <= limits.frameGraceSeconds * 1000LL)
        return;
    const qint64 bytesPerSecond = m_arrivals.recentBytes(now) / m_arrivals.seconds();
    if (bytesPerSecond < limits.minimumBytesPerSecond)
        closeBecause(QStringLiteral("a frame arrived at %1 bytes/s over the last %2 s, slower than the minimum of %3")
                         .arg(bytesPerSecond)
                         .arg(m_arrivals.seconds())
                         .arg(limits.minimumBytesPerSecond));
}

void ConnectionWorker::rollBackIdleTransaction()
{
    if (!m_session || !m_session->inTransaction())
        return;
    m_session->rollbackOpenTransaction();
    closeBecause(QStringLiteral("a transaction without a request for %1 s was rolled back")
                     .arg(m_setup.transactionIdleLimitMs / 1000.0));
}

// Before the hello a flood from one address would push every other entry out of the logs, so
// those ends are counted per address and minute instead.
void ConnectionWorker::closeBecause(const QString& reason)
{
    if (m_ending != Ending::None || m_finished)
        return;
    if (isGreeted())
        ServiceLog::writeConnectionEntry(m_setup.session.logFolder,
                                         QStringLiteral("%1: connection closed, %2").arg(peerText(), reason));
    else
        m_setup.registry->refusals().refused(m_setup.peerAddress, reason, ConnectionClock::nowMs());
    endConnection(Ending::Orderly);
}

QString ConnectionWorker::peerText() const
{
    return QStringLiteral("client %1 (connection %2)").arg(m_setup.peerAddress.toString()).arg(m_setup.id);
}

} // namespace kv::server
