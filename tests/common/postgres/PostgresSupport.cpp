#include "common/postgres/PostgresSupport.h"

#include "pg/Identifiers.h"
#include "pgcluster/PostgresCluster.h"

#include <QCoreApplication>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace kv::test {

namespace {

// The cluster a binary run alone starts; stopped when the binary ends.
std::unique_ptr<pgcluster::ScopedCluster> ownCluster;

const pgcluster::ClusterValues& findCluster()
{
    const QString file = qEnvironmentVariable("KV_PG_CLUSTER");
    if (!file.isEmpty()) {
        static const std::optional<pgcluster::ClusterValues> shared = pgcluster::ClusterValues::load(file);
        if (!shared)
            throw std::runtime_error(("the test run's PostgreSQL cluster did not start: " + file + " names none (see "
                                      "the output of the test pgcluster_start)")
                                         .toStdString());
        return *shared;
    }
    if (!ownCluster) {
        try {
            ownCluster = std::make_unique<pgcluster::ScopedCluster>(pgcluster::ClusterOptions{false});
        } catch (const pgcluster::ClusterError& error) {
            throw std::runtime_error(std::string("PostgreSQL did not start: ") + error.what());
        }
    }
    return ownCluster->values();
}

} // namespace

const pgcluster::ClusterValues& postgresCluster()
{
    return findCluster();
}

pg::ConnectionValues postgresValues(const QString& database)
{
    return postgresCluster().connection(database);
}

pg::Connection connectPostgres(const QString& database)
{
    return pg::Connection::open(postgresValues(database));
}

void dropDatabase(const QString& name)
{
    pg::Connection maintenance = connectPostgres();
    maintenance.execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(pg::quoteIdentifier(name)));
}

ScratchDatabase::ScratchDatabase()
{
    static std::atomic<int> counter{0};
    m_name = QStringLiteral("kvtest_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    dropDatabase(m_name);
    connectPostgres().execute(QStringLiteral("CREATE DATABASE %1").arg(pg::quoteIdentifier(m_name)));
}

ScratchDatabase::~ScratchDatabase()
{
    try {
        dropDatabase(m_name);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the database " << m_name.toStdString() << " was not dropped: " << error.what();
    }
}

void PostgresTest::SetUp()
{
    try {
        postgresCluster();
    } catch (const std::exception& error) {
        FAIL() << error.what();
    }
}

void ScratchDatabaseTest::SetUp()
{
    PostgresTest::SetUp();
    if (HasFatalFailure())
        return;
    scratch = std::make_unique<ScratchDatabase>();
    connection = std::make_unique<pg::Connection>(scratch->connect());
}

} // namespace kv::test
