#pragma once
// What a connection serves its client through: one session per connection, transport-free, which
// answers the hello and then the client's requests. The company's data module (Session) is one
// kind; the head office's data module over PostgreSQL is another. The listener, its limits, the
// access key, the watchdog and the logs are the same for every kind.
#include "appserver/StatementWatch.h"
#include "remote/Protocol.h"

#include <QString>

#include <functional>
#include <memory>

namespace kv::server {

class ClientSession;
struct SessionOptions;

// Makes the session of one connection; the watch lets the server stop its running statement.
using SessionFactory =
    std::function<std::unique_ptr<ClientSession>(const SessionOptions& options, std::shared_ptr<StatementWatch> watch)>;

struct SessionOptions {
    QString databasePath;        // Data/VIZuvo.db of the home
    QString logFolder;           // where UpdateErrorlog.ini is appended to
    QString accessKey;           // empty: any client may say hello
    bool registeredOnly = true;  // only "MisServer.FDServer" (or its class id) may be created
    int busyTimeoutMs = 10000;   // how long a writer waits for its turn
    int pageCacheKiB = 2048;     // the connection's cache of database pages
    // The branch transfer's own files keep a rollback journal (db::Journal).
    bool rollbackJournal = false;
    // The kind of session each connection gets; empty: the company's data module over
    // databasePath (Session).
    SessionFactory factory;
};

// Receives the replies of one request as they are ready: the rows of an open come in parts of
// about partBytes of values (an OpenReply with more set, then RowsReplies), and an ErrorReply may
// end them when reading the rows fails midway.
using ReplySender = std::function<void(remote::Reply&& reply)>;

// The replies of one request, made one step at a time: the connection sends what a step made
// before it asks for the next, and between steps may serve others while its client reads.
class ReplySteps {
public:
    virtual ~ReplySteps();
    // Hands the next reply, if this step makes one, to send; false once the last has gone.
    // Throws on failure.
    virtual bool next(const ReplySender& send) = 0;
    // Bytes of results kept between steps (a batch's results read so far).
    virtual qint64 heldBytes() const { return 0; }
    // About the most the next step adds to what is kept or sent.
    virtual qint64 stepBytes() const { return 0; }
};

// A reply made by the first step, as every request but an open and a batch has.
std::unique_ptr<ReplySteps> oneReply(std::function<remote::Reply()> make);

// The read that the opens of a batch share, so that they all see one state of the data: ended by
// finish(), undone when dropped before.
class SharedRead {
public:
    virtual ~SharedRead() = default;
    virtual void finish() = 0;
};

class ServedRequest;

class ClientSession {
public:
    virtual ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    using ReplySender = server::ReplySender;
    static constexpr qsizetype DefaultPartBytes = 256 * 1024;
    // What the values of a batch's results may take together: they travel in one frame.
    static constexpr qsizetype MaxBatchReplyBytes = 60LL * 1024 * 1024;

    // The request, to be answered step by step (ServedRequest::step); the session must outlive
    // it and serves no other request meanwhile.
    std::unique_ptr<ServedRequest> start(remote::Request request, qsizetype partBytes = DefaultPartBytes);
    // Every step at once. Never throws: failures become an ErrorReply. A request before a
    // successful hello is refused.
    void handle(const remote::Request& request, const ReplySender& send, qsizetype partBytes = DefaultPartBytes);
    // The reply whole, an open's rows in one packet.
    remote::Reply handle(const remote::Request& request);

    bool isGreeted() const { return m_greeted; }
    // The last hello was refused for its access key (wrong or missing).
    bool keyRefused() const { return m_keyRefused; }
    // The database could not be opened; every request would fail the same way.
    virtual bool databaseFailed() const = 0;
    virtual bool inTransaction() const = 0;
    // Rolls back an open transaction (idle too long, connection closing).
    virtual void rollbackOpenTransaction() = 0;

protected:
    // The watch, when given, lets another thread stop the statement being run.
    ClientSession(SessionOptions options, std::shared_ptr<StatementWatch> watch);

    const SessionOptions& options() const { return m_options; }
    StatementWatch* watch() const { return m_watch.get(); }

    // The requests after an accepted hello; each throws on failure. The request outlives the
    // steps of an open.
    virtual std::unique_ptr<ReplySteps> open(const remote::OpenRequest& request, qsizetype partBytes) = 0;
    virtual remote::Reply execute(const remote::ExecuteRequest& request) = 0;
    virtual remote::Reply apply(const remote::ApplyRequest& request) = 0;
    virtual remote::Reply transaction(const remote::TransactionRequest& request) = 0;
    // Begins the read of a batch's opens; a session that can lets them all see the same state of
    // the data, so that one open may find by a key what another returns beside it. Null: each
    // open reads alone.
    virtual std::unique_ptr<SharedRead> readTogether() { return nullptr; }
    // What the client is told of a failure; the error's own text unless said otherwise.
    virtual QString describeFailure(const std::exception& error) const;
    // Why the watch stopped the current request's statement; empty when it did not.
    QString stoppedBecause() const;

private:
    friend class ServedRequest;
    friend class BatchSteps;
    std::unique_ptr<ReplySteps> stepsFor(const remote::Request& request, qsizetype partBytes);

    SessionOptions m_options;
    std::shared_ptr<StatementWatch> m_watch;
    bool m_greeted = false;
    bool m_keyRefused = false;
};

// One request of a session being answered. Dropped before its last step, it stops: its
// statement is reset and a batch's read undone.
class ServedRequest {
public:
    ~ServedRequest();
    ServedRequest(const ServedRequest&) = delete;
    ServedRequest& operator=(const ServedRequest&) = delete;

    // Runs the next step; false once the request is answered. Never throws: a failure is
    // answered with an ErrorReply, which ends the replies.
    bool step(const ReplySender& send);
    bool isDone() const { return m_done; }
    qint64 heldBytes() const { return m_steps ? m_steps->heldBytes() : 0; }
    qint64 stepBytes() const;
    // Drops what the steps hold, when nothing of the reply has gone yet: the next step starts the
    // request over. False when it holds nothing or has sent something.
    bool startOver();

private:
    friend class ClientSession;
    ServedRequest(ClientSession& session, remote::Request request, qsizetype partBytes);
    void finish();

    ClientSession& m_session;
    const remote::Request m_request;
    const qsizetype m_partBytes;
    std::unique_ptr<ReplySteps> m_steps;
    bool m_sent = false;
    bool m_done = false;
};

// The hello as every kind of session answers it: the protocol version, the class (when only the
// registered one may be created) and the access key, compared in constant time.
struct HelloOutcome {
    remote::Reply reply;
    bool greeted = false;
    bool keyRefused = false;
};
HelloOutcome answerHello(const SessionOptions& options, const remote::HelloRequest& request);

// The session options.factory makes, or the company's data module.
std::unique_ptr<ClientSession> createSession(const SessionOptions& options, std::shared_ptr<StatementWatch> watch = {});

} // namespace kv::server
