#pragma once
// Serves one client inside its connection thread: owns the socket, the frame buffer and the
// client's Session, answers request frames one at a time, and closes the connection when it is
// idle too long, holds a transaction open too long, or breaks the protocol.
#include "appserver/AppServer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <memory>

class QTcpSocket;

namespace kv::server {

class ConnectionRegistry;
struct ConnectionActivity;

// What a connection gets from its server when it is accepted.
struct ConnectionSetup {
    quint64 id = 0;
    qintptr descriptor = -1;
    SessionOptions session;
    int timeoutMinutes = 0;
    int checkIntervalMs = 60000;
    int transactionIdleLimitMs = 120000;
    ServerLimits limits;
    std::shared_ptr<ConnectionRegistry> registry;
};

class ConnectionWorker : public QObject {
    Q_OBJECT
public:
    explicit ConnectionWorker(ConnectionSetup setup);
    ~ConnectionWorker() override;

    // Takes over the accepted socket and registers the connection; false when the descriptor
    // cannot become a socket (the client has gone already), in which case it is closed.
    bool start();
    // Ends the connection: the session goes (its open transaction rolls back), the entry leaves
    // the registry, closed() is emitted and the thread's event loop is asked to stop. Safe to call
    // more than once.
    void finish();
    bool isFinished() const { return m_finished; }

    void closeConnection();
    // Logs why (with the client's address), then closes.
    void closeBecause(const QString& reason);
    void setCheckInterval(int milliseconds);
    void setTransactionIdleLimit(int milliseconds);

signals:
    void opened(const kv::server::ConnectionInfo& info);
    void active(quint64 id, const QDateTime& at);
    void closed(quint64 id);

private:
    void configureSocket();
    void readAvailable();
    bool repliesBacklogged() const;
    void receive();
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
    QString peerText() const;

    ConnectionSetup m_setup;
    QTcpSocket* m_socket = nullptr;   // child of this worker
    QHostAddress m_peerAddress;
    std::unique_ptr<ClientSession> m_session;
    QByteArray m_buffer;
    qint64 m_countedBytes = 0;       // of m_buffer, in the registry's total
    qint64 m_frameStartedMs = 0;     // when the incomplete frame in m_buffer began; 0: none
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
    bool m_closing = false;
    bool m_finished = false;
    bool m_holdsPlace = true;        // claimed in the registry when the connection was accepted
};

} // namespace kv::server
