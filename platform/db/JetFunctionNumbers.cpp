#include "JetFunctionCall.h"
#include "JetFunctionDecimal.h"

#include <array>
#include <cmath>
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

const std::array numberFunctions = {
    JetFunction{"IIf", 3, 3, true, iif},
    JetFunction{"Nz", 1, 2, true, nz},
    JetFunction{"IsNull", 1, 1, true, [](JetCall& c) { c.setBoolean(c.isNull(0)); }},
    JetFunction{"Val", 1, 1, true, val},
    JetFunction{"CInt", 1, 1, true, cint},
    JetFunction{"CLng", 1, 1, true, clng},
    JetFunction{"CDbl", 1, 1, true, [](JetCall& c) { c.setDouble(c.number(0)); }},
    JetFunction{"CCur", 1, 1, true, ccur},
    JetFunction{"CBool", 1, 1, true, [](JetCall& c) { c.setBoolean(c.boolean(0)); }},
    JetFunction{"Int", 1, 1, true,
                [](JetCall& c) { setNumberKeepingType(c, sameInteger, floorOf); }},
    JetFunction{"Fix", 1, 1, true,
                [](JetCall& c) { setNumberKeepingType(c, sameInteger, truncatedOf); }},
    JetFunction{"Abs", 1, 1, true,
                [](JetCall& c) { setNumberKeepingType(c, absoluteInteger, absoluteOf); }},
    JetFunction{"Round", 1, 2, true, round},
    JetFunction{"Sgn", 1, 1, true, sgn},
};

} // namespace

std::span<const JetFunction> jetNumberFunctions() { return numberFunctions; }

} // namespace kv::db
