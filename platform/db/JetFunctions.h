#pragma once
// Jet's built-in functions with Jet's results, registered on a SQLite connection under the name
// "jet_" + the lower-case Jet name (jet_iif, jet_nz, jet_dateadd, ...), so that SQLite's own
// functions of the same name (date, time, round, trim) keep their meaning in our own SQL. The
// translator renames the functions of client text to these names.
#include <QStringList>

struct sqlite3;

namespace kv::db {

// The Jet function names (as Jet spells them) that registerJetFunctions provides.
const QStringList& jetFunctionNames();

void registerJetFunctions(sqlite3* db);

} // namespace kv::db
