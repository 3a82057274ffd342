#pragma once
// SQLite functions for Jet's operators that SQLite lacks: "&" (jet_concat), "\" (jet_intdiv) and
// Mod (jet_mod). The Jet translator's output calls them, so every connection that runs translated
// SQL registers them next to the Jet functions.
struct sqlite3;

namespace kv::db {

void registerJetOperators(sqlite3* db);

} // namespace kv::db
