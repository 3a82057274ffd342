#include "appserver/PacketReader.h"

#include "text/JetDate.h"
#include "text/Money.h"

#include <QDateTime>

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace kv::server {

using remote::Column;
using remote::FieldDef;
using remote::FieldType;

namespace {

FieldType storageClassType(int storage)
{
    switch (storage) {
    case SQLITE_INTEGER:
        return FieldType::Integer;
    case SQLITE_FLOAT:
        return FieldType::Double;
    case SQLITE_BLOB:
        return FieldType::Blob;
    default:
        return FieldType::Text;
    }
}

QVariant dateTimeValue(double days)
{
    const QDateTime dateTime = fromJetDays(days);
    return dateTime.isValid() ? QVariant(dateTime) : QVariant();
}

// Money::fromDouble's result without its decimal text, for the amounts a stored value can be
// near to the fourth decimal and small enough for the double to hold that exactly.
qint64 moneyUnitsOf(double value)
{
    constexpr double ExactBelow = 1e7;
    if (std::fabs(value) < ExactBelow) {
        const double scaled = value * double(Money::UnitsPerWhole);
        const double nearest = std::nearbyint(scaled);
        if (std::fabs(scaled - nearest) < 1e-3)
            return qint64(nearest);
    }
    return Money::fromDouble(value).units();
}

// Appends the current row's value of a column whose field type is known, as wireValue() gives
// it, straight from the statement for the storage classes that need no QVariant in between.
void appendStored(Column& column, sqlite3_value* stored, db::Statement& statement, int index)
{
    const int storage = sqlite3_value_type(stored);
    if (storage == SQLITE_NULL) {
        column.appendNull();
        return;
    }
    const bool isNumber = storage == SQLITE_INTEGER || storage == SQLITE_FLOAT;
    switch (column.type()) {
    case FieldType::Integer:
        if (storage == SQLITE_INTEGER)
            return column.appendInteger(sqlite3_value_int64(stored));
        if (storage == SQLITE_FLOAT)
            return column.appendInteger(qRound64(sqlite3_value_double(stored)));
        break;
    case FieldType::Double:
        if (isNumber)
            return column.appendDouble(sqlite3_value_double(stored));
        break;
    case FieldType::Money:
        if (isNumber)
            return column.appendInteger(moneyUnitsOf(sqlite3_value_double(stored)));
        break;
    case FieldType::Boolean:
        // Jet's true is -1, and any number but 0 reads as true.
        if (isNumber)
            return column.appendInteger(sqlite3_value_double(stored) != 0.0 ? 1 : 0);
        break;
    case FieldType::DateTime:
        if (isNumber) {
            const double days = normalizedJetDays(sqlite3_value_double(stored));
            return std::isnan(days) ? column.appendNull() : column.appendDouble(days);
        }
        break;
    case FieldType::Text:
    case FieldType::Memo:
        if (storage == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(stored));
            return column.appendBytes(QByteArrayView(text, sqlite3_value_bytes(stored)));
        }
        break;
    case FieldType::Blob:
        if (storage == SQLITE_BLOB) {
            const auto* bytes = static_cast<const char*>(sqlite3_value_blob(stored));
            return column.appendBytes(QByteArrayView(bytes, sqlite3_value_bytes(stored)));
        }
        break;
    case FieldType::Dataset:
        break;
    }
    column.appendValue(wireValue(column.type(), statement.value(index)));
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

RowLayout RowLayout::of(const QList<db::ResultColumn>& columns, const PacketOptions& options)
{
    RowLayout layout;
    for (const db::ResultColumn& column : columns) {
        layout.fields.append(fieldDefOf(column, options.keyFields));
        layout.typed.append(column.type.kind != db::JetKind::Unknown);
    }
    // A number column may hold a text too (SQLite's affinity is no type), but one converted to
    // its type on the way; only text, blob and untyped columns carry long values.
    for (int index = 0; index < int(layout.fields.size()); ++index) {
        const FieldType type = layout.fields[index].type;
        if (!layout.typed[index] || type == FieldType::Text || type == FieldType::Memo || type == FieldType::Blob)
            layout.sizedColumns.append(index);
    }
    return layout;
}

RowReader::RowReader(db::Statement& statement, const PacketOptions& options)
    : m_statement(statement), m_ownLayout(RowLayout::of(statement.columns(), options)), m_layout(*m_ownLayout),
      m_fields(m_layout.fields), m_typed(m_layout.typed)
{
    m_row.resize(m_fields.size());
}

RowReader::RowReader(db::Statement& statement, RowLayout& layout)
    : m_statement(statement), m_layout(layout), m_fields(layout.fields), m_typed(layout.typed)
{
    m_row.resize(m_fields.size());
}

// The current row's values: each sqlite3_column_ call takes the connection's lock, so every value
// is fetched once, for sizing and for appending.
void RowReader::fetchRow()
{
    sqlite3_stmt* const handle = m_statement.handle();
    for (int index = 0; index < int(m_row.size()); ++index)
        m_row[size_t(index)] = sqlite3_column_value(handle, index);
}

// About what the current row adds to a part, read without copying a value: texts and blobs by
// their length, numbers by their width. Only columns that can hold texts or blobs are looked at.
qsizetype RowReader::rowBytes() const
{
    qsizetype bytes = 8 * (qsizetype(m_row.size()) - m_layout.sizedColumns.size());
    for (const int index : m_layout.sizedColumns) {
        sqlite3_value* const value = m_row[size_t(index)];
        switch (sqlite3_value_type(value)) {
        case SQLITE_NULL:
            bytes += 1;
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            bytes += sqlite3_value_bytes(value) + 8;
            break;
        default:
            bytes += 8;
        }
    }
    return bytes;
}

void RowReader::appendRow(std::vector<Column>& columns, std::vector<qsizetype>& pendingNulls)
{
    for (int index = 0; index < int(m_fields.size()); ++index)
        appendValue(index, columns, pendingNulls);
}

// A column without a type takes the storage class of its first value that is not NULL; the NULLs
// before it fit any type.
void RowReader::appendValue(int index, std::vector<Column>& columns, std::vector<qsizetype>& pendingNulls)
{
    sqlite3_value* const stored = m_row[size_t(index)];
    if (!m_typed[index]) {
        const int storage = sqlite3_value_type(stored);
        if (storage == SQLITE_NULL) {
            ++pendingNulls[index];
            return;
        }
        m_fields[index].type = storageClassType(storage);
        m_typed[index] = true;
        columns[index] = Column(m_fields[index].type);
        columns[index].appendNulls(pendingNulls[index]);
    }
    appendStored(columns[index], stored, m_statement, index);
}

void RowReader::typeAsText(int index, std::vector<Column>& columns, std::vector<qsizetype>& pendingNulls)
{
    m_fields[index].type = FieldType::Text;
    m_typed[index] = true;
    columns[index] = Column(FieldType::Text);
    columns[index].appendNulls(pendingNulls[index]);
}

// The first part's columns take the room the statement's last first part took: most statements
// read about the same rows each time (a bill's lines, the board's rooms). Later parts are as large
// as the part size allows, so they grow as they go.
std::vector<Column> RowReader::emptyColumns() const
{
    std::vector<Column> columns;
    columns.reserve(size_t(m_fields.size()));
    const bool sized = m_firstPart && m_layout.lastRows > 0 && m_layout.lastValueBytes.size() == size_t(m_fields.size());
    for (int index = 0; index < int(m_fields.size()); ++index) {
        columns.emplace_back(m_fields[index].type);
        if (sized && m_typed[index] && m_layout.typed[index])
            columns.back().reserve(m_layout.lastRows, m_layout.lastValueBytes[size_t(index)]);
    }
    return columns;
}

void RowReader::noteSize(const std::vector<Column>& columns, qsizetype rows)
{
    m_layout.lastRows = rows;
    m_layout.lastValueBytes.resize(columns.size());
    for (size_t index = 0; index < columns.size(); ++index)
        m_layout.lastValueBytes[index] = columns[index].packedValues().size();
}

remote::DataPacket RowReader::readPart(qsizetype partBytes, qsizetype maxPartBytes)
{
    const int count = int(m_fields.size());
    std::vector<Column> columns = emptyColumns();
    qsizetype rows = 0;
    std::vector<qsizetype> pendingNulls(size_t(count), 0);
    qsizetype bytes = 0;
    bool anyRow = false;
    while (!m_done) {
        if (!m_rowWaiting && !m_statement.step()) {
            m_done = true;
            break;
        }
        fetchRow();
        const qsizetype row = rowBytes();
        if (row > maxPartBytes)
            throw db::DbError(0, QStringLiteral("a row of the result holds %1 bytes, more than one reply can carry "
                                                "(%2 bytes); select fewer or shorter columns")
                                     .arg(row)
                                     .arg(maxPartBytes));
        m_rowWaiting = anyRow && bytes + row > maxPartBytes;
        if (m_rowWaiting)
            break;
        appendRow(columns, pendingNulls);
        anyRow = true;
        ++rows;
        bytes += row;
        if (bytes >= partBytes) {
            // One step ahead, so that the part says truly whether more follow.
            m_rowWaiting = m_statement.step();
            m_done = !m_rowWaiting;
            break;
        }
    }
    // The fields go out with this part; columns that held only NULLs so far are texts.
    for (int index = 0; index < count; ++index) {
        if (!m_typed[index])
            typeAsText(index, columns, pendingNulls);
    }
    if (m_firstPart)
        noteSize(columns, rows);
    m_firstPart = false;
    return remote::DataPacket::fromColumns(m_fields, std::move(columns));
}

remote::DataPacket readPacket(db::Statement& statement, const PacketOptions& options)
{
    RowReader reader(statement, options);
    return reader.readPart(std::numeric_limits<qsizetype>::max());
}

} // namespace kv::server
