/*
 * Turns a branch result into a head-office insert delta built column by column. columnInserts
 * resolves each fixed or named target field and records where its values come from. Then, for each
 * slice of partRows rows, filledColumn builds one column per field, and each slice becomes one
 * DataPacket in insertedParts. All the parts share the delta's field list.
 */
#include "transfer/core/ColumnInserts.h"

namespace kv::server::transfer {

namespace {

// Where a field of the new rows takes its values: a column of the source, or one value.
struct FieldSource {
    // -1 marks a fixed field whose one value repeats on every row.
    int sourceColumn = -1;
    QVariant value;   // converted to the field's type already
};

// Builds the column for rows [first, first + rows) of one target field.
remote::Column filledColumn(const remote::FieldDef& field, const FieldSource& from, const remote::DataPacket& source,
                            qsizetype first, qsizetype rows)
{
    remote::Column column(field.type);
    column.reserve(rows);
    if (from.sourceColumn < 0) {
        for (qsizetype row = 0; row < rows; ++row)
            column.appendValue(from.value);
        return column;
    }
    const remote::Column& values = source.column(from.sourceColumn);
    // When the types agree, cells are copied as they are; otherwise each value is converted to the
    // field's type through fieldValue.
    if (values.type() == field.type) {
        for (qsizetype row = first; row < first + rows; ++row)
            column.appendFrom(values, row);
        return column;
    }
    for (qsizetype row = first; row < first + rows; ++row)
        column.appendValue(fieldValue(values.valueAt(row), field.type));
    return column;
}

} // namespace

remote::Delta columnInserts(const Rows& source, const QList<remote::FieldDef>& targetFields, const QStringList& names,
                            const FieldValues& fixed, qsizetype partRows)
{
    // The builder is only used here to turn target names into indexes into targetFields.
    const DeltaBuilder target(targetFields);
    remote::Delta delta;
    QList<FieldSource> sources;
    // A fixed value is converted once, not once for each row.
    for (const auto& [name, value] : fixed) {
        delta.fields.append(targetFields[target.fieldIndex(name)]);
        sources.append({-1, fieldValue(value, delta.fields.last().type)});
    }
    for (const QString& name : names) {
        // "A=B" fills target field A from source column B; a name without "=" is the same on both
        // sides.
        const qsizetype equals = name.indexOf(u'=');
        delta.fields.append(targetFields[target.fieldIndex(equals < 0 ? name : name.left(equals))]);
        sources.append({source.field(equals < 0 ? name : name.mid(equals + 1)), QVariant()});
    }
    const remote::DataPacket& rows = source.packet();
    // partRows is expected to be above zero. For example, 2500 rows give parts of 1000, 1000 and
    // 500 rows; no rows give no parts.
    for (qsizetype first = 0; first < rows.rowCount(); first += partRows) {
        const qsizetype count = std::min(partRows, rows.rowCount() - first);
        std::vector<remote::Column> columns;
        columns.reserve(delta.fields.size());
        for (int field = 0; field < delta.fields.size(); ++field)
            columns.push_back(filledColumn(delta.fields[field], sources[field], rows, first, count));
        delta.insertedParts.push_back(remote::DataPacket::fromColumns(delta.fields, std::move(columns)));
    }
    return delta;
}

} // namespace kv::server::transfer
