#pragma once
// The demonstration set's past week: settled bills of the rooms with their lines, so the shipped
// takings reports show something on a new demo database. Client SQL in the Jet dialect, relative
// to the day the database is made.
#include <QStringList>

namespace kv::db {
class Database;
}

namespace kv::schema {

QStringList demoTakingsStatements();

// Runs them through Database::prepareJet after the demo rows.
void writeDemoTakings(db::Database& database);

} // namespace kv::schema
