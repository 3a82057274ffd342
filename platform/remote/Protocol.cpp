/*
 * Checks save keys, compares field definitions and implements DataPacket. DataPacket keeps its
 * rows as one Column per field, and it builds those columns lazily from the fields when rows first
 * arrive. m_rowCount is kept apart from the columns. Every way of adding rows either leaves all
 * columns at m_rowCount values or throws before changing anything, except addRows, which only
 * checks lengths its caller already produced.
 */
#include "remote/Protocol.h"

#include "remote/FieldLists.h"

#include <algorithm>

namespace kv::remote {

bool isSaveKey(const QString& key)
{
    // Upper-case digits are accepted as well, so a key of 32 hexadecimal digits passes in either
    // case; 31 or 33 characters fail.
    return key.size() == 32 && std::all_of(key.begin(), key.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

bool FieldDef::operator==(const FieldDef& other) const
{
    return name == other.name && type == other.type && width == other.width && flags == other.flags
        && baseTable == other.baseTable && baseColumn == other.baseColumn && detailFields == other.detailFields;
}

DataPacket::DataPacket(QList<FieldDef> fields, const QList<QVariantList>& rows) : fields(std::move(fields))
{
    for (const QVariantList& values : rows)
        appendRow(values);
}

DataPacket DataPacket::fromColumns(QList<FieldDef> fields, std::vector<Column> columns)
{
    DataPacket packet;
    packet.fields = std::move(fields);
    packet.m_columns = std::move(columns);
    if (packet.m_columns.size() != size_t(packet.fields.size()))
        throw std::logic_error("a packet needs one column per field");
    // Every column must have its field's type and the first column's length; with no fields the
    // packet has 0 rows.
    for (size_t field = 0; field < packet.m_columns.size(); ++field) {
        const Column& column = packet.m_columns[field];
        if (column.type() != packet.fields[int(field)].type || column.size() != packet.m_columns[0].size())
            throw std::logic_error("the columns of a packet do not fit its fields");
    }
    packet.m_rowCount = packet.m_columns.empty() ? 0 : packet.m_columns[0].size();
    return packet;
}

int DataPacket::fieldIndex(QStringView name) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (name.compare(fields[i].name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void DataPacket::ensureColumns()
{
    // Columns are rebuilt only when their count differs from the fields. That is allowed only
    // while there are no rows, so changing fields after rows are in throws.
    if (m_columns.size() == size_t(fields.size()))
        return;
    if (m_rowCount != 0)
        throw std::logic_error("the fields of a packet changed after rows were added");
    m_columns.clear();
    m_columns.reserve(fields.size());
    for (const FieldDef& field : std::as_const(fields))
        m_columns.emplace_back(field.type);
}

const Column& DataPacket::column(int field) const
{
    if (field < 0 || field >= fields.size())
        throw std::out_of_range("no such field in the packet");
    if (size_t(field) < m_columns.size())
        return m_columns[field];
    // A packet without rows may not have built its columns yet.
    static thread_local std::vector<Column> empty;
    if (empty.empty()) {
        for (int type = int(FieldType::Integer); type <= int(FieldType::Dataset); ++type)
            empty.emplace_back(FieldType(type));
    }
    return empty[int(fields[field].type) - int(FieldType::Integer)];
}

Column& DataPacket::column(int field)
{
    if (field < 0 || field >= fields.size())
        throw std::out_of_range("no such field in the packet");
    ensureColumns();
    return m_columns[field];
}

QVariant DataPacket::value(qsizetype row, int field) const
{
    // A row or field out of range gives the same invalid QVariant as NULL.
    if (row < 0 || row >= m_rowCount || field < 0 || field >= fields.size())
        return {};
    return m_columns[field].valueAt(row);
}

QVariantList DataPacket::row(qsizetype row) const
{
    QVariantList values;
    values.reserve(fields.size());
    for (int field = 0; field < fields.size(); ++field)
        values.append(value(row, field));
    return values;
}

void DataPacket::appendRow(const QVariantList& values)
{
    if (values.size() != fields.size())
        throw ProtocolError(QStringLiteral("a row has %1 values for %2 fields")
                                .arg(values.size())
                                .arg(fields.size())
                                .toStdString());
    ensureColumns();
    // Converted apart first, so that a value that does not fit leaves the packet as it was.
    std::vector<Column> converted;
    converted.reserve(values.size());
    for (int field = 0; field < values.size(); ++field) {
        converted.emplace_back(fields[field].type);
        try {
            converted.back().appendValue(values[field]);
        } catch (const ProtocolError& error) {
            // The conversion error is thrown again with the field's name in front, and the packet
            // is unchanged.
            throw ProtocolError(QStringLiteral("field %1: %2").arg(fields[field].name, QString::fromUtf8(error.what()))
                                    .toStdString());
        }
    }
    // Each converted column holds exactly one value, so row 0 is the value to copy.
    for (int field = 0; field < values.size(); ++field)
        m_columns[field].appendFrom(converted[field], 0);
    ++m_rowCount;
}

void DataPacket::reserve(const ResultSize& size)
{
    ensureColumns();
    // A size remembered for another number of columns is ignored, apart from the columns being
    // built.
    if (size.valueBytes.size() != m_columns.size())
        return;
    for (size_t field = 0; field < m_columns.size(); ++field)
        m_columns[field].reserve(size.rows, size.valueBytes[field]);
}

void DataPacket::squeeze()
{
    for (Column& column : m_columns)
        column.squeeze();
}

void DataPacket::addRows(qsizetype rows)
{
    ensureColumns();
    // The caller has already appended values to every column. With 10 rows and rows = 5, each
    // column must now hold 15 values, or the count stays at 10 and this throws.
    for (const Column& column : m_columns) {
        if (column.size() != m_rowCount + rows)
            throw ProtocolError("the columns of a packet do not hold the same number of rows");
    }
    m_rowCount += rows;
}

void DataPacket::appendRows(const DataPacket& part)
{
    // Only the number of fields is checked, not their types.
    if (part.fields.size() != fields.size())
        throw ProtocolError("rows of another packet cannot be appended");
    ensureColumns();
    // Returning here before reading part.m_columns matters: a part without rows may not have built
    // its columns.
    if (part.rowCount() == 0)
        return;
    for (int field = 0; field < fields.size(); ++field)
        m_columns[field].appendAll(part.m_columns[field]);
    m_rowCount += part.rowCount();
}

} // namespace kv::remote
