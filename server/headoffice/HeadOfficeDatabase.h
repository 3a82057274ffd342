#pragma once
// Makes the head office's database on its PostgreSQL server: the database itself, the tables of
// the schema source with their keys and indexes, and on request the demonstration rows: for the
// unregistered branch "一分店" something for every step of the transfer (goods, bills, points
// rules, members and stored value, another branch's retail sales, stock and pictures).
#include "pg/Connection.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kv::headoffice {

// The branch the demonstration rows leave for a branch server to register as.
struct DemoBranch {
    QString number;     // L_ID
    QString name;       // L_Name, the name deliveries are addressed to
    QString password;   // PWD
};

// Creates the database named in values, which must not exist (an existing one is left as it
// is), through the server's database "postgres". With demoPassword, adds the demonstration rows
// and answers the branch they are for. Throws PgError; on failure the new database is dropped.
std::optional<DemoBranch> createHeadOfficeDatabase(const pg::ConnectionValues& values,
                                                   const std::optional<QString>& demoPassword = std::nullopt);

// As the superuser of values, on the head office's database made by createHeadOfficeDatabase now
// or before: adds what the tables have gained since (a branch's credential), and hands the tables
// to the head office's own role (HeadOfficeRoles.h). Answers the values KVServer connects with
// from then on: the owner role and its new password. Throws PgError.
pg::ConnectionValues secureHeadOfficeDatabase(const pg::ConnectionValues& superuser);

// The database answers, holds the head office's tables and is reached as the head office's own
// role; false with the reason (never the password) otherwise.
bool headOfficeDatabaseReady(const pg::ConnectionValues& values, QString* why = nullptr);

// The statements that make the tables and their indexes (for tests that build a database of
// their own).
QStringList headOfficeSchemaStatements();

// The demonstration rows on an open connection, inside the caller's transaction.
DemoBranch insertHeadOfficeDemoRows(pg::Connection& connection, const QString& password);

} // namespace kv::headoffice
