#pragma once
// Serves one client inside its connection thread: owns the socket, the frame buffer and the
// client's Session, answers request frames one at a time, and closes the connection when it is
// idle too long, holds a transaction open too long, or breaks the protocol.
//
// Every end of a connection (a failed write or read, the peer's reset, the watchdog, the server
// closing, a limit) goes through endConnection(): during a request it only marks the connection
// as ending, stops the statement and drops the replies; the socket and the Session go once the
// request has returned, never inside the call chain that still uses them.
#include "appserver/AppServer.h"
#include "appserver/ArrivalWindow.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>
#include <optional>

class QSocketNotifier;
class QTcpSocket;

namespace kv::server {

class ConnectionRegistry;
struct ConnectionActivity;

// What a connection gets from its server when it is accepted.
struct ConnectionSetup {
    quint64 id = 0;
    qintptr descriptor = -1;
    QHostAddress peerAddress;          // holds a place among the connections waiting for a hello
    SessionOptions session;
    int timeoutMinutes = 0;
    int checkIntervalMs = 60000;
    int transactionIdleLimitMs = 120000;
    ServerLimits limits;
    std::optional<QSslConfiguration> tls;   // the listener speaks TLS only
    std::shared_ptr<ConnectionRegistry> registry;
};

class ConnectionWorker : public QObject {
    Q_OBJECT
public:
    explicit ConnectionWorker(ConnectionSetup setup);
    ~ConnectionWorker() override;

    // Registers the connection and starts serving the accepted descriptor; false when the client
    // has gone already, in which case the descriptor is closed.
    bool start();
    // Tears the connection down at once: the session goes (its open transaction rolls back), the
    // entry leaves the registry, closed() is emitted and the thread's event loop is asked to
    // stop. Only outside a request; safe to call more than once.
    void finish();
    bool isFinished() const { return m_finished; }

    // Ends the connection after the replies written so far.
    void closeConnection();
    // Logs why (with the client's address), then ends the connection.
    void closeBecause(const QString& reason);
    void setCheckInterval(int milliseconds);
    void setTransactionIdleLimit(int milliseconds);

signals:
    void opened(const kv::server::ConnectionInfo& info);
    void active(quint64 id, const QDateTime& at);
    void closed(quint64 id);

private:
    enum class Ending { None, Orderly, Abrupt };
    void endConnection(Ending how);
    void completeEnd();

    bool adoptSocket(QTcpSocket* socket);
    void configureSocket();
    void probeTls();
    void refusePlainClient();
    void readAvailable();
    bool repliesBacklogged() const;
    qint64 pendingReplyBytes() const;
    void waitWhileBacklogged();
    void receive();
    void restartFrameClock(bool served);
    void serve(const QByteArray& message);
    void serveHello(const remote::HelloRequest& hello, const remote::Request& request);
    void send(const remote::Reply& reply);
    void logFailure(const remote::Reply& reply);
    void countBuffered();
    void touch();
    void checkIdle();
    void checkProgress();
    void rollBackIdleTransaction();
    void releasePlace();
    bool isGreeted() const;
    QString peerText() const;

    ConnectionSetup m_setup;
    QTcpSocket* m_socket = nullptr;      // child of this worker; a QSslSocket on a TLS listener
    QSocketNotifier* m_tlsProbe = nullptr;   // waits for the first byte before a socket exists
    bool m_ownsDescriptor = true;        // until a socket has taken it over
    std::unique_ptr<ClientSession> m_session;
    QByteArray m_buffer;
    qint64 m_countedBytes = 0;       // of m_buffer, in the registry's total
    qint64 m_frameStartedMs = 0;     // when the incomplete frame in m_buffer began; 0: none
    ArrivalWindow m_arrivals;        // bytes received over the last seconds
    qint64 m_connectedMs = 0;
    QString m_statement;             // the SQL of the request being served, for the log
    bool m_receivedSinceCheck = false;
    qint64 m_lastActivityMs = 0;
    std::shared_ptr<ConnectionActivity> m_activity;
    QTimer m_checkTimer;
    QTimer m_transactionTimer;
    QTimer m_progressTimer;          // the hello deadline and the slow sender
    bool m_serving = false;
    bool m_opened = false;
    Ending m_ending = Ending::None;
    bool m_completing = false;
    bool m_finished = false;
    enum class Place { None, Waiting, Session };
    Place m_place = Place::Waiting;  // claimed when the connection was accepted
};

} // namespace kv::server
