#pragma once
// The head office's database for a benchmark: made afresh on the benchmarks' cluster with the
// head office's tables, and a connection to it.
#include "BenchPostgres.h"

#include "headoffice/HeadOfficeDatabase.h"
#include "pg/Connection.h"
#include "pg/Identifiers.h"

#include <memory>

namespace kv::bench {

inline std::unique_ptr<pg::Connection> freshHeadOfficeDatabase(const BenchPostgres& postgres, const QString& name)
{
    pg::Connection maintenance = pg::Connection::open(postgres.values().connection());
    maintenance.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(pg::quoteIdentifier(name)));
    maintenance.execute(QStringLiteral("CREATE DATABASE %1").arg(pg::quoteIdentifier(name)));
    auto database = std::make_unique<pg::Connection>(pg::Connection::open(postgres.values().connection(name)));
    for (const QString& statement : headoffice::headOfficeSchemaStatements())
        database->execute(statement);
    return database;
}

} // namespace kv::bench
