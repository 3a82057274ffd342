#pragma once
// Serves one client on the threads of the server's ServingPool: owns the socket (plain or TLS),
// the frame buffer and the client's session, answers request frames one at a time on whichever
// pool thread its socket woke, and ends when the client breaks the protocol, a limit is reached
// or someone closes it.
//
// A reply is made a step at a time (an open's part, a part of a batch's results). A step waits
// while the client has not taken what the last ones made, or while the server's reply budget
// cannot hold what it would add: the thread then goes back to the pool, the socket's readiness
// (or the server's thread, for the budget) brings the next step, and a reply of which the client
// takes nothing for a while ends the connection.
//
// One thread at a time holds the connection's turn: the pool thread its socket woke, or whoever
// ends it while it is idle. Every end of a connection (a failed write or read, the peer's reset,
// the watchdog, the server closing, a limit) goes through endConnection(): during a request it
// only marks the connection as ending, stops the statement and drops the replies; the session
// goes once the request has returned, on the thread that holds the turn. An orderly end then
// sends what replies wait, closes its side and waits up to two seconds for the client to close
// its own before the socket goes.
#include "appserver/AppServer.h"
#include "appserver/ArrivalWindow.h"
#include "appserver/ByteStream.h"
#include "appserver/ServingPool.h"
#include "remote/FieldLists.h"

#include <QByteArray>
#include <QHostAddress>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kv::server {

class ClientSession;
class ServedRequest;
class ConnectionRegistry;
class ServerTls;
struct ConnectionActivity;

// What the server may change for its connections while they run.
struct ConnectionTimings {
    std::atomic<int> checkIntervalMs{60000};
    std::atomic<int> transactionIdleLimitMs{120000};
};

// Tells the server's thread what became of its connections.
struct ConnectionEvents {
    std::function<void(const ConnectionInfo& info)> opened;   // in start(), on its thread
    std::function<void(quint64 id, qint64 atMs)> active;      // after a request, when watched
    std::function<void(quint64 id)> closed;                   // once the session has gone
    std::function<void(quint64 id)> gone;                     // once the socket has gone too
};

// What a connection gets from its server when it is accepted.
struct ConnectionSetup {
    quint64 id = 0;
    int descriptor = -1;
    QHostAddress peerAddress;          // holds a place among the connections waiting for a hello
    SessionOptions session;
    int timeoutMinutes = 0;
    ServerLimits limits;
    std::shared_ptr<const ServerTls> tls;   // the listener speaks TLS only
    std::shared_ptr<ConnectionRegistry> registry;
    std::shared_ptr<const ConnectionTimings> timings;
    ConnectionEvents events;
};

class ClientConnection : public ServingPool::Client, public std::enable_shared_from_this<ClientConnection> {
public:
    ClientConnection(ConnectionSetup setup, ServingPool& pool);
    ~ClientConnection() override;

    // Registers the connection (the console lists it from now on) and hands its socket to the
    // pool; false when the session cannot be made or the socket cannot be watched, and then the
    // connection has ended.
    bool start();

    quint64 id() const { return m_setup.id; }
    bool isGone() const;

    void serve(std::uint32_t events) override;

    // From any thread: ends the connection after the replies written so far, logging why when a
    // reason is given.
    void requestClose(const QString& reason = {});
    // From the server's thread, about every quarter second: the limits of an idle connection
    // (the hello's deadline, slow frames, the idle time-out, an idle transaction) and the end of
    // a connection that waits for its client to close.
    void look();
    // Ends the connection now if it only waits for its client to close (the server closes).
    void stopWaitingForClient();

private:
    enum class Ending { None, Orderly, Abrupt };
    enum class Turn { Armed, Serving, Gone };

    // The turn
    bool takeTurn();
    void finishTurn();
    void takeIdleTurnAndEnd(Ending how);

    // Reading and serving
    bool openStream();
    void refusePlainClient();
    void readAndServe();
    ByteStream::Status receive();
    void serveFrames();
    void serveRequest(QByteArrayView message);
    void serveHello(const remote::HelloRequest& hello, const remote::Request& request);
    bool answerSteps();
    void resumeReply();
    void dropRequest();
    void requestDone();
    void restartFrameClock(bool served);
    void countBuffered();
    void touch();

    // Writing, and the reply budget
    qint64 send(const remote::Reply& reply);
    void flush();
    bool repliesBacklogged() const;
    bool replyWaits() const;
    std::uint32_t awaitedEvents() const;
    bool roomForStep();
    static qint64 replyBeyondSpare(qint64 bytes);
    void settleReplyClaim();
    bool waitsForBudget() const;
    bool budgetHasRoom() const;
    bool budgetWaitExpired() const;
    void logFailure(const remote::Reply& reply);

    // Limits while idle; the reason to end, or empty
    QString idleLimitReached(qint64 steadyNowMs, bool* orderlyWithoutReason);

    // Ending
    void endConnection(Ending how);
    void closeBecause(const QString& reason);
    void logEnd(const QString& reason);
    void completeEnd();
    void lingerOrClose();
    void serveLingering(std::uint32_t events);
    void closeSocket();
    void releasePlace();
    bool isGreeted() const;
    QString peerText() const;

    ConnectionSetup m_setup;
    ServingPool& m_pool;
    quint64 m_poolKey = 0;
    std::shared_ptr<ConnectionActivity> m_activity;
    std::unique_ptr<ClientSession> m_session;
    std::unique_ptr<ByteStream> m_stream;   // made at the first byte on a TLS listener

    // Under m_turnMutex: who holds the turn, and why another thread ended the connection.
    mutable std::mutex m_turnMutex;
    Turn m_turn = Turn::Armed;
    QString m_endReason;
    std::atomic<int> m_ending{int(Ending::None)};

    // Touched only by the holder of the turn.
    QByteArray m_buffer;
    qint64 m_countedBytes = 0;       // of m_buffer, in the registry's total
    qint64 m_frameStartedMs = 0;     // when the incomplete frame in m_buffer began; 0: none
    ArrivalWindow m_arrivals;        // bytes received over the last seconds
    bool m_receivedSinceCheck = false;
    qint64 m_nextCheckMs = 0;        // steady clock
    qint64 m_lastRequestMs = 0;      // the end of the last request
    qint64 m_connectedMs = 0;
    qint64 m_lastActivityMs = 0;
    QString m_statement;             // the SQL of the request being served, for the log
    std::unique_ptr<ServedRequest> m_request;   // being answered: its reply waits for the client or the budget
    qint64 m_translationBytes = 0;   // of the buffered budget, for the request's SQL text
    qint64 m_replyClaim = 0;         // of the reply budget
    qint64 m_replyMovedMs = 0;       // a step ran or the client took bytes of its reply
    qint64 m_budgetWaitSinceMs = 0;  // the request waits for the reply budget; 0: it does not
    qint64 m_budgetWanted = 0;       // of the budget, when it last had to wait
    qint64 m_largestStepBytes = 0;   // what a step of the request added at most
    bool m_heard = false;            // the client has sent a byte
    remote::SentFieldLists m_fieldLists;   // the client holds these
    std::deque<QByteArray> m_out;    // replies not yet taken by the socket
    qsizetype m_outOffset = 0;       // of m_out.front()
    qint64 m_pendingBytes = 0;
    bool m_opened = false;
    bool m_sessionGone = false;
    bool m_lingering = false;        // the session has gone; the socket waits for the client
    bool m_shutDown = false;
    // Ended for not taking its reply: nothing is kept for it, and the end is a reset, since an
    // orderly end would wait in the kernel behind the unread reply and the client never learn of it.
    bool m_replyUntaken = false;
    qint64 m_lingerUntilMs = 0;      // steady clock
    enum class Place { None, Waiting, Session };
    Place m_place = Place::Waiting;  // claimed when the connection was accepted
};

} // namespace kv::server
