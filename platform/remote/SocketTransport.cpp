#include "remote/SocketTransport.h"

#include "remote/Codec.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSslConfiguration>
#include <QSslSocket>

#include <limits>

namespace kv::remote {

namespace {

// For the socket's waits, where -1 waits without limit.
int remainingMs(const QDeadlineTimer& deadline)
{
    if (deadline.isForever())
        return -1;
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max()));
}

QDeadlineTimer deadlineAfter(std::chrono::milliseconds timeout)
{
    return timeout.count() > 0 ? QDeadlineTimer(timeout) : QDeadlineTimer(QDeadlineTimer::Forever);
}

} // namespace

// A socket may be destroyed from inside one of its own signals (a receiver of disconnected()
// reconnecting), so it is closed at once but deleted later.
void SocketTransport::SocketDeleter::operator()(QTcpSocket* socket) const
{
    socket->abort();
    socket->deleteLater();
}

SocketTransport::SocketTransport() = default;

SocketTransport::~SocketTransport()
{
    close();
}

void SocketTransport::connectToHost(const QString& host, quint16 port, int timeoutMs)
{
    close();
    m_buffer.clear();
    m_consumed = 0;
    m_fieldLists = {};
    if (m_identity.isSet()) {
        encrypt(host, port, timeoutMs);
    } else {
        m_socket.reset(new QTcpSocket);
        m_socket->connectToHost(host, port);
    }
    if (!m_socket->waitForConnected(timeoutMs)) {
        const QString reason = m_socket->errorString();
        close();
        throw RemoteError(ErrorKind::CannotConnect,
                          QStringLiteral("cannot connect to %1:%2: %3").arg(host).arg(port).arg(reason));
    }
    // Requests are small and each waits for its reply, so Nagle's delay would only add latency.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_disconnectedConnection = QObject::connect(m_socket.get(), &QAbstractSocket::disconnected,
                                                [this] { onSocketDisconnected(); });
}

// TLS that trusts exactly the site's certificate: it need not be signed by anyone nor name the
// address the workstation dials, but its fingerprint must be the one the workstation was given.
void SocketTransport::encrypt(const QString& host, quint16 port, int timeoutMs)
{
    const auto fail = [&](const QString& reason) {
        close();
        throw RemoteError(ErrorKind::CannotConnect,
                          QStringLiteral("no TLS connection to %1:%2: %3").arg(host).arg(port).arg(reason));
    };
    if (!QSslSocket::supportsSsl())
        fail(QStringLiteral("this machine has no TLS library for Qt (OpenSSL 3)"));
    auto* socket = new QSslSocket;
    m_socket.reset(socket);
    QSslConfiguration configuration = socket->sslConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
    socket->setSslConfiguration(configuration);
    socket->connectToHostEncrypted(host, port);
    if (!socket->waitForEncrypted(timeoutMs))
        fail(socket->errorString());
    const QByteArray presented = socket->peerCertificate().digest(QCryptographicHash::Sha256);
    if (presented != m_identity.sha256) {
        fail(QStringLiteral("the server showed a certificate with the fingerprint %1, not the site's %2")
                 .arg(ServerIdentity{presented}.fingerprintText(), m_identity.fingerprintText()));
    }
}

void SocketTransport::setPeerClosedHandler(std::function<void()> handler)
{
    m_onPeerClosed = std::move(handler);
}

void SocketTransport::setReplyTimeout(std::chrono::milliseconds timeout)
{
    m_replyTimeout = timeout;
}

void SocketTransport::setCallTimeout(int seconds)
{
    setReplyTimeout(std::chrono::seconds(seconds));
}

bool SocketTransport::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void SocketTransport::close()
{
    QObject::disconnect(m_disconnectedConnection);
    m_socket.reset();
    m_buffer.clear();
    m_consumed = 0;
}

Reply SocketTransport::call(const Request& request)
{
    // Encoded before anything is sent: a value that cannot travel leaves the connection as it was.
    const QByteArray bytes = frame(encodeRequest(request));
    if (!isOpen())
        throw RemoteError(ErrorKind::ConnectionLostDuringCall, QStringLiteral("the connection is closed"));
    const QScopedValueRollback inCall(m_inCall, true);
    // Anything waiting now answers no request of ours and would be taken for the next reply.
    if (m_buffer.size() > m_consumed || m_socket->bytesAvailable() > 0)
        failCall(ErrorKind::ProtocolMismatch, QStringLiteral("the server sent data that nobody asked for"));
    m_callClock.start();
    // However the call ends, a watcher that was asked hears of it.
    const auto endWatch = qScopeGuard([this] {
        if (std::exchange(m_watched, false) && m_watcher)
            m_watcher->waitEnded();
    });
    QDeadlineTimer deadline = deadlineAfter(m_replyTimeout);
    send(bytes, deadline);
    return receive(deadline);
}

void SocketTransport::send(const QByteArray& bytes, QDeadlineTimer& deadline)
{
    if (m_socket->write(bytes) != bytes.size())
        failCall(ErrorKind::ConnectionLostDuringCall, m_socket->errorString());
    while (m_socket->bytesToWrite() > 0) {
        if (!wait(&QAbstractSocket::waitForBytesWritten, deadline))
            failWaiting(deadline);
    }
}

bool SocketTransport::wait(SocketWait socketWait, const QDeadlineTimer& deadline)
{
    if (!m_watcher)
        return (m_socket.get()->*socketWait)(remainingMs(deadline));
    const int interval = int(WatchInterval.count());
    for (;;) {
        const int remaining = remainingMs(deadline);
        if ((m_socket.get()->*socketWait)(remaining < 0 ? interval : std::min(remaining, interval)))
            return true;
        if (m_socket->state() != QAbstractSocket::ConnectedState || deadline.hasExpired())
            return false;
        m_watched = true;
        if (!m_watcher->keepWaiting(std::chrono::milliseconds(m_callClock.elapsed()))) {
            close();
            throw CallAbandoned(QStringLiteral("waiting for the server was given up"));
        }
    }
}

// Each part of a large open is decoded as soon as it is in, while the server still reads the
// rows of the next one, into columns as large as the last result of the same fields needed.
Reply SocketTransport::receive(QDeadlineTimer& deadline)
{
    std::optional<Reply> open;
    for (;;) {
        while (auto reply = takeReply(open ? &std::get<OpenReply>(*open).packet : nullptr)) {
            if (auto* rows = std::get_if<RowsReply>(&*reply)) {
                if (!open)
                    failCall(ErrorKind::ProtocolMismatch, QStringLiteral("rows that continue no open"));
                if (!rows->more)
                    return finishOpen(std::move(*open));
                continue;
            }
            if (open && !std::holds_alternative<ErrorReply>(*reply))
                failCall(ErrorKind::ProtocolMismatch, QStringLiteral("an open was cut off by another reply"));
            auto* first = std::get_if<OpenReply>(&*reply);
            if (!first || !first->more)
                return first ? finishOpen(std::move(*reply)) : std::move(*reply);
            first->more = false;
            if (const std::optional<ResultSize> size = m_fieldLists.sizeOf(first->fieldListId))
                first->packet.reserve(*size);
            open = std::move(*reply);
        }
        if (m_socket->state() != QAbstractSocket::ConnectedState || deadline.hasExpired())
            failWaiting(deadline);
        wait(&QAbstractSocket::waitForReadyRead, deadline);
        // Read also after a failed wait: a reply may have come just before the server closed.
        m_buffer.remove(0, std::exchange(m_consumed, 0));
        const QByteArray received = m_socket->readAll();
        // The time-out measures the server's silence, not the length of a large result.
        if (!received.isEmpty())
            deadline = deadlineAfter(m_replyTimeout);
        m_buffer.append(received);
    }
}

Reply SocketTransport::finishOpen(Reply&& reply)
{
    OpenReply& open = std::get<OpenReply>(reply);
    m_fieldLists.rememberSize(open.fieldListId, open.packet);
    open.packet.squeeze();
    return std::move(reply);
}

// Frames are decoded where they lie in the buffer, which is emptied only before the next read: the
// parts of a large result that came in one read are not moved for each part taken.
std::optional<Reply> SocketTransport::takeReply(DataPacket* continuing)
{
    try {
        if (const auto message = firstFrame(QByteArrayView(m_buffer).sliced(m_consumed))) {
            m_consumed += FrameHeaderSize + message->size();
            return decodeReply(*message, continuing, &m_fieldLists);
        }
    } catch (const ProtocolError& error) {
        failCall(ErrorKind::ProtocolMismatch, QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

void SocketTransport::failWaiting(const QDeadlineTimer& deadline)
{
    if (m_socket->state() == QAbstractSocket::ConnectedState && deadline.hasExpired()) {
        close();
        throw CallTimedOut(QStringLiteral("the server did not answer in time"));
    }
    failCall(ErrorKind::ConnectionLostDuringCall,
             QStringLiteral("the connection broke during a call: %1").arg(m_socket->errorString()));
}

void SocketTransport::failCall(ErrorKind kind, const QString& message)
{
    close();
    throw RemoteError(kind, message);
}

void SocketTransport::onSocketDisconnected()
{
    // During a call the waiting code reports the break itself.
    if (m_inCall || !m_onPeerClosed)
        return;
    // A copy, since the handler may destroy this transport and with it m_onPeerClosed.
    const auto handler = m_onPeerClosed;
    handler();
}

} // namespace kv::remote
