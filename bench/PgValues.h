/*
 * packetOf drives the conversion: it asks fieldTypeOfOid for each column's type, then fills the
 * columns one at a time, top to bottom, turning each cell's text into that type. Money cells go
 * through unitsOfNumeric and date-times through daysOfTimestamp. Null cells stay null in every
 * type.
 */
#pragma once
// What a libpq client does to hold a result as the values a KV client receives: PostgreSQL's
// text form of every value parsed into the same typed columns (remote::DataPacket), so that the
// two clients are compared building the same thing.
#include "remote/Protocol.h"
#include "text/Money.h"

#include <QDate>

#include <libpq-fe.h>

#include <charconv>
#include <cstring>

namespace kv::bench {

inline remote::FieldType fieldTypeOfOid(Oid type)
{
    // Any other type, such as varchar, falls back to Text and is kept as its raw bytes.
    switch (type) {
    case 20: case 21: case 23: return remote::FieldType::Integer;   // int8, int2, int4
    case 700: case 701: return remote::FieldType::Double;          // float4, float8
    case 1700: return remote::FieldType::Money;                    // numeric
    case 16: return remote::FieldType::Boolean;
    case 1114: return remote::FieldType::DateTime;                 // timestamp
    default: return remote::FieldType::Text;
    }
}

// numeric(19,4) text: an optional sign, digits, and up to four decimals.
inline qint64 unitsOfNumeric(const char* text, int length)
{
    const char* end = text + length;
    const bool negative = text < end && *text == '-';
    if (negative)
        ++text;
    qint64 units = 0;
    // decimals stays -1 until a point is seen, then counts the digits after it.
    int decimals = -1;
    for (; text < end; ++text) {
        if (*text == '.') {
            decimals = 0;
            continue;
        }
        units = units * 10 + (*text - '0');
        if (decimals >= 0)
            ++decimals;
    }
    // Scales the digits read up to Money::Decimals places. If that is 4, "-12.5" gives 125 with
    // one decimal, three more tens give 125000, and the sign makes it -125000. "7" has no point
    // and gets all four tens, giving 70000.
    for (int i = std::max(decimals, 0); i < Money::Decimals; ++i)
        units *= 10;
    return negative ? -units : units;
}

// timestamp text "YYYY-MM-DD HH:MM:SS" as a Jet day number.
inline double daysOfTimestamp(const char* text)
{
    // Reads a fixed-width decimal field at a fixed offset, so the text must follow the layout
    // exactly. Anything after the seconds, such as fractions, is not read.
    const auto number = [text](int at, int digits) {
        int value = 0;
        for (int i = 0; i < digits; ++i)
            value = value * 10 + (text[at + i] - '0');
        return value;
    };
    // Day 0 is 1899-12-30, so "1899-12-31 12:00:00" gives 1 + 43200/86400 = 1.5.
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    const qint64 day = QDate(number(0, 4), number(5, 2), number(8, 2)).toJulianDay() - epoch;
    const int seconds = number(11, 2) * 3600 + number(14, 2) * 60 + number(17, 2);
    return double(day) + double(seconds) / 86400.0;
}

inline remote::DataPacket packetOf(PGresult* result)
{
    const int rows = PQntuples(result);
    const int fields = PQnfields(result);
    QList<remote::FieldDef> defs;
    std::vector<remote::Column> columns;
    for (int field = 0; field < fields; ++field) {
        remote::FieldDef def;
        def.name = QString::fromUtf8(PQfname(result, field));
        def.type = fieldTypeOfOid(PQftype(result, field));
        defs.append(def);
        // One column per field, reserved for every row up front, since each column is filled in
        // one pass below.
        columns.emplace_back(def.type);
        columns.back().reserve(rows);
    }
    for (int field = 0; field < fields; ++field) {
        remote::Column& column = columns[size_t(field)];
        for (int row = 0; row < rows; ++row) {
            if (PQgetisnull(result, row, field)) {
                column.appendNull();
                continue;
            }
            const char* text = PQgetvalue(result, row, field);
            const int length = PQgetlength(result, row, field);
            switch (column.type()) {
            case remote::FieldType::Integer: {
                qint64 value = 0;
                // If from_chars cannot parse the text, it leaves value unchanged, so the cell
                // becomes 0.
                std::from_chars(text, text + length, value);
                column.appendInteger(value);
                break;
            }
            case remote::FieldType::Double: {
                double value = 0;
                std::from_chars(text, text + length, value);
                column.appendDouble(value);
                break;
            }
            case remote::FieldType::Money:
                column.appendInteger(unitsOfNumeric(text, length));
                break;
            case remote::FieldType::Boolean:
                // PostgreSQL's text form of a boolean is 't' or 'f'.
                column.appendInteger(*text == 't' ? 1 : 0);
                break;
            case remote::FieldType::DateTime:
                column.appendDouble(daysOfTimestamp(text));
                break;
            default:
                column.appendBytes(QByteArrayView(text, length));
                break;
            }
        }
    }
    return remote::DataPacket::fromColumns(std::move(defs), std::move(columns));
}

} // namespace kv::bench
