/*
 * Turns libpq's text results into the clients' column packets. fieldsOf derives each field's type,
 * width and flags from the result and, where the column comes from a table the catalog knows, from
 * that table's column. PgRowReader then walks the rows in order, parsing each cell from its text
 * form into the field's type, and hands them out in parts of about a requested byte size, each
 * part resuming where the previous one stopped. readPacket reads everything as one part and
 * valueOf reads a single cell the same way. Text that cannot be parsed throws PgError, while dates
 * the clients cannot hold become null.
 */
#include "headoffice/PgPacketReader.h"

#include "pg/PgError.h"
#include "pg/TypeOids.h"
#include "text/JetDate.h"
#include "text/Money.h"

#include <libpq-fe.h>

#include <charconv>
#include <limits>
#include <cmath>
#include <optional>

namespace kv::headoffice {

using remote::Column;
using remote::FieldDef;
using remote::FieldType;

namespace {

// The days from 1899-12-30 to 0001-01-01 and 9999-12-31: the years the wire carries.
constexpr int FirstYear = 100;
constexpr int LastYear = 9999;

// Reads count decimal digits starting at at; nullopt if the text is too short or any of them is
// not a digit. Example: 12:34:56 read at 3 with count 2 gives 34.
std::optional<int> digits(QByteArrayView text, qsizetype at, int count)
{
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS[.ffffff]" and "HH:MM:SS" as a Jet day number, whole seconds
// (fractions dropped, as locating a row compares to the second); nullopt for a date outside the
// wire's years, infinity and BC dates.
std::optional<double> daysOf(QByteArrayView text, unsigned type)
{
    // Day numbers count from this epoch day, so the epoch itself is 0 and the day after is 1; a
    // time of day adds its fraction of 86 400 seconds.
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    if (type == pg::oid::Time) {
        const auto h = digits(text, 0, 2), m = digits(text, 3, 2), s = digits(text, 6, 2);
        if (!h || !m || !s)
            return std::nullopt;
        // A time alone has no day: 06:00:00 gives 0.25.
        return double(*h * 3600 + *m * 60 + *s) / 86400.0;
    }
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    // The date must be exactly ten characters or be followed by a space; infinity fails the digit
    // checks, and a BC suffix fails the time digits read after the space.
    if (!year || !month || !day || text.size() < 10 || (text.size() > 10 && text[10] != ' ')
        || *year < FirstYear || *year > LastYear)
        return std::nullopt;
    // QDate rejects impossible days, such as month 13 or day 31 of a 30-day month.
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    if (text.size() == 10)
        return double(date.toJulianDay() - epoch);
    // Fractions after the seconds are never read, so 12:00:00.9 counts as 12:00:00, half a day
    // added to the date.
    const auto h = digits(text, 11, 2), m = digits(text, 14, 2), s = digits(text, 17, 2);
    if (!h || !m || !s)
        return std::nullopt;
    return double(date.toJulianDay() - epoch) + double(*h * 3600 + *m * 60 + *s) / 86400.0;
}

std::optional<qint64> integerOf(QByteArrayView text)
{
    // Whole-number text is read directly; other text that parses as a finite double, such as a
    // numeric 3.6, is rounded, giving 4.
    qint64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size())
        return value;
    double number = 0;
    const auto [doubleEnd, doubleError] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (doubleError == std::errc() && doubleEnd == text.data() + text.size() && std::isfinite(number))
        return qRound64(number);
    return std::nullopt;
}

// numeric text with at most four decimals, read without a QString in between; longer ones (an
// average, a product) are rounded by Money::parse.
std::optional<qint64> moneyUnitsOf(QByteArrayView text)
{
    // Fast path: digits and a single point are accumulated as units while they are read.
    const char* at = text.data();
    const char* end = at + text.size();
    const bool negative = at < end && *at == '-';
    if (negative)
        ++at;
    qint64 units = 0;
    int decimals = -1;
    bool any = false;
    for (; at < end; ++at) {
        if (*at == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        // Stops at any other character, a decimal past Money::Decimals, or a value near
        // overflowing; the text then goes to Money::parse instead.
        if (*at < '0' || *at > '9' || decimals >= Money::Decimals || units > (std::numeric_limits<qint64>::max() / 10 - 9))
            break;
        units = units * 10 + (*at - '0');
        any = true;
        if (decimals >= 0)
            ++decimals;
    }
    if (at == end && any) {
        // Missing places are filled with zeros: with four places, 12.5 is read as 125 with one
        // decimal and becomes 125000 units.
        for (int i = std::max(decimals, 0); i < Money::Decimals; ++i)
            units *= 10;
        return negative ? -units : units;
    }
    // Money::parse takes what the fast path could not, rounding extra places; text it rejects
    // gives nullopt.
    if (const std::optional<Money> amount = Money::parse(QString::fromLatin1(text)))
        return amount->units();
    return std::nullopt;
}

QByteArray bytesOfBytea(const char* text)
{
    size_t length = 0;
    // PQunescapeBytea decodes bytea's text form into memory libpq allocates, which is copied out
    // and then freed with PQfreemem.
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
    QByteArray copy(reinterpret_cast<const char*>(bytes), qsizetype(length));
    PQfreemem(bytes);
    return copy;
}

// Appends the value of one cell, parsed from libpq's text form into the column's type.
void appendCell(Column& column, const pg::Result& result, int row, int index, const QString& fieldName)
{
    PGresult* raw = result.handle();
    // SQL NULL becomes a null cell whatever the column's type.
    if (PQgetisnull(raw, row, index)) {
        column.appendNull();
        return;
    }
    const char* value = PQgetvalue(raw, row, index);
    const QByteArrayView text(value, PQgetlength(raw, row, index));
    // The result column's PostgreSQL type decides how the text is read within a field type, such
    // as a bool against a numeric yes/no.
    const unsigned type = PQftype(raw, index);
    switch (column.type()) {
    case FieldType::Integer:
        if (const auto number = integerOf(text))
            return column.appendInteger(*number);
        break;
    case FieldType::Boolean:
        if (type == pg::oid::Bool)
            return column.appendInteger(text == "t" ? 1 : 0);
        if (const auto number = integerOf(text))
            return column.appendInteger(*number != 0 ? 1 : 0);
        break;
    case FieldType::Money:
        if (const auto units = moneyUnitsOf(text))
            return column.appendInteger(*units);
        break;
    case FieldType::Double: {
        double number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size())
            return column.appendDouble(number);
        break;
    }
    case FieldType::DateTime: {
        // A zoned time is read as the local time it is here.
        const std::optional<double> days = type == pg::oid::TimestampTz
            ? std::optional<double>(toJetDays(result.value(row, index).toDateTime()))
            : daysOf(text, type);
        // Infinity and dates outside the wire's years are no date the clients can hold.
        if (days && !std::isnan(*days))
            return column.appendDouble(*days);
        return column.appendNull();
    }
    case FieldType::Blob:
        // bytea text is unescaped to its bytes; any other type behind a Blob field is kept as its
        // raw text.
        if (type == pg::oid::Bytea)
            return column.appendBytes(bytesOfBytea(value));
        return column.appendBytes(text);
    case FieldType::Text:
    case FieldType::Memo:
        return column.appendBytes(text);
    case FieldType::Dataset:
        break;
    }
    // Text that fails its type's parse ends the read, naming the value and the field.
    throw pg::PgError(QString(), QStringLiteral("the value \"%1\" of field %2 is no value of its type")
                                     .arg(QString::fromUtf8(text), fieldName));
}

} // namespace

QList<FieldDef> fieldsOf(const pg::Result& result, PgTableCatalog& catalog)
{
    PGresult* raw = result.handle();
    QList<FieldDef> fields;
    for (int index = 0; index < result.columnCount(); ++index) {
        FieldDef field;
        field.name = result.columnName(index);
        const unsigned type = PQftype(raw, index);
        field.type = fieldTypeOfPgType(type);
        field.flags = remote::Nullable | remote::ReadOnly;
        const int modifier = PQfmod(raw, index);
        // A text column's type modifier counts four extra bytes: varchar(20) reports 24, giving
        // width 20; a modifier of 4 or less, as -1 for an unsized column, leaves the width unset.
        if (field.type == FieldType::Text && modifier > 4)
            field.width = modifier - 4;
        // When the result column comes straight from a table column the catalog knows, that
        // column's type, width, nullability, identity and key replace what the result alone gives;
        // otherwise the field stays nullable and read-only.
        const PgTable* table = catalog.table(PQftable(raw, index));
        const PgColumn* column = table ? table->columnNumbered(PQftablecol(raw, index)) : nullptr;
        if (column) {
            // A name differing only in case takes the catalog's spelling; an alias keeps its own.
            if (field.name.compare(column->name, Qt::CaseInsensitive) == 0)
                field.name = column->name;
            field.type = column->type;
            field.width = column->width;
            field.baseTable = table->name;
            field.baseColumn = column->name;
            field.flags = column->notNull ? 0 : remote::Nullable;
            if (column->identity)
                field.flags |= remote::AutoIncrement | remote::ReadOnly;
            if (column->key)
                field.flags |= remote::KeyField;
        }
        fields.append(field);
    }
    return fields;
}

PgRowReader::PgRowReader(const pg::Result& result, QList<FieldDef> fields)
    : m_result(result), m_fields(std::move(fields)), m_rows(result.rowCount())
{
}

remote::DataPacket PgRowReader::readPart(qsizetype partBytes)
{
    // One column per field, in field order, filled row by row from m_next on.
    std::vector<Column> columns;
    for (const FieldDef& field : m_fields)
        columns.emplace_back(field.type);
    qsizetype bytes = 0;
    while (m_next < m_rows) {
        for (int field = 0; field < m_fields.size(); ++field)
            appendCell(columns[size_t(field)], m_result, m_next, field, m_fields[field].name);
        ++m_next;
        // Measured every 64 rows: adding up the columns is not free.
        if ((m_next & 63) == 0) {
            bytes = 0;
            for (const Column& column : columns)
                bytes += column.byteSize();
            if (bytes >= partBytes)
                break;
        }
    }
    // Once every row has been read, later calls return a part with no rows.
    return remote::DataPacket::fromColumns(m_fields, std::move(columns));
}

remote::DataPacket readPacket(const pg::Result& result, PgTableCatalog& catalog)
{
    PgRowReader reader(result, fieldsOf(result, catalog));
    // No size limit: every row goes into one packet.
    return reader.readPart(std::numeric_limits<qsizetype>::max());
}

QVariant valueOf(const pg::Result& result, int row, int column, FieldType type)
{
    // A one-cell column reuses the same parsing, so a single value reads exactly as it would
    // inside a packet.
    Column values(type);
    appendCell(values, result, row, column, result.columnName(column));
    return values.valueAt(0);
}

} // namespace kv::headoffice
