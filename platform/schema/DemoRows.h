#pragma once
// The demonstration set of a new company database: a company and a branch, rooms of two kinds,
// goods and timed services, technicians and a manager, a supplier, a member card with stored
// value and points, and a front-desk operator with rights; then, unless left off, the front desk in
// the middle of an evening. The rows are client SQL in the Jet dialect, so writing them runs the
// translator as the clients do.
#include <QString>
#include <QStringList>

namespace kv::db {
class Database;
}

namespace kv::schema {

// The code of the demo's front-desk operator.
inline constexpr char16_t DemoOperatorCode[] = u"01";

// The statements, in order. The operator and the manager get the given scrambled password.
QStringList demoStatements(const QString& scrambledPassword);

// The front desk in the middle of an evening, after demoStatements: more rooms, open bills with
// lines, a running timed service, a reserved room and one out of service.
QStringList frontDeskEveningStatements();

// Runs demoStatements (and the evening) through Database::prepareJet on a database that holds the
// seed rows.
void writeDemoRows(db::Database& database, const QString& scrambledPassword, bool frontDeskEvening = true);

} // namespace kv::schema
