#pragma once
// The benchmarks' PostgreSQL 15: a cluster of our own (kv_pgcluster) with the bill lines of the
// company database copied into it, reached through libpq itself, whose cost is what the
// benchmarks compare with.
#include "db/Database.h"
#include "pgcluster/PostgresCluster.h"

#include <libpq-fe.h>

#include <memory>

namespace kv::bench {

class BenchPostgres {
public:
    // A new connection over TCP to 127.0.0.1; throws std::runtime_error when it fails.
    PGconn* connect() const;
    // Copies every row of D_XFDetail from the company database into d_xfdetail, whose columns
    // take PostgreSQL's own types (numeric for money, timestamp for date-times, boolean).
    void copyLines(db::Database& company) const;

    const pgcluster::ClusterValues& values() const { return m_cluster.values(); }
    // The postmaster's process id, from its pid file; its backends run below it.
    qint64 serverPid() const;

private:
    // Started by the constructor (throws ClusterError); room for the load's 128 workstations.
    pgcluster::ScopedCluster m_cluster{pgcluster::ClusterOptions{true, 0, 200}};
};

// A connection closed when it goes.
struct PGconnDeleter {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using PgConnection = std::unique_ptr<PGconn, PGconnDeleter>;

// Runs one statement and throws std::runtime_error unless it succeeds.
void execOrThrow(PGconn* connection, const char* sql);

} // namespace kv::bench
