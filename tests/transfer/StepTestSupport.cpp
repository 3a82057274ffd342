#include "StepTestSupport.h"

#include "TransferTestSupport.h"

#include "headoffice/HeadOfficeDatabase.h"
#include "transfer/core/BranchRegistration.h"
#include "remote/Codec.h"
#include "schema/LocalDatabases.h"
#include "settings/Home.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace kv::test {

using namespace kv::server::transfer;

HeadOfficeTransport::HeadOfficeTransport(headoffice::HeadOfficeOptions options, QString logFolder, Drop dropBefore,
                                         Drop dropAfter)
    : m_dropBefore(std::move(dropBefore)), m_dropAfter(std::move(dropAfter))
{
    server::SessionOptions session;
    session.logFolder = std::move(logFolder);
    m_session = std::make_unique<headoffice::HeadOfficeSession>(session, std::move(options));
}

remote::Reply HeadOfficeTransport::call(const remote::Request& request)
{
    if (!m_session)
        throw remote::RemoteError(remote::ErrorKind::ConnectionLost, QStringLiteral("the connection is closed"));
    const auto lose = [this] {
        m_session.reset();
        throw remote::RemoteError(remote::ErrorKind::ConnectionLostDuringCall, QStringLiteral("the answer was lost"));
    };
    if (m_dropBefore && m_dropBefore(request))
        lose();
    const remote::Request received = remote::decodeRequest(remote::encodeRequest(request));
    const remote::Reply reply = remote::decodeReply(remote::encodeReply(m_session->handle(received)));
    if (m_dropAfter && m_dropAfter(request))
        lose();
    return reply;
}

namespace {

bool isTransaction(const remote::Request& request, remote::TransactionOp op)
{
    const auto* transaction = std::get_if<remote::TransactionRequest>(&request);
    return transaction && transaction->op == op;
}

} // namespace

bool isCommit(const remote::Request& request)
{
    return isTransaction(request, remote::TransactionOp::Commit);
}

bool isRollback(const remote::Request& request)
{
    return isTransaction(request, remote::TransactionOp::Rollback);
}

bool isApply(const remote::Request& request)
{
    return std::holds_alternative<remote::ApplyRequest>(request);
}

void StepsTest::SetUp()
{
    PostgresTest::SetUp();
    if (HasFatalFailure())
        return;
    m_database = newHeadOfficeDatabase(m_headOfficeRole);
    headOfficeExecute(QStringLiteral("INSERT INTO l_fd (l_id, l_name, pwd, isreg, guid, ttype, credentialhash) "
                                     "VALUES ('FD01', $1, 'secret', 1, $2, '直营店', $3)"),
                      {BranchName, BranchGuid, branchCredentialHash()});
    schema::ensureTransferDatabases();
    m_databases = std::make_unique<BranchDatabases>(Home::path(QStringLiteral("Data\\Branch.db")),
                                                    Home::path(QStringLiteral("sysinit.db")),
                                                    Home::path(QStringLiteral("Data\\VIZuvo.db")));
    reconnect();
}

void StepsTest::TearDown()
{
    m_connection.reset();
    m_databases.reset();
    m_database.reset();
}

void StepsTest::reconnect()
{
    m_connection = std::make_unique<remote::Connection>();
    headoffice::HeadOfficeOptions options{m_headOfficeRole, [] {
                                              return QDateTime(QDate(2024, 5, 6), QTime(1, 0), QTimeZone::utc());
                                          }};
    m_connection->connectTo(std::make_unique<HeadOfficeTransport>(
        options, home.root(), [this](const remote::Request& request) { return dropBefore && dropBefore(request); },
        [this](const remote::Request& request) { return dropAfter && dropAfter(request); }));
    // The login is no request a test means to lose.
    const HeadOfficeTransport::Drop before = std::exchange(dropBefore, nullptr);
    const HeadOfficeTransport::Drop after = std::exchange(dropAfter, nullptr);
    const bool loggedIn = server::transfer::logIn(*m_connection, {BranchGuid, QStringLiteral("FD01"), QStringLiteral("secret"),
                                                                  BranchCredential})
                              .has_value();
    dropBefore = before;
    dropAfter = after;
    ASSERT_TRUE(loggedIn);
}

bool StepsTest::runBesideOpenTransaction(pg::Connection& writer,
                                         const std::function<void(server::transfer::StepContext&)>& step)
{
    std::atomic<bool> stepOver = false;
    bool waited = false;
    std::thread finisher([&] {
        pg::Connection watcher = headOfficeDatabase();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!stepOver && std::chrono::steady_clock::now() < deadline) {
            if (watcher.query(QStringLiteral("SELECT count(*) AS n FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                             "AND datname = current_database()"))
                    .integer(0, u"n")
                > 0) {
                waited = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        writer.execute(QStringLiteral("COMMIT"));
    });
    try {
        run(step);
    } catch (const remote::RemoteError&) {
    }
    stepOver = true;
    finisher.join();
    return waited;
}

void StepsTest::headOfficeExecute(const QString& sql, const QVariantList& params) const
{
    headOfficeDatabase().execute(sql, params);
}

qint64 StepsTest::headOfficeCount(const QString& table, const QString& where, const QVariantList& params) const
{
    return headOfficeDatabase()
        .query(QStringLiteral("SELECT count(*) AS n FROM %1 WHERE %2").arg(table, where), params)
        .integer(0, u"n");
}

QVariant StepsTest::headOfficeValue(const QString& sql, const QVariantList& params) const
{
    const pg::Result result = headOfficeDatabase().query(sql, params);
    return result.rowCount() > 0 ? result.value(0, 0) : QVariant();
}

void StepsTest::branchExecute(const QString& sql, const QVariantList& params)
{
    db::Statement statement = branch().prepare(sql);
    if (!params.isEmpty())
        statement.bindAll(params);
    statement.execute();
}

qint64 StepsTest::branchCount(const QString& table, const QString& where, const QVariantList& params)
{
    return branchValue(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(table, where), params).toLongLong();
}

QVariant StepsTest::branchValue(const QString& sql, const QVariantList& params)
{
    db::Statement statement = branch().prepare(sql);
    if (!params.isEmpty())
        statement.bindAll(params);
    return statement.step() ? statement.value(0) : QVariant();
}

} // namespace kv::test
