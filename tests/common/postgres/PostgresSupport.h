#pragma once
// The PostgreSQL cluster of a test run. Under CTest one cluster serves the whole run: the fixture
// test pgcluster_start starts it and KV_PG_CLUSTER names its values file (kv_test(... POSTGRES)
// sets both). A test binary run alone starts a cluster of its own at the first call and stops it
// when the binary ends. Tests make databases with names of their own (ScratchDatabase); those
// that need a fixed name hold its lock (kv_test(... PG_LOCKS DARUzurovo)).
#include "pg/Connection.h"
#include "pgcluster/ClusterValues.h"

#include <gtest/gtest.h>

#include <memory>

namespace kv::test {

// The run's cluster; throws std::runtime_error with the reason when there is none.
const pgcluster::ClusterValues& postgresCluster();

// Values for one database of the run's cluster, over TCP with the superuser's password.
pg::ConnectionValues postgresValues(const QString& database = QStringLiteral("postgres"));
pg::Connection connectPostgres(const QString& database = QStringLiteral("postgres"));

// An empty database with a name of its own, dropped (with its sessions) when it goes.
class ScratchDatabase {
public:
    ScratchDatabase();
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const QString& name() const { return m_name; }
    pg::ConnectionValues values() const { return postgresValues(m_name); }
    pg::Connection connect() const { return connectPostgres(m_name); }

private:
    QString m_name;
};

// Drops a database of the cluster after ending its sessions; no error when it is missing.
void dropDatabase(const QString& name);

// Base of tests on the cluster: a cluster that cannot start fails the test with the reason.
class PostgresTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// A test with a database of its own and one connection to it.
class ScratchDatabaseTest : public PostgresTest {
protected:
    void SetUp() override;

    std::unique_ptr<ScratchDatabase> scratch;
    std::unique_ptr<pg::Connection> connection;
};

} // namespace kv::test
