#pragma once
// A socket listener of KVServer: accepts clients on one port and runs each connection on a
// thread of its own, which owns the socket, a Session and so its own database connection.
// No Widgets here: the service runs on QCoreApplication.
#include "appserver/Session.h"

#include <QDateTime>
#include <QHostAddress>
#include <QObject>

#include <memory>

namespace kv::server {

struct ListenerSettings {
    quint16 port = remote::DefaultPort;   // 0 picks a free port (tests)
    int threadCacheSize = 10;             // kept for the settings store; threads are not pooled
    QString interceptGuid;                // kept for the settings store; no interceptors exist
    int timeoutMinutes = 0;               // idle time-out of a connection; 0 = none
    QHostAddress address = QHostAddress::Any;
    // With both named (PEM files), the listener speaks TLS only.
    QString tlsCertificateFile;
    QString tlsKeyFile;
    bool usesTls() const { return !tlsCertificateFile.isEmpty() || !tlsKeyFile.isEmpty(); }
};

// What one server lets its clients take; 0 switches a limit off where noted.
struct ServerLimits {
    int statementSeconds = 600;             // a client statement running longer is stopped; 0 = none
    int transactionSeconds = 1800;          // a transaction open longer is rolled back; 0 = none
    int maxConnections = 500;               // sessions past the hello; further hellos are refused
    int maxWaitingForHello = 128;           // connections that have not said hello yet
    // Of those, from one address block (IPv4 /24, IPv6 /64), once waitingPerAddressFrom wait:
    // below that, workstations behind one address that connect at once all get a place.
    int maxWaitingPerAddress = 16;
    int waitingPerAddressFrom = 64;
    // Once this many wait, a connection that has not said hello this long is closed.
    int crowdedWaiting = 96;
    int crowdedHelloSeconds = 5;
    qint64 maxBufferedBytes = 512LL << 20;  // incomplete requests and SQL being translated, all connections
    int helloSeconds = 30;                  // a connection that has not said hello by then is closed
    // A frame that has taken FrameGraceSeconds and brought less than this over the last
    // FrameGraceSeconds is cut off.
    int minimumBytesPerSecond = 1024;
    int frameGraceSeconds = 10;
    // A reply waiting unsent beyond this stops the reading of further rows until the client
    // reads; the connection keeps no thread meanwhile.
    qint64 maxPendingReplyBytes = 8LL << 20;
    // Replies being made or waiting unsent, of all connections together, beyond the first
    // ReplySpareBytes of each; a request that would pass it waits, and after stalledReplySeconds
    // is refused.
    qint64 maxReplyBytes = 256LL << 20;
    static constexpr qint64 ReplySpareBytes = 1LL << 20;
    // A reply of which the client takes nothing for this long ends its connection, also when the
    // idle time-out is off; 0 = never.
    int stalledReplySeconds = 30;
    // Each session's cache of database pages; all sessions together stay within
    // PageCacheBudgetKiB, so with many allowed connections each gets less.
    int pageCacheKiB = 2048;
    static constexpr qint64 PageCacheBudgetKiB = 1024 * 1024;
    int effectivePageCacheKiB() const
    {
        return int(qMax<qint64>(64, qMin<qint64>(pageCacheKiB, PageCacheBudgetKiB / qMax(maxConnections, 1))));
    }
};

struct ConnectionInfo {
    quint64 id = 0;
    quint16 localPort = 0;
    QHostAddress peerAddress;
    QString workstation;        // the name the client gave in its hello
    QDateTime connectedAt;
    QDateTime lastActivity;
};

class AppServer : public QObject {
    Q_OBJECT
public:
    AppServer(ListenerSettings listener, SessionOptions session, QObject* parent = nullptr);
    ~AppServer() override;   // closes

    // Starts listening; false with the reason in error (text of the socket error).
    bool open(QString* error = nullptr);
    // Stops listening and ends every connection cleanly (their open transactions roll back);
    // returns when all connection threads have finished.
    void close();
    bool isOpen() const;
    quint16 port() const;   // the port actually listened on

    ListenerSettings listener() const;
    void setListener(const ListenerSettings& settings);   // applies at the next open()
    SessionOptions sessionOptions() const;
    void setSessionOptions(const SessionOptions& options); // for connections accepted from now on

    QList<ConnectionInfo> connections() const;
    int connectionCount() const;
    // Closes the given connections (their transactions roll back).
    void disconnectClients(const QList<quint64>& ids);

    // How often idle connections and idle transactions are checked (one minute; tests shorten it).
    void setCheckInterval(int milliseconds);
    // A transaction with no request for this long is rolled back and its connection closed,
    // even while a statement of it still runs.
    void setTransactionIdleLimit(int seconds);
    ServerLimits limits() const;
    void setLimits(const ServerLimits& limits);   // for connections accepted from now on
    // Bytes of incomplete requests held for all connections together.
    qint64 bufferedBytes() const;
    // Bytes of replies held beyond each connection's spare, all connections together.
    qint64 replyBytes() const;
    // Connections waiting for their hello.
    int waitingForHello() const;
    // The threads serving connections now; in the server's thread.
    int servingThreads() const;

signals:
    // Emitted in the thread that owns the AppServer.
    void connectionOpened(const kv::server::ConnectionInfo& info);
    void connectionClosed(quint64 id);
    // After every request, but only while something is connected to it: each one is an event
    // posted to this thread.
    void connectionActive(quint64 id, const QDateTime& at);

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kv::server

Q_DECLARE_METATYPE(kv::server::ConnectionInfo)
