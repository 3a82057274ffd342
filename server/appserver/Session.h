#pragma once
// One client's instance of the data module (TFDServer): its own database connection, the
// providers through which the client opens SELECTs, executes single statements and applies
// deltas, and DBTran/DBComit/DBRoll on that connection. Transport-free: the socket server and
// the in-process backend both call handle().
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

class Session {
public:
    explicit Session(SessionOptions options);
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
    bool inTransaction() const;
    // Rolls back an open transaction (idle too long, connection closing).
    void rollbackOpenTransaction();

    // The provider names the module offers.
    static const QStringList& providerNames();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kv::server
