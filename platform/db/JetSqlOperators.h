#pragma once
// What the Jet translator's output calls beside Jet's functions: Jet's operators that SQLite
// lacks or gives other results for - "&" (jet_concat), "/" (jet_divide), "\" (jet_intdiv), Mod
// (jet_mod), Like (jet_like), And, Or, Not, Xor, Eqv and Imp on numbers (jet_and, ...) -, text
// taken as a number (jet_number in arithmetic, jet_comparand in comparisons), the rounding of
// money results to four decimals (jet_money), Jet's aggregates that SQLite lacks (jet_first,
// jet_last, jet_stdev, jet_stdevp, jet_var, jet_varp), and the collation PINYIN by which text is
// ordered (text/TextOrder.h). Every connection that runs translated SQL registers them next to
// the Jet functions.
#include <optional>

struct sqlite3;
struct sqlite3_value;

namespace kv::db {

inline constexpr const char* TextOrderCollation = "PINYIN";

void registerJetOperators(sqlite3* db);

// A value where Jet wants a number: numeric text counts as its number; nullopt for other text.
std::optional<double> numberOf(sqlite3_value* value);
void registerJetAggregates(sqlite3* db);

} // namespace kv::db
