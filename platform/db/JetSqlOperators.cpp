#include "db/JetSqlOperators.h"

#include <QString>

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace kv::db {

namespace {

// Jet writes a Double with up to 15 significant digits and no trailing ".0": 12.0 is "12".
QByteArray jetNumberText(double value)
{
    if (value == 0)
        return QByteArrayLiteral("0");
    return QByteArray::number(value, 'g', 15).toUpper();
}

QByteArray textOf(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QByteArray::number(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return jetNumberText(sqlite3_value_double(value));
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return QByteArray(text, sqlite3_value_bytes(value));
    }
    }
}

// a & b & ...: Null counts as empty text, and only a concatenation of Nulls alone is Null.
void concat(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    QByteArray result;
    bool allNull = true;
    for (int i = 0; i < argc; ++i) {
        allNull = allNull && sqlite3_value_type(argv[i]) == SQLITE_NULL;
        result += textOf(argv[i]);
    }
    if (allNull)
        sqlite3_result_null(context);
    else
        sqlite3_result_text(context, result.constData(), int(result.size()), SQLITE_TRANSIENT);
}

// An operand of \ and Mod as Jet takes it: rounded to a whole number half to even (2.5 -> 2,
// 3.5 -> 4); numeric text counts as its number. Sets the error and gives nullopt otherwise.
std::optional<qint64> wholeOperand(sqlite3_context* context, sqlite3_value* value)
{
    double number = 0;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return sqlite3_value_int64(value);
    case SQLITE_FLOAT:
        number = sqlite3_value_double(value);
        break;
    default: {
        bool ok = false;
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        number = QString::fromUtf8(text, sqlite3_value_bytes(value)).trimmed().toDouble(&ok);
        if (!ok) {
            sqlite3_result_error(context, "Type mismatch", -1);
            return std::nullopt;
        }
    }
    }
    const double rounded = std::nearbyint(number);   // the default rounding mode is half to even
    if (!(std::fabs(rounded) < 9.2e18)) {
        sqlite3_result_error(context, "Overflow", -1);
        return std::nullopt;
    }
    return qint64(rounded);
}

// Both operands of \ or Mod, or nullopt once the result is set: Null when an operand is Null
// or the divisor is zero (as SQLite's own "/" gives), an error for an operand Jet refuses.
std::optional<std::pair<qint64, qint64>> wholeOperands(sqlite3_context* context, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return std::nullopt;
    }
    const auto dividend = wholeOperand(context, argv[0]);
    const auto divisor = dividend ? wholeOperand(context, argv[1]) : std::nullopt;
    if (!divisor)
        return std::nullopt;
    if (*divisor == 0) {
        sqlite3_result_null(context);
        return std::nullopt;
    }
    return std::pair{*dividend, *divisor};
}

// Truncates toward zero, as Jet does: -7 \ 2 is -3.
void integerDivide(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto operands = wholeOperands(context, argv);
    if (!operands)
        return;
    const auto [dividend, divisor] = *operands;
    if (dividend == std::numeric_limits<qint64>::min() && divisor == -1)
        sqlite3_result_error(context, "Overflow", -1);
    else
        sqlite3_result_int64(context, dividend / divisor);
}

// Takes the sign of the dividend, as Jet does: -7 Mod 2 is -1.
void modulo(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto operands = wholeOperands(context, argv);
    if (!operands)
        return;
    const auto [dividend, divisor] = *operands;
    sqlite3_result_int64(context, divisor == -1 ? 0 : dividend % divisor);
}

void add(sqlite3* db, const char* name, int argc, void (*function)(sqlite3_context*, int, sqlite3_value**))
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, name, argc, flags, nullptr, function, nullptr, nullptr, nullptr);
}

} // namespace

void registerJetOperators(sqlite3* db)
{
    add(db, "jet_concat", -1, concat);
    add(db, "jet_intdiv", 2, integerDivide);
    add(db, "jet_mod", 2, modulo);
}

} // namespace kv::db
