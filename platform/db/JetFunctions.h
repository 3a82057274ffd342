#pragma once
// Jet's built-in functions with Jet's results, registered on a SQLite connection under the name
// "jet_" + the lower-case Jet name (jet_iif, jet_nz, jet_dateadd, ...), so that SQLite's own
// functions of the same name (date, time, round, trim) keep their meaning in our own SQL. The
// translator renames the functions of client text to these names.
#include <QStringList>

struct sqlite3;

namespace kv::db {

struct JetFunction;

// The Jet function names (as Jet spells them) that registerJetFunctions provides.
const QStringList& jetFunctionNames();

// The function of that Jet name, in any letter case; nullptr when Jet has none of ours.
const JetFunction* findJetFunction(QStringView name);

void registerJetFunctions(sqlite3* db);

// A run-time error of a Jet function as the statement reports it: "Type mismatch in function
// CInt", the function as Jet spells it.
QString jetErrorIn(const QString& error, const QString& functionName);

} // namespace kv::db
