#include "db/JetSqlOperators.h"

#include "db/JetFunctionCall.h"
#include "db/JetLikePattern.h"
#include "text/Money.h"
#include "text/TextOrder.h"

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

bool anyNull(int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    }
    return false;
}

} // namespace

std::optional<double> numberOf(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return double(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    default:
        return numberFromText(QString::fromUtf8(textOf(value)));
    }
}

namespace {


// An operand of \\ and Mod as Jet takes it: rounded to a whole number half to even (2.5 -> 2,
// 3.5 -> 4).
qint64 wholeOperand(sqlite3_value* value)
{
    if (sqlite3_value_type(value) == SQLITE_INTEGER)
        return sqlite3_value_int64(value);
    const auto number = numberOf(value);
    if (!number)
        throw JetError(jet_error::TypeMismatch);
    const double rounded = std::nearbyint(*number);   // the default rounding mode is half to even
    if (!(std::fabs(rounded) < 9.2e18))
        throw JetError(jet_error::Overflow);
    return qint64(rounded);
}

// Runs an operator body; Jet's errors become the statement's error.
template <typename Body>
void guarded(sqlite3_context* context, Body body)
{
    try {
        body();
    } catch (const JetError& error) {
        sqlite3_result_error(context, error.what(), -1);
    } catch (const MoneyOverflow&) {
        sqlite3_result_error(context, jet_error::Overflow, -1);
    }
}

// Both operands of \\ or Mod; Null when one is Null, an error for a zero divisor, as Jet gives.
std::optional<std::pair<qint64, qint64>> wholeOperands(sqlite3_context* context, sqlite3_value** argv)
{
    if (anyNull(2, argv)) {
        sqlite3_result_null(context);
        return std::nullopt;
    }
    const qint64 dividend = wholeOperand(argv[0]);
    const qint64 divisor = wholeOperand(argv[1]);
    if (divisor == 0)
        throw JetError(jet_error::DivisionByZero);
    return std::pair{dividend, divisor};
}

// Truncates toward zero, as Jet does: -7 \\ 2 is -3.
void integerDivide(sqlite3_context* context, int, sqlite3_value** argv)
{
    guarded(context, [&] {
        const auto operands = wholeOperands(context, argv);
        if (!operands)
            return;
        const auto [dividend, divisor] = *operands;
        if (dividend == std::numeric_limits<qint64>::min() && divisor == -1)
            throw JetError(jet_error::Overflow);
        sqlite3_result_int64(context, dividend / divisor);
    });
}

// Takes the sign of the dividend, as Jet does: -7 Mod 2 is -1.
void modulo(sqlite3_context* context, int, sqlite3_value** argv)
{
    guarded(context, [&] {
        const auto operands = wholeOperands(context, argv);
        if (!operands)
            return;
        const auto [dividend, divisor] = *operands;
        sqlite3_result_int64(context, divisor == -1 ? 0 : dividend % divisor);
    });
}

// Jet's / always divides as floating point (30/1440 is not 0) and fails on a zero divisor, where
// SQLite's gives Null: 0/0 is an overflow, anything else over 0 a division by zero.
void divide(sqlite3_context* context, int, sqlite3_value** argv)
{
    guarded(context, [&] {
        if (anyNull(2, argv)) {
            sqlite3_result_null(context);
            return;
        }
        const auto dividend = numberOf(argv[0]);
        const auto divisor = numberOf(argv[1]);
        if (!dividend || !divisor)
            throw JetError(jet_error::TypeMismatch);
        if (*divisor == 0)
            throw JetError(*dividend == 0 ? jet_error::Overflow : jet_error::DivisionByZero);
        const double quotient = *dividend / *divisor;
        if (!std::isfinite(quotient))
            throw JetError(jet_error::Overflow);
        sqlite3_result_double(context, quotient);
    });
}

void like(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (anyNull(2, argv)) {
        sqlite3_result_null(context);
        return;
    }
    const QString text = QString::fromUtf8(textOf(argv[0]));
    const QString pattern = QString::fromUtf8(textOf(argv[1]));
    sqlite3_result_int(context, jetLikeMatches(text, pattern) ? 1 : 0);
}

// A money result to four decimals, rounded as every amount is (kv::Money).
void money(sqlite3_context* context, int, sqlite3_value** argv)
{
    guarded(context, [&] {
        switch (sqlite3_value_type(argv[0])) {
        case SQLITE_NULL:
        case SQLITE_INTEGER:
            sqlite3_result_value(context, argv[0]);
            return;
        default:
            break;
        }
        const auto number = numberOf(argv[0]);
        if (!number)
            throw JetError(jet_error::TypeMismatch);
        if (std::isnan(*number))
            throw JetError(jet_error::Overflow);
        sqlite3_result_double(context, Money::fromDouble(*number).toDouble());
    });
}

// An operand of And, Or, Not, Xor, Eqv and Imp on numbers: a Long, rounded half to even as Jet
// converts a fraction; nullopt for Null.
std::optional<qint32> bitwiseOperand(sqlite3_value* value)
{
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return std::nullopt;
    const auto number = numberOf(value);
    if (!number)
        throw JetError(jet_error::TypeMismatch);
    const double rounded = std::nearbyint(*number);
    if (!(rounded >= std::numeric_limits<qint32>::min() && rounded <= std::numeric_limits<qint32>::max()))
        throw JetError(jet_error::Overflow);
    return qint32(rounded);
}

using Bits = std::optional<qint32>;

// Jet's operators work bit by bit, and a Null operand is a value whose bits are unknown: a bit
// of the result is known when the other operand decides it alone (0 And Null is 0, -1 Or Null
// is -1); otherwise the result is Null. On True (-1) and False (0) they are the logical ones.
Bits bitsAnd(Bits a, Bits b)
{
    if (a && b)
        return *a & *b;
    const Bits known = a ? a : b;
    return known && *known == 0 ? Bits(0) : std::nullopt;
}

Bits bitsOr(Bits a, Bits b)
{
    if (a && b)
        return *a | *b;
    const Bits known = a ? a : b;
    return known && *known == -1 ? Bits(-1) : std::nullopt;
}

Bits bitsXor(Bits a, Bits b) { return a && b ? Bits(*a ^ *b) : std::nullopt; }
Bits bitsEqv(Bits a, Bits b) { return a && b ? Bits(~(*a ^ *b)) : std::nullopt; }
Bits bitsImp(Bits a, Bits b) { return bitsOr(a ? Bits(~*a) : std::nullopt, b); }

// a op b op c ... taken from the left.
template <Bits (*Op)(Bits, Bits)>
void bitwise(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    guarded(context, [&] {
        Bits result = bitwiseOperand(argv[0]);
        for (int i = 1; i < argc; ++i)
            result = Op(result, bitwiseOperand(argv[i]));
        if (result)
            sqlite3_result_int64(context, *result);
        else
            sqlite3_result_null(context);
    });
}

void bitwiseNot(sqlite3_context* context, int, sqlite3_value** argv)
{
    guarded(context, [&] {
        if (const Bits operand = bitwiseOperand(argv[0]))
            sqlite3_result_int64(context, ~*operand);
        else
            sqlite3_result_null(context);
    });
}

// Text where Jet wants a number: numeric text counts as its number, Null stays Null, any other
// text is Jet's error (the error of arithmetic, or the one of comparisons).
void textAsNumber(sqlite3_context* context, sqlite3_value* value, const char* error)
{
    guarded(context, [&] {
        switch (sqlite3_value_type(value)) {
        case SQLITE_NULL:
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            sqlite3_result_value(context, value);
            return;
        default:
            break;
        }
        const auto number = numberOf(value);
        if (!number)
            throw JetError(error);
        sqlite3_result_double(context, *number);
    });
}

void arithmeticOperand(sqlite3_context* context, int, sqlite3_value** argv)
{
    textAsNumber(context, argv[0], jet_error::TypeMismatch);
}

void comparand(sqlite3_context* context, int, sqlite3_value** argv)
{
    textAsNumber(context, argv[0], jet_error::CriteriaMismatch);
}

int textOrder(void*, int aSize, const void* a, int bSize, const void* b)
{
    return compareTextUtf8(static_cast<const char*>(a), aSize, static_cast<const char*>(b), bSize);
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
    add(db, "jet_divide", 2, divide);
    add(db, "jet_like", 2, like);
    add(db, "jet_money", 1, money);
    add(db, "jet_and", -1, bitwise<bitsAnd>);
    add(db, "jet_or", -1, bitwise<bitsOr>);
    add(db, "jet_xor", -1, bitwise<bitsXor>);
    add(db, "jet_eqv", -1, bitwise<bitsEqv>);
    add(db, "jet_imp", -1, bitwise<bitsImp>);
    add(db, "jet_not", 1, bitwiseNot);
    add(db, "jet_number", 1, arithmeticOperand);
    add(db, "jet_comparand", 1, comparand);
    registerJetAggregates(db);
    sqlite3_create_collation_v2(db, TextOrderCollation, SQLITE_UTF8, nullptr, textOrder, nullptr);
}

} // namespace kv::db
