/*
 * Reads a libpq result by field name and converts each value's text by its column's type oid into
 * Qt and program types. The handle sits in a shared_ptr whose deleter is PQclear, so copies of a
 * Result read the same rows and the handle is freed with the last of them. Names are indexed
 * lower-cased, once, on the first lookup by name. The typed getters find the column by name, give
 * an empty value for NULL, and throw PgError when the text does not read as the type asked for.
 */
#include "pg/Result.h"

#include "pg/PgError.h"
#include "pg/TypeOids.h"

#include <libpq-fe.h>

#include <charconv>

namespace kv::pg {

namespace {

// Thrown by the typed getters with an empty SQLSTATE, naming the column and the text it holds.
[[noreturn]] void notOfType(const Result& result, int column, const char* wanted, const QString& text)
{
    throw PgError(QString(), QStringLiteral("field %1 holds \"%2\", which is no %3")
                                 .arg(result.columnName(column), text, QLatin1String(wanted)));
}

// Accepts only text that is a decimal integer from end to end within qint64's range; empty text,
// trailing characters or overflow give nullopt.
std::optional<qint64> parseInteger(QByteArrayView text)
{
    qint64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "+08" and "+05:30" as Qt's ISO reading wants them.
QString isoOffset(QString text)
{
    // An offset's sign lies past the date, so a position after 10 rules out the date's dashes; a
    // text whose last sign is at 19 with 3 characters from there, as in +08, gets :00 appended,
    // while +05:30 is left as it is.
    const qsizetype sign = std::max(text.lastIndexOf(u'+'), text.lastIndexOf(u'-'));
    if (sign > 10 && text.size() - sign == 3)
        text += QStringLiteral(":00");
    return text;
}

QDateTime timestampOf(const QString& text, Oid type)
{
    if (type == oid::TimestampTz) {
        QString iso = isoOffset(text);
        // PostgreSQL puts a space between date and time; ISO reading needs the T there.
        iso[10] = u'T';
        // The time is read with its offset and then shown in the local zone.
        return QDateTime::fromString(iso, Qt::ISODateWithMs).toLocalTime();
    }
    // Without a zone the first 10 characters are the date and everything after the separator the
    // time; a bare date becomes midnight, and either part failing to parse gives an invalid
    // QDateTime.
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    const QTime time = text.size() > 10 ? QTime::fromString(text.mid(11), Qt::ISODateWithMs) : QTime(0, 0);
    return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
}

QByteArray bytesOf(const char* text)
{
    size_t length = 0;
    // libpq decodes its text form of bytea into a buffer it allocates; the bytes are copied into
    // Qt's own array before that buffer is freed with PQfreemem.
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
    QByteArray copy(reinterpret_cast<const char*>(bytes), qsizetype(length));
    PQfreemem(bytes);
    return copy;
}

} // namespace

// PQclear runs when the last Result sharing this handle is gone.
Result::Result(pg_result* result) : m_result(result, &PQclear) {}

// A default Result has no handle and so reports no rows and no columns.
int Result::rowCount() const { return m_result ? PQntuples(m_result.get()) : 0; }
int Result::columnCount() const { return m_result ? PQnfields(m_result.get()) : 0; }

QString Result::columnName(int column) const
{
    return QString::fromUtf8(PQfname(m_result.get(), column));
}

void Result::indexColumns() const
{
    // The index is built once; a result without columns leaves it empty.
    if (!m_columns.isEmpty() || columnCount() == 0)
        return;
    // Walking from the last column down lets the first column of a repeated name win, since each
    // insert overwrites the one before.
    for (int column = columnCount() - 1; column >= 0; --column)
        m_columns.insert(columnName(column).toLower(), column);
}

int Result::columnIndex(QStringView name) const
{
    indexColumns();
    return m_columns.value(name.toString().toLower(), -1);
}

int Result::column(QStringView name) const
{
    const int index = columnIndex(name);
    if (index < 0)
        throw PgError(QString(), QStringLiteral("the result has no field %1").arg(name));
    return index;
}

qint64 Result::affectedRows() const
{
    if (!m_result)
        return 0;
    // libpq gives the count as text, empty for statements that report none; empty text reads as 0.
    return QByteArrayView(PQcmdTuples(m_result.get())).toLongLong();
}

const char* Result::raw(int row, int column) const
{
    return PQgetvalue(m_result.get(), row, column);
}

bool Result::isNull(int row, int column) const
{
    return PQgetisnull(m_result.get(), row, column) != 0;
}

QString Result::text(int row, int column) const
{
    // NULL gives a default QString, so callers can tell it from a value that is empty text.
    return isNull(row, column) ? QString() : QString::fromUtf8(raw(row, column));
}

QVariant Result::value(int row, int column) const
{
    if (isNull(row, column))
        return {};
    const char* text = raw(row, column);
    const Oid type = PQftype(m_result.get(), column);
    switch (type) {
    case oid::Int2:
    case oid::Int4:
    case oid::Int8:
    case oid::ObjectId:
        // The integer types read as qint64; text that does not parse gives 0 here, unlike
        // integer(), which throws.
        return QVariant::fromValue(parseInteger(text).value_or(0));
    case oid::Float4:
    case oid::Float8:
        return QByteArrayView(text).toDouble();
    case oid::Numeric:
        // A numeric that Money::parse refuses still comes back, as a double.
        if (const std::optional<Money> amount = Money::parse(QString::fromLatin1(text)))
            return QVariant::fromValue(*amount);
        return QByteArrayView(text).toDouble();
    case oid::Bool:
        // PostgreSQL's text form of a boolean is t or f.
        return *text == 't';
    case oid::Timestamp:
    case oid::TimestampTz:
        return timestampOf(QString::fromLatin1(text), type);
    case oid::Date:
        return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
    case oid::Time:
        return QTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    case oid::Bytea:
        return bytesOf(text);
    default:
        return QString::fromUtf8(text);
    }
}

qint64 Result::integer(int row, QStringView name) const
{
    // Parses the raw text whatever the column's type, so any column whose text is a whole number
    // reads, unlike value(), which goes by the type.
    const int index = column(name);
    if (isNull(row, index))
        return 0;
    const std::optional<qint64> value = parseInteger(raw(row, index));
    if (!value)
        notOfType(*this, index, "whole number", text(row, index));
    return *value;
}

double Result::number(int row, QStringView name) const
{
    const int index = column(name);
    if (isNull(row, index))
        return 0;
    bool ok = false;
    // Any column whose text reads as a double passes, again without looking at its type.
    const double value = QByteArrayView(raw(row, index)).toDouble(&ok);
    if (!ok)
        notOfType(*this, index, "number", text(row, index));
    return value;
}

Money Result::money(int row, QStringView name) const
{
    const int index = column(name);
    if (isNull(row, index))
        return {};
    // The text as written is parsed, so a numeric column and a text column holding an amount both
    // read.
    const std::optional<Money> amount = Money::parse(text(row, index));
    if (!amount)
        notOfType(*this, index, "amount", text(row, index));
    return *amount;
}

QDateTime Result::dateTime(int row, QStringView name) const
{
    const int index = column(name);
    // Goes through value(), so only date and timestamp columns can pass: a date becomes midnight,
    // and a timestamp that did not parse, or any other type, throws.
    const QVariant held = value(row, index);
    if (!held.isValid())
        return {};
    if (held.typeId() == QMetaType::QDate)
        return QDateTime(held.toDate(), QTime(0, 0));
    if (held.typeId() != QMetaType::QDateTime || !held.toDateTime().isValid())
        notOfType(*this, index, "date-time", text(row, index));
    return held.toDateTime();
}

bool Result::boolean(int row, QStringView name) const
{
    const int index = column(name);
    const QVariant held = value(row, index);
    if (!held.isValid())
        return false;
    // value() gives bool for boolean columns and qint64 for integer columns; the latter count as
    // true when non-zero, and any other type throws.
    if (held.typeId() == QMetaType::Bool)
        return held.toBool();
    if (held.typeId() != QMetaType::LongLong)
        notOfType(*this, index, "yes/no", text(row, index));
    return held.toLongLong() != 0;
}

} // namespace kv::pg
