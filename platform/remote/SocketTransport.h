#pragma once
// The clients' carrier to KVServer: frames over a TCP socket. A call waits with the socket's own
// blocking waits, which dispatch no other events, so no timer or window code runs meanwhile.
#include "remote/Connection.h"
#include "remote/FieldLists.h"
#include "remote/ServerIdentity.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMetaObject>

#include <chrono>
#include <functional>
#include <memory>

class QTcpSocket;

namespace kv::remote {

// No reply within the call time-out; the carrier has been closed.
class CallTimedOut : public RemoteError {
public:
    explicit CallTimedOut(const QString& message)
        : RemoteError(ErrorKind::ConnectionLostDuringCall, message) {}
};

// The call's watcher gave up waiting; the carrier has been closed.
class CallAbandoned : public RemoteError {
public:
    explicit CallAbandoned(const QString& message)
        : RemoteError(ErrorKind::ConnectionLostDuringCall, message) {}
};

class SocketTransport : public Transport {
public:
    SocketTransport();
    ~SocketTransport() override;
    SocketTransport(const SocketTransport&) = delete;
    SocketTransport& operator=(const SocketTransport&) = delete;

    // With an identity set, the next connectToHost() speaks TLS and accepts only that certificate.
    void setServerIdentity(const ServerIdentity& identity) { m_identity = identity; }
    // Throws RemoteError CannotConnect when no connection (and, with an identity, no TLS session
    // with the site's certificate) is made within timeoutMs.
    void connectToHost(const QString& host, quint16 port, int timeoutMs);
    // Runs when the server ends the connection while no call waits; it is called from the
    // socket's signal once the event loop notices, and may destroy this transport.
    void setPeerClosedHandler(std::function<void()> handler);
    // The longest silence of the server during a call; zero or less waits without limit.
    void setReplyTimeout(std::chrono::milliseconds timeout);

    // Throws RemoteError: ConnectionLostDuringCall (CallTimedOut for a reply that is late) or
    // ProtocolMismatch for a reply that is not our protocol; either closes the carrier.
    Reply call(const Request& request) override;
    bool isOpen() const override;
    void close() override;
    void setCallTimeout(int seconds) override;
    void setCallWatcher(CallWatcher* watcher) override { m_watcher = watcher; }

private:
    void encrypt(const QString& host, quint16 port, int timeoutMs);
    using SocketWait = bool (QAbstractSocket::*)(int);

    void send(const QByteArray& bytes, QDeadlineTimer& deadline);
    Reply receive(QDeadlineTimer& deadline);
    // One of the socket's blocking waits, cut into slices while a watcher looks on; false when it
    // ended without what it waited for.
    bool wait(SocketWait socketWait, const QDeadlineTimer& deadline);
    std::optional<Reply> takeReply(DataPacket* continuing);
    Reply finishOpen(Reply&& reply);
    [[noreturn]] void failCall(ErrorKind kind, const QString& message);
    [[noreturn]] void failWaiting(const QDeadlineTimer& deadline);
    void onSocketDisconnected();

    struct SocketDeleter {
        void operator()(QTcpSocket* socket) const;
    };
    std::unique_ptr<QTcpSocket, SocketDeleter> m_socket;
    QMetaObject::Connection m_disconnectedConnection;
    std::function<void()> m_onPeerClosed;
    ServerIdentity m_identity;
    QByteArray m_buffer;
    qsizetype m_consumed = 0;   // bytes of m_buffer already taken as frames
    ReceivedFieldLists m_fieldLists;   // of this connection
    std::chrono::milliseconds m_replyTimeout{std::chrono::seconds(DefaultCallTimeoutSeconds)};
    CallWatcher* m_watcher = nullptr;
    QElapsedTimer m_callClock;
    bool m_watched = false;   // the watcher was asked during this call
    bool m_inCall = false;
};

} // namespace kv::remote
