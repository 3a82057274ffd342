// Jet's aggregates that SQLite lacks: First and Last (the value of the first or last row read,
// Null included), and the sample and population standard deviations and variances (StDev,
// StDevP, Var, VarP), which skip Nulls.
#include "db/JetFunctionCall.h"
#include "db/JetFunctions.h"
#include "db/JetSqlOperators.h"

#include <sqlite3.h>

#include <cmath>
#include <optional>

namespace kv::db {

namespace {

struct KeptValue {
    sqlite3_value* value = nullptr;
    bool taken = false;
};

KeptValue* keptValue(sqlite3_context* context)
{
    return static_cast<KeptValue*>(sqlite3_aggregate_context(context, sizeof(KeptValue)));
}

void keep(KeptValue& kept, sqlite3_value* value)
{
    sqlite3_value_free(kept.value);
    kept.value = sqlite3_value_dup(value);
    kept.taken = true;
}

void firstStep(sqlite3_context* context, int, sqlite3_value** argv)
{
    KeptValue* kept = keptValue(context);
    if (!kept) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (!kept->taken)
        keep(*kept, argv[0]);
}

void lastStep(sqlite3_context* context, int, sqlite3_value** argv)
{
    KeptValue* kept = keptValue(context);
    if (!kept) {
        sqlite3_result_error_nomem(context);
        return;
    }
    keep(*kept, argv[0]);
}

void keptFinal(sqlite3_context* context)
{
    auto* kept = static_cast<KeptValue*>(sqlite3_aggregate_context(context, 0));
    if (!kept || !kept->value) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_value(context, kept->value);
    sqlite3_value_free(kept->value);
    kept->value = nullptr;
}

// Welford's running mean and sum of squared deviations, which keeps its digits where a sum of
// squares minus the squared sum would lose them.
struct Spread {
    qint64 count = 0;
    double mean = 0;
    double squares = 0;
};

template <const char* Name>
void spreadStep(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    auto* spread = static_cast<Spread*>(sqlite3_aggregate_context(context, sizeof(Spread)));
    if (!spread) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const auto number = numberOf(argv[0]);
    if (!number) {
        const QByteArray message =
            jetErrorIn(QString::fromLatin1(jet_error::TypeMismatch), QString::fromLatin1(Name)).toUtf8();
        sqlite3_result_error(context, message.constData(), int(message.size()));
        return;
    }
    ++spread->count;
    const double delta = *number - spread->mean;
    spread->mean += delta / double(spread->count);
    spread->squares += delta * (*number - spread->mean);
}

// The sample measures need two values, the population ones one.
template <bool Sample, bool Root>
void spreadFinal(sqlite3_context* context)
{
    const auto* spread = static_cast<Spread*>(sqlite3_aggregate_context(context, 0));
    const qint64 count = spread ? spread->count : 0;
    if (count < (Sample ? 2 : 1)) {
        sqlite3_result_null(context);
        return;
    }
    const double variance = spread->squares / double(Sample ? count - 1 : count);
    sqlite3_result_double(context, Root ? std::sqrt(variance) : variance);
}

constexpr char StDevName[] = "StDev";
constexpr char StDevPName[] = "StDevP";
constexpr char VarName[] = "Var";
constexpr char VarPName[] = "VarP";

void addAggregate(sqlite3* db, const char* name, void (*step)(sqlite3_context*, int, sqlite3_value**),
                  void (*final)(sqlite3_context*))
{
    sqlite3_create_function_v2(db, name, 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, nullptr, step, final, nullptr);
}

} // namespace

void registerJetAggregates(sqlite3* db)
{
    addAggregate(db, "jet_first", firstStep, keptFinal);
    addAggregate(db, "jet_last", lastStep, keptFinal);
    addAggregate(db, "jet_stdev", spreadStep<StDevName>, spreadFinal<true, true>);
    addAggregate(db, "jet_stdevp", spreadStep<StDevPName>, spreadFinal<false, true>);
    addAggregate(db, "jet_var", spreadStep<VarName>, spreadFinal<true, false>);
    addAggregate(db, "jet_varp", spreadStep<VarPName>, spreadFinal<false, false>);
}

} // namespace kv::db
