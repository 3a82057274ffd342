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

class ClientSession {
public:
    virtual ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // Receives the replies of one request as they are ready: the rows of an open come in parts
    // of about partBytes of values (an OpenReply with more set, then RowsReplies), and an
    // ErrorReply may end them when reading the rows fails midway.
    using ReplySender = std::function<void(remote::Reply&& reply)>;
    static constexpr qsizetype DefaultPartBytes = 256 * 1024;
    // What the values of a batch's results may take together: they travel in one frame.
    static constexpr qsizetype MaxBatchReplyBytes = 60LL * 1024 * 1024;

    // Never throws: failures become an ErrorReply. A request before a successful hello is refused.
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

    // The requests after an accepted hello; each throws on failure.
    virtual void open(const remote::OpenRequest& request, const ReplySender& send, qsizetype partBytes) = 0;
    virtual remote::Reply execute(const remote::ExecuteRequest& request) = 0;
    virtual remote::Reply apply(const remote::ApplyRequest& request) = 0;
    virtual remote::Reply transaction(const remote::TransactionRequest& request) = 0;
    // Sessions that keep the keys of saves (SaveLog.h) take requests that carry one and answer
    // what became of a key; the others refuse both.
    virtual bool keepsSaveKeys() const { return false; }
    virtual remote::Reply saveState(const remote::SaveStateRequest& request);
    // Runs the opens of a batch; a session that can, lets them all read the same state of the data,
    // so that one open may find by a key what another returns beside it.
    virtual void readTogether(const std::function<void()>& reads) { reads(); }
    // What the client is told of a failure; the error's own text unless said otherwise.
    virtual QString describeFailure(const std::exception& error) const;
    // Why the watch stopped the current request's statement; empty when it did not.
    QString stoppedBecause() const;

private:
    void serve(const remote::Request& request, const ReplySender& send, qsizetype partBytes);
    remote::Reply batch(const remote::BatchRequest& request);

    SessionOptions m_options;
    std::shared_ptr<StatementWatch> m_watch;
    bool m_greeted = false;
    bool m_keyRefused = false;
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
