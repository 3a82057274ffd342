#pragma once
// One client's instance of the data module (TFDServer): its own database connection, the
// providers through which the client opens SELECTs, executes single statements and applies
// deltas, and DBTran/DBComit/DBRoll on that connection. Transport-free: the socket server and
// the in-process backend both call handle().
#include "appserver/ClientSession.h"

#include <QString>

#include <functional>
#include <memory>

namespace kv::server {

// Client SQL longer than this is refused before it is read: the windows' longest texts are a few
// kilobytes, and a text of megabytes only makes the translator build a tree as large.
inline constexpr qsizetype MaxClientSqlChars = 1024 * 1024;

class Session : public ClientSession {
public:
    // The watch, when given, lets another thread stop the statement being run.
    explicit Session(SessionOptions options, std::shared_ptr<StatementWatch> watch = {});
    ~Session() override;   // an open transaction is rolled back, never committed

    bool databaseFailed() const override;
    bool inTransaction() const override;
    void rollbackOpenTransaction() override;

    // The provider names the module offers.
    static const QStringList& providerNames();
    // The provider that only opens queries, for programs outside the desk.
    static inline const QString ReadOnlyProviderName = QStringLiteral("PQuery");

    // The state behind the session; the steps of its replies work on it.
    struct Impl;

protected:
    std::unique_ptr<ReplySteps> open(const remote::OpenRequest& request, qsizetype partBytes) override;
    remote::Reply execute(const remote::ExecuteRequest& request) override;
    remote::Reply apply(const remote::ApplyRequest& request) override;
    remote::Reply transaction(const remote::TransactionRequest& request) override;
    std::unique_ptr<SharedRead> readTogether() override;
    QString describeFailure(const std::exception& error) const override;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace kv::server
