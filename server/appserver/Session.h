#pragma once
// One client's instance of the data module (TFDServer): its own database connection, the
// providers through which the client opens SELECTs, executes single statements and applies
// deltas, and DBTran/DBComit/DBRoll on that connection. Transport-free: the socket server and
// the in-process backend both call handle().
#include "appserver/StatementWatch.h"
#include "remote/Protocol.h"

#include <QString>

#include <functional>
#include <memory>

namespace kv::server {

struct SessionOptions {
    QString databasePath;        // Data/VIZuvo.db of the home
    QString logFolder;           // where UpdateErrorlog.ini is appended to
    QString accessKey;           // empty: any client may say hello
    bool registeredOnly = true;  // only "MisServer.FDServer" (or its class id) may be created
    int busyTimeoutMs = 10000;
};

// Client SQL longer than this is refused before it is read: the windows' longest texts are a few
// kilobytes, and a text of megabytes only makes the translator build a tree as large.
inline constexpr qsizetype MaxClientSqlChars = 1024 * 1024;

class Session {
public:
    // The watch, when given, lets another thread stop the statement being run.
    explicit Session(SessionOptions options, std::shared_ptr<StatementWatch> watch = {});
    ~Session();   // an open transaction is rolled back, never committed
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Receives the replies of one request as they are ready: the rows of an open come in parts
    // of about partBytes of values (an OpenReply with more set, then RowsReplies), and an
    // ErrorReply may end them when reading the rows fails midway.
    using ReplySender = std::function<void(remote::Reply&& reply)>;
    static constexpr qsizetype DefaultPartBytes = 256 * 1024;

    // Never throws: failures become an ErrorReply. A request before a successful hello is refused.
    void handle(const remote::Request& request, const ReplySender& send, qsizetype partBytes = DefaultPartBytes);
    // The reply whole, an open's rows in one packet.
    remote::Reply handle(const remote::Request& request);

    bool isGreeted() const;
    // The last hello was refused for its access key (wrong or missing).
    bool keyRefused() const;
    // The database could not be opened; every request would fail the same way.
    bool databaseFailed() const;
    bool inTransaction() const;
    // Rolls back an open transaction (idle too long, connection closing).
    void rollbackOpenTransaction();

    // The provider names the module offers.
    static const QStringList& providerNames();
    // The provider that only opens queries, for programs outside the desk.
    static inline const QString ReadOnlyProviderName = QStringLiteral("PQuery");

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kv::server
