/*
 * Creates the head office schema on the scratch database that ScratchDatabaseTest provides, then
 * hands it to a role of its own through secureHeadOfficeDatabase, and keeps that role's connection
 * values in owner. Tests build HeadOfficeSession objects on those values and drive them by passing
 * request structs to handle(), starting with a hello. A branch must be added with
 * addRegisteredBranch before loggedIn can prove it, because login needs the GUID and the
 * credential that registration returned. Sessions read the time through a lambda over the
 * fixture's clock field, and count() opens a separate connection, so it sees only committed rows.
 */
#pragma once
// The head office's database on a scratch database of the run's cluster, served by its own role,
// and head-office sessions on it driven through handle(), as a branch's requests arrive.
#include "appserver/SessionTestSupport.h"
#include "common/postgres/PostgresSupport.h"
#include "headoffice/BranchTrust.h"
#include "headoffice/HeadOfficeDatabase.h"
#include "headoffice/HeadOfficeSession.h"
#include "headoffice/TransferBatches.h"

#include <QTimeZone>
#include <QUuid>

namespace kv::test {

// The transfer batch a branch sends: its row of L_TransferBatch with the step's changes under it.
inline remote::Delta batchOf(const QString& guid, qint64 number, const remote::Delta& changes,
                             const QString& step = QStringLiteral("UploadSalesHistory"))
{
    // Wraps the changes in the L_TransferBatch row for this GUID, step and batch number. A batch
    // sent twice under the same number is expected to be stored once.
    return headoffice::transferBatchDelta(guid, step, number, changes);
}

class HeadOfficeTest : public ScratchDatabaseTest {
protected:
    void SetUp() override
    {
        ScratchDatabaseTest::SetUp();
        // If the base could not create the scratch database, connection and scratch cannot be
        // used, so nothing more is set up.
        if (HasFatalFailure())
            return;
        // All schema statements run in one transaction, so a failing statement leaves no partial
        // schema.
        pg::Transaction transaction(*connection);
        for (const QString& statement : headoffice::headOfficeSchemaStatements())
            connection->execute(statement);
        transaction.commit();
        // owner is what every session built by this fixture connects as, through
        // headOfficeOptions().
        owner = headoffice::secureHeadOfficeDatabase(scratch->values());
    }

    headoffice::HeadOfficeOptions headOfficeOptions() const
    {
        // The lambda captures this and reads clock on each call, so a session must not outlive the
        // fixture, and changing clock changes what later sessions report.
        return {owner, [this] { return clock; }};
    }

    // A branch the head office gave a number and password, registered through a session of its
    // own.
    struct Branch {
        QString number;
        QString name;
        QString guid;
        QString credential;
    };

    Branch addRegisteredBranch(const QString& number, const QString& name)
    {
        // For example, FD01 gets pw-FD01, which tests pass again when they re-register a branch.
        const QString password = QStringLiteral("pw-") + number;
        // The row starts unregistered, with isreg 0, and only the session's register command sets
        // it up.
        connection->execute(QStringLiteral("INSERT INTO l_fd (l_id, l_name, pwd, isreg, ttype) VALUES ($1, $2, $3, 0, '直营店')"),
                            {number, name, password});
        auto session = greeted();
        // An upper-case GUID in braces. Login tests also send it in lower case.
        const QString guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        const remote::DataPacket answer = open(*session, headoffice::RegisterBranchCommand, {number, password, guid});
        EXPECT_EQ(answer.rowCount(), 1);
        // EXPECT rather than ASSERT lets the test go on. If registration gave no row, the
        // credential is empty and later logins fail instead.
        return {number, name, guid, answer.rowCount() == 1 ? valueOf(answer, 0, headoffice::CredentialField).toString() : QString()};
    }

    // A session that proved to be the branch.
    std::unique_ptr<headoffice::HeadOfficeSession> loggedIn(const Branch& branch,
                                                            std::shared_ptr<server::StatementWatch> watch = {})
    {
        auto session = greeted(std::move(watch));
        // A login answers with one row. Any other count is reported, but the session is still
        // returned.
        EXPECT_EQ(open(*session, headoffice::BranchLoginCommand, {branch.guid, branch.credential}).rowCount(), 1);
        return session;
    }

    server::SessionOptions sessionOptions() const
    {
        server::SessionOptions options;
        // Session logs go into the fixture's temporary home, not into the user's folders.
        options.logFolder = home.root();
        return options;
    }

    std::unique_ptr<headoffice::HeadOfficeSession> greeted(std::shared_ptr<server::StatementWatch> watch = {})
    {
        auto session = std::make_unique<headoffice::HeadOfficeSession>(sessionOptions(), headOfficeOptions(), watch);
        // Every session is greeted first. expectReply fails the test if the reply is of another
        // kind.
        expectReply<remote::HelloReply>(session->handle(remote::HelloRequest{}));
        return session;
    }

    // The try helpers return the raw Reply, for tests that expect an error. open, apply and the
    // others unwrap a reply of the expected type. With the default maxErrors of 0, an apply allows
    // no failed row.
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
        // table and where are pasted into the SQL as given, so where may be any condition. The
        // default true counts every row.
        return connectPostgres(scratch->name())
            .query(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(table, where))
            .integer(0, u"count");
    }

    TempHome home;
    // These values come from secureHeadOfficeDatabase in SetUp. They are not the superuser values
    // of connection.
    pg::ConnectionValues owner;   // the head office's own role
    // A fixed UTC instant. The server-time test compares answers against it.
    QDateTime clock = QDateTime(QDate(2024, 5, 6), QTime(8, 30), QTimeZone::utc());
};

} // namespace kv::test
