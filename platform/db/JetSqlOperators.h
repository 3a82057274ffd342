#pragma once
// What the Jet translator's output calls beside Jet's functions: Jet's operators that SQLite
// lacks or gives other results for - "&" (jet_concat), "/" (jet_divide), "\" (jet_intdiv), Mod
// (jet_mod), Like (jet_like) -, the rounding of money results to four decimals (jet_money), and
// the collation PINYIN by which text is ordered (text/TextOrder.h). Every connection that runs
// translated SQL registers them next to the Jet functions.
struct sqlite3;

namespace kv::db {

inline constexpr const char* TextOrderCollation = "PINYIN";

void registerJetOperators(sqlite3* db);

} // namespace kv::db
