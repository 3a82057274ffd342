#include "JetFunctionCall.h"
#include "JetFunctionDecimal.h"

#include <QRandomGenerator>

#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace kv::db {

namespace {

bool isValBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(QChar c) { return isAsciiDigit(c) || (c.toLower() >= u'a' && c.toLower() <= u'f'); }
bool isOctalDigit(QChar c) { return c >= u'0' && c <= u'7'; }

qsizetype digitsAt(QStringView text, qsizetype i, bool (*isDigit)(QChar))
{
    const qsizetype start = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i - start;
}

// The start of text that Val reads: "&H" or "&O" digits, or sign, digits, point, digits and an
// exponent that has digits. Empty when no digit leads the way.
QStringView valNumberPrefix(QStringView text)
{
    if (text.size() > 2 && text[0] == u'&') {
        const QChar marker = text[1].toUpper();
        const auto isDigit = marker == u'H' ? isHexDigit : marker == u'O' ? isOctalDigit : nullptr;
        const qsizetype digits = isDigit ? digitsAt(text, 2, isDigit) : 0;
        return digits > 0 ? text.first(2 + digits) : QStringView();
    }
    qsizetype i = (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+')) ? 1 : 0;
    qsizetype digits = digitsAt(text, i, isAsciiDigit);
    i += digits;
    if (i < text.size() && text[i] == u'.') {
        const qsizetype decimals = digitsAt(text, i + 1, isAsciiDigit);
        digits += decimals;
        i += 1 + decimals;
    }
    if (digits == 0)
        return QStringView();
    if (i < text.size() && (text[i].toUpper() == u'E' || text[i].toUpper() == u'D')) {
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == u'-' || text[j] == u'+'))
            ++j;
        const qsizetype exponentDigits = digitsAt(text, j, isAsciiDigit);
        if (exponentDigits > 0)
            i = j + exponentDigits;
    }
    return text.first(i);
}

void val(JetCall& call)
{
    QString compact = call.text(0);
    compact.removeIf(isValBlank);
    const QStringView prefix = valNumberPrefix(compact);
    if (prefix.isEmpty()) {
        call.setDouble(0);
        return;
    }
    const auto value = numberFromText(prefix);
    if (!value)
        throw JetError(jet_error::Overflow);
    call.setDouble(*value);
}

qint64 roundedToEvenWithin(double value, qint64 min, qint64 max)
{
    const double rounded = std::nearbyint(value);
    if (!(rounded >= double(min) && rounded <= double(max)))
        throw JetError(jet_error::Overflow);
    return qint64(rounded);
}

void cint(JetCall& call)
{
    call.setInteger(roundedToEvenWithin(call.number(0), std::numeric_limits<qint16>::min(),
                                        std::numeric_limits<qint16>::max()));
}

void clng(JetCall& call)
{
    call.setInteger(roundedToEvenWithin(call.number(0), std::numeric_limits<qint32>::min(),
                                        std::numeric_limits<qint32>::max()));
}

void ccur(JetCall& call)
{
    // Jet's Currency holds a 64-bit count of 1/10 000.
    constexpr double CurrencyLimit = 922337203685477.5807;
    const double value = roundedDecimal(call.number(0), 4, RoundingMode::HalfToEven);
    if (!(std::fabs(value) <= CurrencyLimit))
        throw JetError(jet_error::Overflow);
    call.setDouble(value);
}

// Int, Fix, Abs and Round keep a whole-number argument whole, as Jet keeps its type.
void setNumberKeepingType(JetCall& call, qint64 (*onInteger)(qint64), double (*onDouble)(double))
{
    if (call.isNull(0))
        call.setNull();
    else if (const auto integer = call.exactInteger(0))
        call.setInteger(onInteger(*integer));
    else
        call.setDouble(onDouble(call.number(0)));
}

qint64 sameInteger(qint64 value) { return value; }
double floorOf(double value) { return std::floor(value); }
double truncatedOf(double value) { return std::trunc(value); }
double absoluteOf(double value) { return std::fabs(value); }

qint64 absoluteInteger(qint64 value)
{
    if (value == std::numeric_limits<qint64>::min())
        throw JetError(jet_error::Overflow);
    return value < 0 ? -value : value;
}

void round(JetCall& call)
{
    const int decimals = call.size() > 1 ? call.whole(1) : 0;
    if (decimals < 0)
        throw JetError(jet_error::InvalidCall);
    if (call.isNull(0))
        call.setNull();
    else if (const auto integer = call.exactInteger(0))
        call.setInteger(*integer);
    else
        call.setDouble(roundedDecimal(call.number(0), decimals, RoundingMode::HalfToEven));
}

void sgn(JetCall& call)
{
    if (call.isNull(0)) {
        call.setNull();
        return;
    }
    const double value = call.number(0);
    call.setInteger((value > 0) - (value < 0));
}

void iif(JetCall& call)
{
    const bool condition = !call.isNull(0) && call.boolean(0);
    call.setArgument(condition ? 1 : 2);
}

void nz(JetCall& call)
{
    if (!call.isNull(0))
        call.setArgument(0);
    else if (call.size() > 1)
        call.setArgument(1);
    else
        call.setText(QString());
}

// Switch(condition, value, ...): the value after the first true condition, Null when none is.
void switchOf(JetCall& call)
{
    if (call.size() % 2 != 0)
        throw JetError(jet_error::InvalidCall);
    for (int i = 0; i < call.size(); i += 2) {
        if (!call.isNull(i) && call.boolean(i)) {
            call.setArgument(i + 1);
            return;
        }
    }
    call.setNull();
}

// Choose(index, first, second, ...): the index rounded to a whole number; Null for one outside
// the choices.
void choose(JetCall& call)
{
    const int index = call.whole(0);
    if (index >= 1 && index < call.size())
        call.setArgument(index);
    else
        call.setNull();
}

// Runs a function of a double that Jet refuses for some arguments, NULL giving NULL.
void setMath(JetCall& call, double (*function)(double), bool (*allowed)(double))
{
    if (call.isNull(0)) {
        call.setNull();
        return;
    }
    const double value = call.number(0);
    if (!allowed(value))
        throw JetError(jet_error::InvalidCall);
    call.setDouble(function(value));
}

bool anyNumber(double) { return true; }
bool notNegative(double value) { return value >= 0; }
bool positive(double value) { return value > 0; }
double squareRoot(double value) { return std::sqrt(value); }
double arcTangent(double value) { return std::atan(value); }
double exponential(double value) { return std::exp(value); }
double logarithm(double value) { return std::log(value); }

// Hex and Oct write a negative Integer as its 16-bit and a negative Long as its 32-bit pattern,
// as Jet does: Hex(-1) is "FFFF".
void radixText(JetCall& call, int radix)
{
    if (call.isNull(0)) {
        call.setNull();
        return;
    }
    const qint64 value = roundedToEvenWithin(call.number(0), std::numeric_limits<qint32>::min(),
                                             std::numeric_limits<qint32>::max());
    quint64 pattern = quint64(value);
    if (value < 0)
        pattern = value >= std::numeric_limits<qint16>::min() ? quint16(value) : quint32(value);
    call.setText(QString::number(pattern, radix).toUpper());
}

// Rnd() and Rnd(positive): the next number of the sequence; Rnd(0) the last one again; Rnd of a
// negative number the same number for the same argument. Each connection's thread has its own.
void rnd(JetCall& call)
{
    thread_local QRandomGenerator generator(QRandomGenerator::securelySeeded());
    thread_local double last = generator.generateDouble();
    const double argument = call.size() > 0 ? call.number(0) : 1;
    if (argument < 0)
        last = QRandomGenerator(quint32(std::hash<double>{}(argument))).generateDouble();
    else if (argument > 0)
        last = generator.generateDouble();
    call.setDouble(last);
}

using enum JetValueType;

const std::array numberFunctions = {
    JetFunction{"IIf", 3, 3, true, iif},
    JetFunction{"Nz", 1, 2, true, nz},
    JetFunction{"Switch", 2, -1, true, switchOf},
    JetFunction{"Choose", 2, -1, true, choose},
    JetFunction{"IsNull", 1, 1, true, [](JetCall& c) { c.setBoolean(c.isNull(0)); }, Boolean},
    JetFunction{"Val", 1, 1, true, val, Real, TextArgument0},
    JetFunction{"CInt", 1, 1, true, cint, Integer},
    JetFunction{"CLng", 1, 1, true, clng, Integer},
    JetFunction{"CDbl", 1, 1, true, [](JetCall& c) { c.setDouble(c.number(0)); }, Real},
    JetFunction{"CCur", 1, 1, true, ccur, Currency},
    JetFunction{"CBool", 1, 1, true, [](JetCall& c) { c.setBoolean(c.boolean(0)); }, Boolean},
    JetFunction{"Int", 1, 1, true,
                [](JetCall& c) { setNumberKeepingType(c, sameInteger, floorOf); }, OfFirstArgument},
    JetFunction{"Fix", 1, 1, true,
                [](JetCall& c) { setNumberKeepingType(c, sameInteger, truncatedOf); }, OfFirstArgument},
    JetFunction{"Abs", 1, 1, true,
                [](JetCall& c) { setNumberKeepingType(c, absoluteInteger, absoluteOf); }, OfFirstArgument},
    JetFunction{"Round", 1, 2, true, round, OfFirstArgument},
    JetFunction{"Sgn", 1, 1, true, sgn, Integer},
    JetFunction{"Sqr", 1, 1, true, [](JetCall& c) { setMath(c, squareRoot, notNegative); }, Real},
    JetFunction{"Atn", 1, 1, true, [](JetCall& c) { setMath(c, arcTangent, anyNumber); }, Real},
    JetFunction{"Exp", 1, 1, true, [](JetCall& c) { setMath(c, exponential, anyNumber); }, Real},
    JetFunction{"Log", 1, 1, true, [](JetCall& c) { setMath(c, logarithm, positive); }, Real},
    JetFunction{"Rnd", 0, 1, false, rnd, Real},
    JetFunction{"Hex", 1, 1, true, [](JetCall& c) { radixText(c, 16); }, Text},
    JetFunction{"Oct", 1, 1, true, [](JetCall& c) { radixText(c, 8); }, Text},
};

} // namespace

std::span<const JetFunction> jetNumberFunctions() { return numberFunctions; }

} // namespace kv::db
