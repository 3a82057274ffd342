#pragma once
// The head office's database for a benchmark: made afresh on the benchmarks' cluster with the
// head office's tables and its own role, a connection to it, and the branch the benchmarks speak
// for.
#include "BenchPostgres.h"

#include "common/server/TestServer.h"

#include "headoffice/BranchTrust.h"
#include "headoffice/HeadOfficeDatabase.h"
#include "headoffice/HeadOfficeSession.h"
#include "pg/Connection.h"
#include "pg/Identifiers.h"
#include "remote/Connection.h"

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

// The values KVServer connects with: the head office's own role.
inline pg::ConnectionValues headOfficeRole(const BenchPostgres& postgres, const QString& name)
{
    return headoffice::secureHeadOfficeDatabase(postgres.values().connection(name));
}

inline const QString BenchGuid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
inline const QString BenchCredential = QStringLiteral("credential-of-the-bench-branch");

// The registered branch FD01 under name.
inline void addBenchBranch(pg::Connection& database, const QString& name)
{
    database.execute(QStringLiteral("INSERT INTO l_fd (l_id, l_name, isreg, guid, credentialhash) VALUES ('FD01', $1, 1, $2, $3)"),
                     {name, BenchGuid, headoffice::credentialHash(BenchCredential, QByteArray("bench"))});
}

// The login request of that branch.
inline remote::OpenRequest benchLogin()
{
    return {headoffice::GeneralProvider, headoffice::BranchLoginCommand, {BenchGuid, BenchCredential}};
}

// The head office's AppServer (the tests' server in head-office mode, on a thread of its own) over
// the database values name, and the bench branch's connection to it, logged in.
struct ServedHeadOffice {
    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<remote::Connection> client;
};

inline ServedHeadOffice serveHeadOffice(const pg::ConnectionValues& values)
{
    test::TestServerOptions options;
    options.headOffice = headoffice::HeadOfficeOptions{values, {}};
    ServedHeadOffice served;
    served.server = std::make_unique<test::TestServer>(options);
    served.client = served.server->connect();
    const remote::OpenRequest login = benchLogin();
    served.client->open(login.provider, login.sql, login.params);
    return served;
}

} // namespace kv::bench
