#include "appserver/PacketReader.h"

#include "text/JetDate.h"
#include "text/Money.h"

#include <QDateTime>

#include <sqlite3.h>

namespace kv::server {

using remote::FieldDef;
using remote::FieldType;

namespace {

// Expressions, and columns of tables our schema did not declare, have no kind of their own.
bool hasNoKind(const db::ResultColumn& column)
{
    return column.type.kind == db::JetKind::Unknown;
}

FieldType storageClassType(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
        return FieldType::Integer;
    case QMetaType::Double:
        return FieldType::Double;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::Text;
    }
}

// A column without a type of its own is typed by the values it holds.
FieldType valuesType(const QList<QVariantList>& rows, int column)
{
    for (const QVariantList& row : rows) {
        if (row.at(column).isValid())
            return storageClassType(row.at(column));
    }
    return FieldType::Text;
}

QVariant dateTimeValue(double days)
{
    const QDateTime dateTime = fromJetDays(days);
    return dateTime.isValid() ? QVariant(dateTime) : QVariant();
}

// The current row's value of a column whose field type is known, as wireValue() gives it, read
// straight from the statement for the storage classes that need no QVariant in between.
QVariant readWireValue(db::Statement& statement, int column, FieldType type)
{
    sqlite3_value* const stored = sqlite3_column_value(statement.handle(), column);
    const int storage = sqlite3_value_type(stored);
    if (storage == SQLITE_NULL)
        return {};
    const bool isNumber = storage == SQLITE_INTEGER || storage == SQLITE_FLOAT;
    switch (type) {
    case FieldType::Integer:
        if (storage == SQLITE_INTEGER)
            return QVariant(qint64(sqlite3_value_int64(stored)));
        if (storage == SQLITE_FLOAT)
            return QVariant(qRound64(sqlite3_value_double(stored)));
        break;
    case FieldType::Double:
        if (isNumber)
            return QVariant(sqlite3_value_double(stored));
        break;
    case FieldType::Money:
        if (isNumber)
            return QVariant::fromValue(Money::fromDouble(sqlite3_value_double(stored)));
        break;
    case FieldType::Boolean:
        if (isNumber)
            return QVariant(sqlite3_value_double(stored) != 0.0);
        break;
    case FieldType::DateTime:
        if (isNumber)
            return dateTimeValue(sqlite3_value_double(stored));
        break;
    case FieldType::Text:
    case FieldType::Memo:
        if (storage == SQLITE_TEXT)
            return statement.value(column);
        break;
    case FieldType::Blob:
        if (storage == SQLITE_BLOB)
            return statement.value(column);
        break;
    case FieldType::Dataset:
        break;
    }
    return wireValue(type, statement.value(column));
}

} // namespace

FieldType fieldTypeOf(db::JetKind kind)
{
    using db::JetKind;
    switch (kind) {
    case JetKind::AutoNumber:
    case JetKind::Byte:
    case JetKind::Integer:
    case JetKind::Long:
        return FieldType::Integer;
    case JetKind::Single:
    case JetKind::Double:
        return FieldType::Double;
    case JetKind::Currency:
        return FieldType::Money;
    case JetKind::DateTime:
        return FieldType::DateTime;
    case JetKind::YesNo:
        return FieldType::Boolean;
    case JetKind::Memo:
        return FieldType::Memo;
    case JetKind::Binary:
        return FieldType::Blob;
    case JetKind::Text:
    case JetKind::Unknown:
        break;
    }
    return FieldType::Text;
}

FieldDef fieldDefOf(const db::ResultColumn& column, bool keyFields)
{
    FieldDef field;
    field.name = column.name;
    field.type = fieldTypeOf(column.type.kind);
    field.width = column.type.kind == db::JetKind::Text ? column.type.width : 0;
    field.baseTable = column.baseTable;
    field.baseColumn = column.baseColumn;
    field.flags = column.nullable ? remote::Nullable : 0;
    if (column.autoIncrement)
        field.flags |= remote::AutoIncrement | remote::ReadOnly;
    if (column.baseTable.isEmpty())
        field.flags |= remote::ReadOnly;
    if (keyFields && column.primaryKey)
        field.flags |= remote::KeyField;
    return field;
}

QVariant wireValue(FieldType type, const QVariant& stored)
{
    if (!stored.isValid())
        return {};
    switch (type) {
    case FieldType::Integer:
        return stored.metaType().id() == QMetaType::Double ? QVariant(qRound64(stored.toDouble()))
                                                           : QVariant(stored.toLongLong());
    case FieldType::Double:
        return stored.toDouble();
    case FieldType::Money:
        return QVariant::fromValue(Money::fromDouble(stored.toDouble()));
    case FieldType::Boolean:
        return stored.toDouble() != 0.0;
    case FieldType::DateTime:
        return dateTimeValue(stored.toDouble());
    case FieldType::Text:
    case FieldType::Memo:
        return stored.toString();
    case FieldType::Blob:
        return stored.toByteArray();
    case FieldType::Dataset:
        break;
    }
    return stored;
}

// Columns with a type of their own are converted as each row is read. The others are typed by
// their first value that is not NULL, so they keep what SQLite holds until every row is in.
remote::DataPacket readPacket(db::Statement& statement, const PacketOptions& options)
{
    const QList<db::ResultColumn> columns = statement.columns();
    remote::DataPacket packet;
    QList<bool> typed;
    for (const db::ResultColumn& column : columns) {
        packet.fields.append(fieldDefOf(column, options.keyFields));
        typed.append(!hasNoKind(column));
    }

    QList<QVariantList> rows;
    while (statement.step()) {
        QVariantList row;
        row.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            row.append(typed[i] ? readWireValue(statement, i, packet.fields[i].type) : statement.value(i));
        rows.append(std::move(row));
    }

    for (int i = 0; i < columns.size(); ++i) {
        if (typed[i])
            continue;
        const FieldType type = valuesType(rows, i);
        packet.fields[i].type = type;
        for (QVariantList& row : rows)
            row[i] = wireValue(type, row[i]);
    }
    packet.rows = std::move(rows);
    return packet;
}

} // namespace kv::server
