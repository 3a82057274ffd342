#pragma once
// What another thread needs to stop a connection's statement: how to interrupt the database
// connection while it is open (sqlite3_interrupt, or a PostgreSQL cancel request), whether a
// request is being served and since when, and since when a transaction is open. The server's
// watchdog reads it; the interrupt is only called under the lock that the session takes to close
// its connection.
#include <QMutex>

#include <functional>

namespace kv::server {

enum class StopReason {
    None,
    Closed,             // the server or the console closed the connection
    Disconnected,       // the client went away while its request ran
    RunTimeLimit,       // the statement ran longer than the limit
    IdleTransaction,    // a transaction went longer than its limit without a new request
    TransactionLimit,   // a transaction stayed open longer than its limit
};

class StatementWatch {
public:
    struct State {
        bool busy = false;
        qint64 requestStartedMs = 0;
        bool inTransaction = false;
        qint64 transactionStartedMs = 0;
    };

    // The interrupt must be callable from any thread while attached.
    void attach(std::function<void()> interrupt);
    void detach();
    void requestStarted(qint64 nowMs);
    void requestFinished(bool inTransaction);
    State state() const;

    // Interrupts the statement being run, if any, and remembers why; later requests are not
    // affected. Callable from any thread.
    void stop(StopReason reason);
    // Why the statement of the current request was stopped; None when it was not.
    StopReason stopReason() const;

private:
    mutable QMutex m_mutex;
    std::function<void()> m_interrupt;
    State m_state;
    StopReason m_reason = StopReason::None;
};

// The message a client gets for a statement stopped for reason.
QString stopMessage(StopReason reason);

} // namespace kv::server
