#include "appserver/PacketReader.h"

#include "text/JetDate.h"
#include "text/Money.h"

#include <QDateTime>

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

QVariant dateTimeValue(const QVariant& stored)
{
    const QDateTime dateTime = fromJetDays(stored.toDouble());
    return dateTime.isValid() ? QVariant(dateTime) : QVariant();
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
        return dateTimeValue(stored);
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

remote::DataPacket readPacket(db::Statement& statement, const PacketOptions& options)
{
    const QList<db::ResultColumn> columns = statement.columns();
    QList<QVariantList> rows;
    while (statement.step()) {
        QVariantList row;
        row.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            row.append(statement.value(i));
        rows.append(std::move(row));
    }

    remote::DataPacket packet;
    for (int i = 0; i < columns.size(); ++i) {
        FieldDef field = fieldDefOf(columns[i], options.keyFields);
        if (hasNoKind(columns[i]))
            field.type = valuesType(rows, i);
        packet.fields.append(field);
    }
    for (QVariantList& row : rows) {
        for (int i = 0; i < row.size(); ++i)
            row[i] = wireValue(packet.fields[i].type, row[i]);
    }
    packet.rows = std::move(rows);
    return packet;
}

} // namespace kv::server
