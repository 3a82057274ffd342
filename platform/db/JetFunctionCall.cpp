#include "JetFunctionCall.h"

#include "text/JetDate.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace kv::db {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

int digitValue(QChar c, int radix)
{
    const char16_t u = c.toLower().unicode();
    int value = radix;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'z')
        value = u - u'a' + 10;
    return value < radix ? value : -1;
}

// "&H" and "&O" numbers are Integer or Long bit patterns, so &HFFFF is -1 as in Jet.
std::optional<double> radixNumber(QStringView digits, int radix)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        const int digit = digitValue(c, radix);
        if (digit < 0)
            return std::nullopt;
        value = value * quint64(radix) + quint64(digit);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    if (value <= 0xFFFFu)
        return double(qint16(quint16(value)));
    return double(qint32(quint32(value)));
}

std::optional<int> radixOf(QStringView text)
{
    if (text.size() < 2 || text[0] != u'&')
        return std::nullopt;
    const QChar marker = text[1].toUpper();
    if (marker == u'H')
        return 16;
    if (marker == u'O')
        return 8;
    return std::nullopt;
}

// Copies "digits[,digits...][.digits][(E|D)[sign]digits]" into ASCII for from_chars, dropping the
// thousands separators; returns false for anything else.
bool decimalToAscii(QStringView text, std::string& out)
{
    qsizetype i = 0;
    bool anyDigit = false;
    const auto copyDigits = [&] {
        bool copied = false;
        for (; i < text.size() && isAsciiDigit(text[i]); ++i, copied = true)
            out += char(text[i].unicode());
        return copied;
    };
    while (true) {
        anyDigit = copyDigits() || anyDigit;
        const bool separator = i + 1 < text.size() && text[i] == u',' && isAsciiDigit(text[i + 1]);
        if (!anyDigit || !separator)
            break;
        ++i;
    }
    if (i < text.size() && text[i] == u'.') {
        out += '.';
        ++i;
        anyDigit = copyDigits() || anyDigit;
    }
    if (!anyDigit)
        return false;
    if (i < text.size() && (text[i].toUpper() == u'E' || text[i].toUpper() == u'D')) {
        out += 'e';
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            out += char(text[i++].unicode());
        if (!copyDigits())
            return false;
    }
    return i == text.size();
}

} // namespace

std::optional<double> numberFromText(QStringView text)
{
    text = text.trimmed();
    if (const auto radix = radixOf(text))
        return radixNumber(text.mid(2), *radix);
    std::string ascii;
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+')) {
        if (text[0] == u'-')
            ascii += '-';
        text = text.mid(1);
    }
    if (!decimalToAscii(text, ascii))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size())
        return std::nullopt;
    return value;
}

std::optional<double> daysFromText(QStringView text)
{
    const auto dateTime = parseJetDateTime(text);
    if (!dateTime)
        return std::nullopt;
    return toJetDays(*dateTime);
}

QString textOfNumber(double value)
{
    if (!std::isfinite(value))
        throw JetError(jet_error::Overflow);
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    char text[64];
    const auto [end, error] = std::to_chars(std::begin(text), std::end(text), value,
                                            std::chars_format::general, 15);
    if (error != std::errc())
        throw JetError(jet_error::Overflow);
    return QString::fromLatin1(text, end - text).toUpper();
}

QDateTime dateTimeOfDays(double days)
{
    const QDateTime local = fromJetDays(days);
    if (!local.isValid())
        return QDateTime();
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

JetCall::JetCall(sqlite3_context* context, int argc, sqlite3_value** argv)
    : m_context(context), m_argc(argc), m_argv(argv)
{
}

sqlite3_value* JetCall::argument(int index) const
{
    if (index < 0 || index >= m_argc)
        throw std::out_of_range("Jet function argument out of range");
    return m_argv[index];
}

bool JetCall::isNull(int index) const
{
    return sqlite3_value_type(argument(index)) == SQLITE_NULL;
}

bool JetCall::isText(int index) const
{
    return sqlite3_value_type(argument(index)) == SQLITE_TEXT;
}

std::optional<qint64> JetCall::exactInteger(int index) const
{
    sqlite3_value* value = argument(index);
    if (sqlite3_value_type(value) != SQLITE_INTEGER)
        return std::nullopt;
    return sqlite3_value_int64(value);
}

double JetCall::number(int index) const
{
    sqlite3_value* value = argument(index);
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return double(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    case SQLITE_NULL:
        throw JetError(jet_error::InvalidNull);
    case SQLITE_TEXT:
        if (const auto parsed = numberFromText(text(index)))
            return *parsed;
        break;
    }
    throw JetError(jet_error::TypeMismatch);
}

int JetCall::whole(int index) const
{
    // The default floating-point rounding is to nearest, ties to even.
    const double rounded = std::nearbyint(number(index));
    if (!(rounded >= std::numeric_limits<qint32>::min()
          && rounded <= std::numeric_limits<qint32>::max()))
        throw JetError(jet_error::Overflow);
    return int(rounded);
}

QString JetCall::text(int index) const
{
    sqlite3_value* value = argument(index);
    switch (sqlite3_value_type(value)) {
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                                 sqlite3_value_bytes(value));
    case SQLITE_INTEGER:
        return QString::number(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return textOfNumber(sqlite3_value_double(value));
    case SQLITE_NULL:
        throw JetError(jet_error::InvalidNull);
    }
    throw JetError(jet_error::TypeMismatch);
}

bool JetCall::boolean(int index) const
{
    if (isText(index)) {
        const QString word = text(index).trimmed();
        if (word.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        if (word.compare(u"false", Qt::CaseInsensitive) == 0)
            return false;
    }
    return number(index) != 0;
}

double JetCall::days(int index) const
{
    if (isText(index)) {
        if (const auto parsed = daysFromText(text(index)))
            return *parsed;
        throw JetError(jet_error::TypeMismatch);
    }
    const double value = number(index);
    if (!dateTimeOfDays(value).isValid())
        throw JetError(jet_error::Overflow);
    return value;
}

QDateTime JetCall::dateTime(int index) const { return dateTimeOfDays(days(index)); }

qint64 JetCall::lengthLimit() const
{
    return sqlite3_limit(sqlite3_context_db_handle(m_context), SQLITE_LIMIT_LENGTH, -1);
}

void JetCall::setNull() { sqlite3_result_null(m_context); }

void JetCall::setInteger(qint64 value) { sqlite3_result_int64(m_context, value); }

void JetCall::setDouble(double value)
{
    if (!std::isfinite(value))
        throw JetError(jet_error::Overflow);
    sqlite3_result_double(m_context, value);
}

void JetCall::setText(const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    sqlite3_result_text64(m_context, utf8.constData(), sqlite3_uint64(utf8.size()),
                          SQLITE_TRANSIENT, SQLITE_UTF8);
}

void JetCall::setBoolean(bool value) { setInteger(value ? -1 : 0); }

void JetCall::setDays(const QDateTime& dateTime)
{
    const double days = toJetDays(dateTime);
    if (!dateTimeOfDays(days).isValid())
        throw JetError(jet_error::InvalidCall);
    setDouble(days);
}

void JetCall::setArgument(int index) { sqlite3_result_value(m_context, argument(index)); }

} // namespace kv::db
