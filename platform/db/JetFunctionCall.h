#pragma once
// The frame the Jet functions run in: Jet's coercions of SQLite values, Jet's run-time errors,
// and the tables each group of functions registers from.
#include "db/JetValueType.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>
#include <stdexcept>

struct sqlite3_context;
struct sqlite3_value;

namespace kv::db {

// A run-time error Jet raises inside an expression; the statement fails with its text.
class JetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace jet_error {
inline constexpr const char* TypeMismatch = "Type mismatch";
inline constexpr const char* InvalidCall = "Invalid procedure call";
inline constexpr const char* InvalidNull = "Invalid use of Null";
inline constexpr const char* Overflow = "Overflow";
inline constexpr const char* DivisionByZero = "Division by zero";
inline constexpr const char* CriteriaMismatch = "Data type mismatch in criteria expression.";
} // namespace jet_error

// One call of a Jet function: its arguments with Jet's coercions, and its result.
// Typed parameters of Jet's functions reject NULL ("Invalid use of Null"); a function whose
// parameter takes any value checks isNull first and gives NULL itself.
class JetCall {
public:
    JetCall(sqlite3_context* context, int argc, sqlite3_value** argv);

    int size() const { return m_argc; }
    bool isNull(int index) const;
    bool isText(int index) const;
    // The argument when SQLite holds it as an integer, so that whole numbers beyond 2^53 stay
    // exact.
    std::optional<qint64> exactInteger(int index) const;

    double number(int index) const;
    // A Long parameter: rounded half to even, as Jet converts a fraction to a whole number.
    int whole(int index) const;
    QString text(int index) const;
    bool boolean(int index) const;
    // A day number; numbers are taken as they are, texts are read as dates.
    double days(int index) const;
    // The same value as a date and time of day with no time zone (held as Qt::UTC), so that
    // arithmetic on it never meets a daylight-saving gap.
    QDateTime dateTime(int index) const;
    // The longest text, in bytes, the connection accepts as a value.
    qint64 lengthLimit() const;

    void setNull();
    void setInteger(qint64 value);
    void setDouble(double value);
    void setText(const QString& value);
    // Jet's True is -1.
    void setBoolean(bool value);
    void setDays(const QDateTime& dateTime);
    void setArgument(int index);

private:
    sqlite3_value* argument(int index) const;

    sqlite3_context* m_context = nullptr;
    int m_argc = 0;
    sqlite3_value** m_argv = nullptr;
};

using JetFunctionBody = void (*)(JetCall& call);

// Bits of JetFunction::textArguments.
inline constexpr unsigned TextArgument0 = 1;
inline constexpr unsigned TextArgument1 = 2;
inline constexpr unsigned TextArgument2 = 4;

// One Jet function as a group lists it for registration and as the translator types its calls.
struct JetFunction {
    const char* name = nullptr;   // as Jet spells it
    int minArguments = 0;
    int maxArguments = 0;         // -1: any number from minArguments on
    bool deterministic = true;
    JetFunctionBody body = nullptr;
    JetValueType result = JetValueType::Unknown;
    // The arguments the function reads as text: a date given there is written as text first, by
    // the same rule as "&".
    unsigned textArguments = 0;
};

std::span<const JetFunction> jetNumberFunctions();
std::span<const JetFunction> jetTextFunctions();
std::span<const JetFunction> jetDateFunctions();
std::span<const JetFunction> jetFormatFunctions();

// Numeric text as Jet converts it: blanks around, a sign, digits with ',' between thousands,
// '.' as the decimal point, an exponent (E or D), or "&H" / "&O" for hexadecimal and octal.
std::optional<double> numberFromText(QStringView text);
// A date text as #...# literals take it, as a day number.
std::optional<double> daysFromText(QStringView text);
// A number as CStr writes it: whole numbers in full, others with 15 significant digits, an
// exponent (1E+15, 1E-05) for the very large and the very small.
QString textOfNumber(double value);
// A date and time with no time zone for a day number; invalid outside Jet's years 100 to 9999.
QDateTime dateTimeOfDays(double days);

// Names of months (1 to 12) and of days of the week (1 Sunday to 7 Saturday) as Jet writes them
// under the Chinese locale: 五月 or 5月, 星期三 or 周三.
QString monthName(int month, bool abbreviated);
QString dayName(int dayFromSunday, bool abbreviated);

} // namespace kv::db
