#pragma once
// The head office's database on a scratch database of the run's cluster, and head-office
// sessions on it driven through handle(), as a branch's requests arrive.
#include "appserver/SessionTestSupport.h"
#include "common/postgres/PostgresSupport.h"
#include "headoffice/HeadOfficeDatabase.h"
#include "headoffice/HeadOfficeSession.h"

#include <QTimeZone>

namespace kv::test {

class HeadOfficeTest : public ScratchDatabaseTest {
protected:
    void SetUp() override
    {
        ScratchDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        pg::Transaction transaction(*connection);
        for (const QString& statement : headoffice::headOfficeSchemaStatements())
            connection->execute(statement);
        transaction.commit();
    }

    headoffice::HeadOfficeOptions headOfficeOptions() const
    {
        return {scratch->values(), [this] { return clock; }};
    }

    server::SessionOptions sessionOptions() const
    {
        server::SessionOptions options;
        options.logFolder = home.root();
        return options;
    }

    std::unique_ptr<headoffice::HeadOfficeSession> greeted(std::shared_ptr<server::StatementWatch> watch = {})
    {
        auto session = std::make_unique<headoffice::HeadOfficeSession>(sessionOptions(), headOfficeOptions(), watch);
        expectReply<remote::HelloReply>(session->handle(remote::HelloRequest{}));
        return session;
    }

    static remote::Reply tryOpen(server::ClientSession& session, const QString& sql, const QVariantList& params = {},
                                 const QString& provider = headoffice::GeneralProvider)
    {
        return session.handle(remote::OpenRequest{provider, sql, params});
    }
    static remote::DataPacket open(server::ClientSession& session, const QString& sql, const QVariantList& params = {},
                                   const QString& provider = headoffice::GeneralProvider)
    {
        return expectReply<remote::OpenReply>(tryOpen(session, sql, params, provider)).packet;
    }
    static remote::Reply tryExecute(server::ClientSession& session, const QString& sql, const QVariantList& params = {},
                                    const QString& provider = headoffice::GeneralProvider)
    {
        return session.handle(remote::ExecuteRequest{provider, sql, params});
    }
    static remote::ApplyResult apply(server::ClientSession& session, const remote::Delta& delta,
                                     const QString& provider = headoffice::GeneralProvider, int maxErrors = 0)
    {
        return expectReply<remote::ApplyReply>(session.handle(remote::ApplyRequest{provider, delta, maxErrors})).result;
    }
    static remote::Reply transaction(server::ClientSession& session, remote::TransactionOp op)
    {
        return session.handle(remote::TransactionRequest{op});
    }

    // What another program sees in the database.
    qint64 count(const QString& table, const QString& where = QStringLiteral("true")) const
    {
        return connectPostgres(scratch->name())
            .query(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(table, where))
            .integer(0, u"count");
    }

    TempHome home;
    QDateTime clock = QDateTime(QDate(2024, 5, 6), QTime(8, 30), QTimeZone::utc());
};

} // namespace kv::test
