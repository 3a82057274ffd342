#pragma once
// A PostgreSQL 15 cluster of the benchmarks' own in a temporary folder, listening on 127.0.0.1,
// with the bill lines of the company database copied into it. initdb refuses root, so as root
// the cluster belongs to the system user kvbench (created when missing).
#include "db/Database.h"

#include <QString>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <memory>

namespace kv::bench {

class PostgresCluster {
public:
    // Starts the cluster; throws std::runtime_error with the reason when it cannot.
    PostgresCluster();
    ~PostgresCluster();   // stops the cluster and removes its folder
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // A new connection over TCP to 127.0.0.1; throws std::runtime_error when it fails.
    PGconn* connect() const;
    // Copies every row of D_XFDetail from the company database into d_xfdetail, whose columns
    // take PostgreSQL's own types (numeric for money, timestamp for date-times, boolean).
    void copyLines(db::Database& company) const;

private:
    void run(const QString& program, const QStringList& arguments) const;

    QTemporaryDir m_folder;
    QString m_dataDir;
    int m_port = 0;
    bool m_started = false;
};

// A connection closed when it goes.
struct PGconnDeleter {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using PgConnection = std::unique_ptr<PGconn, PGconnDeleter>;

// Runs one statement and throws std::runtime_error unless it succeeds.
void execOrThrow(PGconn* connection, const char* sql);

} // namespace kv::bench
