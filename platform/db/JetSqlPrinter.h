#pragma once
// Prints a Jet statement tree as SQLite SQL with Jet's results, typing its expressions from the
// catalog where Jet's meaning depends on the types (dates in quotes, "+" of texts).
#include "db/Catalog.h"
#include "db/JetSqlTree.h"
#include "db/JetTranslator.h"

namespace kv::db::jetsql {

TranslatedStatement printSqlite(const Statement& statement, const Catalog& catalog);

} // namespace kv::db::jetsql
