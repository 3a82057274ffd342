#include "appserver/ConnectionWorker.h"

#include "appserver/ConnectionClock.h"
#include "appserver/ConnectionRegistry.h"
#include "appserver/ServiceLog.h"
#include "remote/Codec.h"
#include "text/LogWriter.h"

#include <QDir>
#include <QScopedValueRollback>
#include <QTcpSocket>
#include <QThread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv::server {

namespace {

const QString LogSection = QStringLiteral("FDServer");
const QString LogFileName = QStringLiteral("errorlog.ini");

// A workstation that lost power leaves its socket open; without probes its open transaction
// would hold the database's write lock for the two hours of the system default.
constexpr int KeepAliveIdleSeconds = 60;
constexpr int KeepAliveIntervalSeconds = 10;
constexpr int KeepAliveProbes = 6;
constexpr int DisconnectWaitMs = 2000;
// A client that sends requests without reading the replies is not served further until its
// replies drain, and what it sends meanwhile stays in the kernel, where TCP slows it down.
constexpr qint64 MaxPendingReplyBytes = 8 * 1024 * 1024;
constexpr qint64 SocketReadBufferBytes = 1024 * 1024;
constexpr int ProgressCheckMs = 1000;
// How much of a failed client statement the service log shows.
constexpr qsizetype LoggedStatementChars = 300;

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

// Clients on an IPv4 address reach a dual-stack listener as "::ffff:a.b.c.d".
QHostAddress plainAddress(const QHostAddress& address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4) : address;
}

} // namespace

ConnectionWorker::ConnectionWorker(ConnectionSetup setup) : m_setup(std::move(setup))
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
    m_socket = new QTcpSocket(this);
    if (!m_socket->setSocketDescriptor(m_setup.descriptor)) {
        ::close(int(m_setup.descriptor));
        m_finished = true;
        releasePlace();
        return false;
    }
    configureSocket();
    connect(m_socket, &QTcpSocket::readyRead, this, &ConnectionWorker::readAvailable);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &ConnectionWorker::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, &ConnectionWorker::finish);

    const QDateTime now = ConnectionClock::now();
    m_lastActivityMs = now.toMSecsSinceEpoch();
    m_connectedMs = m_lastActivityMs;
    m_peerAddress = plainAddress(m_socket->peerAddress());
    ConnectionInfo info;
    info.id = m_setup.id;
    info.localPort = m_socket->localPort();
    info.peerAddress = m_peerAddress;
    info.connectedAt = now;
    info.lastActivity = now;
    m_activity = m_setup.registry->add(info, m_socket->socketDescriptor());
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
    return true;
}

void ConnectionWorker::configureSocket()
{
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // Requests and replies are single frames waited for one at a time; batching them only delays.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Until the hello, no more than one small frame is taken from the kernel.
    m_socket->setReadBufferSize(remote::FrameHeaderSize + remote::MaxFrameSizeBeforeHello);
    const qintptr descriptor = m_socket->socketDescriptor();
    setTcpOption(descriptor, TCP_KEEPIDLE, KeepAliveIdleSeconds);
    setTcpOption(descriptor, TCP_KEEPINTVL, KeepAliveIntervalSeconds);
    setTcpOption(descriptor, TCP_KEEPCNT, KeepAliveProbes);
}

void ConnectionWorker::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_checkTimer.stop();
    m_transactionTimer.stop();
    m_progressTimer.stop();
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
    if (m_holdsPlace && m_setup.registry)
        m_setup.registry->releasePlace();
    m_holdsPlace = false;
}

void ConnectionWorker::closeConnection()
{
    if (m_closing || m_finished)
        return;
    m_closing = true;
    m_checkTimer.stop();
    m_transactionTimer.stop();
    m_progressTimer.stop();
    if (m_socket) {
        // Replies already written still reach the client; a peer that does not let go is cut off.
        m_socket->disconnectFromHost();
        if (m_socket->state() != QAbstractSocket::UnconnectedState
            && !m_socket->waitForDisconnected(DisconnectWaitMs))
            m_socket->abort();
    }
    finish();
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

bool ConnectionWorker::repliesBacklogged() const
{
    return m_socket->bytesToWrite() > MaxPendingReplyBytes;
}

void ConnectionWorker::readAvailable()
{
    // Waits inside a request (closing flushes the socket) must not start the next one.
    if (m_serving || m_closing || m_finished || repliesBacklogged())
        return;
    const QScopedValueRollback serving(m_serving, true);
    try {
        receive();
        const bool greeted = m_session->isGreeted();
        const qsizetype limit = greeted ? remote::MaxFrameSize : remote::MaxFrameSizeBeforeHello;
        while (!m_closing && !m_finished && !repliesBacklogged()) {
            std::optional<QByteArray> message = remote::takeFrame(m_buffer, limit);
            if (!message)
                break;
            countBuffered();
            serve(*message);
            if (m_session && m_session->isGreeted() != greeted) {
                // Frames after the hello may be larger: read them on the next turn.
                m_socket->setReadBufferSize(SocketReadBufferBytes);
                QMetaObject::invokeMethod(this, &ConnectionWorker::readAvailable, Qt::QueuedConnection);
                break;
            }
        }
        countBuffered();
        if (m_buffer.isEmpty())
            m_frameStartedMs = 0;
        else if (m_frameStartedMs == 0)
            m_frameStartedMs = ConnectionClock::nowMs();
    } catch (const remote::ProtocolError& error) {
        closeBecause(QStringLiteral("protocol error: %1").arg(QString::fromUtf8(error.what())));
    } catch (const std::exception& error) {
        closeBecause(QStringLiteral("request failed: %1").arg(QString::fromUtf8(error.what())));
    }
}

// Takes what the socket holds into the frame buffer: before the hello no more than one small
// frame, so that a stranger never makes the server hold more.
void ConnectionWorker::receive()
{
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0)
        return;
    qint64 wanted = available;
    if (!m_session->isGreeted())
        wanted = qMin(available, remote::FrameHeaderSize + remote::MaxFrameSizeBeforeHello - m_buffer.size());
    const qint64 limit = m_setup.limits.maxBufferedBytes;
    if (limit > 0 && m_setup.registry->bufferedBytes() + wanted > limit) {
        throw remote::ProtocolError(QStringLiteral("the limit of %1 bytes of incomplete requests for all connections "
                                                   "together is reached")
                                        .arg(limit)
                                        .toStdString());
    }
    if (wanted > 0) {
        m_buffer += m_socket->read(wanted);
        m_receivedSinceCheck = true;
        countBuffered();
    }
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
        if (const auto* open = std::get_if<remote::OpenRequest>(&request))
            m_statement = open->sql;
        else if (const auto* execute = std::get_if<remote::ExecuteRequest>(&request))
            m_statement = execute->sql;
        else
            m_statement.clear();
        const BusyRequest busy(*m_setup.registry);
        // A part that cannot be sent ends the parts: the session answers with the reason.
        m_session->handle(request, [this](remote::Reply&& reply) { send(reply); });
    }
    touch();
    if (m_session && m_session->databaseFailed())
        closeBecause(QStringLiteral("its database could not be opened"));
    if (m_closing || m_finished)
        return;
    if (m_setup.registry->activityWatched())
        emit active(m_setup.id, QDateTime::fromMSecsSinceEpoch(m_lastActivityMs));
    if (m_session->inTransaction())
        m_transactionTimer.start(m_setup.transactionIdleLimitMs);
    else if (m_transactionTimer.isActive())
        m_transactionTimer.stop();
}

// A refused hello ends the connection; wrong keys from one address are answered ever slower.
void ConnectionWorker::serveHello(const remote::HelloRequest& hello, const remote::Request& request)
{
    m_setup.registry->setWorkstation(m_setup.id, hello.workstation);
    KeyFailures& failures = m_setup.registry->keyFailures();
    if (const int delayMs = failures.delayFor(m_peerAddress, ConnectionClock::nowMs()); delayMs > 0)
        QThread::msleep(ulong(delayMs));
    m_session->handle(request, [this](remote::Reply&& reply) { send(reply); });
    if (m_session->isGreeted())
        return;
    if (m_session->keyRefused()) {
        failures.record(m_peerAddress, ConnectionClock::nowMs());
        closeBecause(hello.accessKey.isEmpty() ? QStringLiteral("the hello gave no access key")
                                               : QStringLiteral("the hello gave a wrong access key"));
    } else {
        closeBecause(QStringLiteral("the hello was refused (service \"%1\", version %2)")
                         .arg(ServiceLog::shortened(hello.service, 100))
                         .arg(hello.protocolVersion));
    }
}

// Throws ProtocolError for a reply that does not fit in a frame.
void ConnectionWorker::send(const remote::Reply& reply)
{
    logFailure(reply);
    m_socket->write(remote::frame(remote::encodeReply(reply)));
    // Out now, not when the event loop next runs: the client decodes each part of a large open
    // while the next one is read.
    m_socket->flush();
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
// and a frame that arrives slower than a working client ever sends one.
void ConnectionWorker::checkProgress()
{
    const qint64 now = ConnectionClock::nowMs();
    const ServerLimits& limits = m_setup.limits;
    if (!m_session->isGreeted() && limits.helloSeconds > 0 && now - m_connectedMs > limits.helloSeconds * 1000LL) {
        closeBecause(QStringLiteral("no hello within %1 s").arg(limits.helloSeconds));
        return;
    }
    if (m_frameStartedMs == 0 || repliesBacklogged() || limits.minimumBytesPerSecond <= 0)
        return;
    const qint64 elapsedMs = now - m_frameStartedMs;
    if (elapsedMs <= limits.frameGraceSeconds * 1000LL)
        return;
    const qint64 bytesPerSecond = qint64(m_buffer.size()) * 1000 / elapsedMs;
    if (bytesPerSecond < limits.minimumBytesPerSecond)
        closeBecause(QStringLiteral("a frame arrived at %1 bytes/s, slower than the minimum of %2")
                         .arg(bytesPerSecond)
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

void ConnectionWorker::closeBecause(const QString& reason)
{
    if (m_closing || m_finished)
        return;
    const QString entry = QStringLiteral("%1: connection closed, %2").arg(peerText(), reason);
    ServiceLog::write(entry);
    if (m_setup.session.logFolder.isEmpty())
        qWarning("%s", qPrintable(entry));
    else
        appendLogEntry(QDir(m_setup.session.logFolder).filePath(LogFileName), LogSection, entry);
    closeConnection();
}

QString ConnectionWorker::peerText() const
{
    return QStringLiteral("client %1 (connection %2)").arg(m_peerAddress.toString()).arg(m_setup.id);
}

} // namespace kv::server
