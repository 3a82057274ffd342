#pragma once
// SQLite DDL generated from the schema source: the storage rules of every column kind, and the
// triggers that round money and integer values and store true as -1 whoever writes them (Apply,
// client SQL such as "VIPMoney=VIPMoney-0.1", INSERT ... SELECT). Only built-in SQL functions are used, so the files
// stay usable from the sqlite3 command-line tool.
#include "schema/TableSchema.h"

#include <QString>
#include <QStringList>

namespace kv::db {
class Database;
}

namespace kv::schema {

// A table or column name of the schema as an SQL identifier. Names are our own constants: anything
// but letters, digits and underscores is a programming error (std::invalid_argument).
QString quotedName(const QString& name);
// The same check, giving the name as it is (PostgreSQL's DDL leaves our names unquoted).
const QString& plainName(const QString& name);

// The column's definition inside CREATE TABLE: name, declared type, constraints, collation.
QString columnDefinition(const Column& column);

// AFTER INSERT and AFTER UPDATE OF triggers: money to four decimals half away from zero, a
// fraction in an integer column to Jet's half-to-even rounding, any true value of a boolean to
// Jet's -1. Empty for a table with none of these.
QStringList roundingTriggerSql(const Table& table);

// Every statement that creates the tables, their indexes and their triggers, in that order.
QStringList schemaStatements(const QList<Table>& tables);

// Runs schemaStatements on an open database (inside the caller's transaction, if any).
void createSchema(db::Database& database, const QList<Table>& tables);

} // namespace kv::schema
