#include "TransferTestSupport.h"

#include "headoffice/BranchTrust.h"
#include "headoffice/HeadOfficeDatabase.h"

#include "core/TransferFlags.h"

#include "db/Database.h"
#include "schema/LocalDatabases.h"
#include "settings/SettingsStore.h"

namespace kv::test {

using namespace kv::server::transfer;

std::optional<RegistrationEntry> ScriptedPrompts::askRegistration(const QString& guid, const RegistrationEntry&)
{
    // Every guid asked for is recorded, even when no answer is queued, so tests can count how
    // often the dialog opened. An empty queue answers nullopt, read as a closed dialog; a queued
    // nullopt reads the same way.
    askedGuids.append(guid);
    if (entries.empty())
        return std::nullopt;
    // Copied out before pop_front, which destroys the queue's element.
    std::optional<RegistrationEntry> entry = entries.front();
    entries.pop_front();
    return entry;
}

std::unique_ptr<ScratchDatabase> newHeadOfficeDatabase(pg::ConnectionValues& owner)
{
    auto database = std::make_unique<ScratchDatabase>();
    pg::Connection connection = database->connect();
    // The schema statements run in one transaction, committed only after the last one has
    // executed.
    pg::Transaction transaction(connection);
    for (const QString& statement : headoffice::headOfficeSchemaStatements())
        connection.execute(statement);
    transaction.commit();
    // Runs after the schema exists. The role it returns replaces owner, and SetUp hands that role
    // to the head office's server.
    owner = headoffice::secureHeadOfficeDatabase(database->values());
    return database;
}

QString branchCredentialHash()
{
    // The salt is one constant, so this hash derives only from BranchCredential and that salt.
    return headoffice::credentialHash(BranchCredential, QByteArray("test salt"));
}

void TransferTest::SetUp()
{
    PostgresTest::SetUp();
    // Stops here if the Postgres base fixture already failed fatally, before anything is built on
    // the cluster.
    if (HasFatalFailure())
        return;
    m_database = newHeadOfficeDatabase(m_headOfficeRole);
    TestServerOptions options;
    // The server reads its time from headOfficeClock, so a test moves the head office's clock with
    // setOffset.
    options.headOffice = headoffice::HeadOfficeOptions{m_headOfficeRole, headOfficeClock.function()};
    options.accessKey = QStringLiteral("head-office-key");
    // Read here, so a subclass must set headOfficeTls before calling this SetUp.
    options.tls = headOfficeTls;
    m_headOffice = std::make_unique<TestServer>(options);

    m_registry = std::make_unique<RegistryStandIn>();
    ASSERT_TRUE(m_registry->isListening());
    m_registry->setFallbackAddress("127.0.0.1");

    m_site = std::make_unique<ServerSite>();
    schema::ensureTransferDatabases();
    SettingsKey registry = SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\IPRegistry"));
    registry.writeString(QStringLiteral("PrimaryHost"), QStringLiteral("127.0.0.1"));
    registry.writeString(QStringLiteral("Port"), QString::number(m_registry->port()));
    // LSPort and LSAccessKey must match the port and key given to TestServer, or the branch's
    // connection is refused.
    setNetValue(QStringLiteral("LSPort"), QString::number(m_headOffice->port()));
    setNetValue(QStringLiteral("LSAccessKey"), QStringLiteral("head-office-key"));
    SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Socket Server\\Settings"))
        .writeString(QString::fromLatin1(server::TransferEnabledValue), QStringLiteral("1"));
}

void TransferTest::addBranch(bool registered)
{
    // Only isreg is bound, from registered; the number FD01, name and password are fixed because
    // the tests refer to them literally.
    headOfficeDatabase().execute(
        QStringLiteral("INSERT INTO l_fd (l_id, l_name, pwd, isreg) VALUES ('FD01', '一分店', 'secret', $1)"),
        {registered});
}

void TransferTest::registerAs(const QString& guid)
{
    // Expects addBranch to have inserted FD01 already; otherwise the UPDATE matches no row.
    headOfficeDatabase().execute(QStringLiteral("UPDATE l_fd SET isreg = 1, guid = $1, credentialhash = $2 WHERE l_id = 'FD01'"),
                                 {guid, branchCredentialHash()});
    setNetValue(QStringLiteral("FDGUID"), guid);
    // The branch keeps the plain credential, and the head office keeps only its hash from
    // branchCredentialHash.
    setNetValue(QStringLiteral("FDCredential"), BranchCredential);
}

std::unique_ptr<server::ServerController> TransferTest::registeredServer(const QString& guid)
{
    addBranch(false);
    registerAs(guid);
    // The controller is built and prepared after both sides hold the identity.
    auto server = std::make_unique<server::ServerController>(m_site->controllerOptions());
    server->prepare();
    return server;
}

qint64 TransferTest::headOfficeCount(const QString& table, const QString& where) const
{
    // table and where are spliced into the SQL text; the count comes from the first row's count
    // column.
    return headOfficeDatabase()
        .query(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(table, where))
        .integer(0, u"count");
}

QString TransferTest::companyRecord(const QString& column) const
{
    db::Database company = db::Database::open(m_site->databasePath());
    db::Statement row = company.prepare(QStringLiteral("SELECT %1 FROM B_AccountInf ORDER BY Aut_ID LIMIT 1").arg(column));
    // Takes the row with the lowest Aut_ID, and gives an empty string when B_AccountInf has no
    // rows.
    return row.step() ? row.value(0).toString() : QString();
}

void TransferTest::setNetValue(const QString& name, const QString& value) const
{
    SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Net")).writeString(name, value);
}

QString TransferTest::netValue(const QString& name) const
{
    // Reads the Net key that setNetValue writes and that the link writes on registration.
    return SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Net"), false).readString(name);
}

HeadOfficeAccount TransferTest::account() const
{
    HeadOfficeAccount values;
    values.account = {QStringLiteral("fd"), QStringLiteral("pw"), QStringLiteral("连锁公司")};
    // The port comes from the running head office, so this is valid only after SetUp.
    values.port = QString::number(m_headOffice->port());
    return values;
}

std::shared_ptr<const server::transfer::StepTable> namingSteps()
{
    using server::transfer::TransferStep;
    auto steps = std::make_shared<server::transfer::StepTable>();
    // Every integer from 0 up to UploadBranchStock's value is cast to a TransferStep. The lambda
    // captures step by value, so each handler logs its own step's name, e.g. step 0 logs
    // stepName(TransferStep(0)).
    for (int step = 0; step <= int(TransferStep::UploadBranchStock); ++step) {
        steps->provide(TransferStep(step), [step](server::transfer::StepContext& context) {
            context.report().log(server::transfer::stepName(TransferStep(step)));
        });
    }
    return steps;
}

} // namespace kv::test
