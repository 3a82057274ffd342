/*
 * Turns one client delta into SQL on its update table through an ApplyDialect. planFor maps the
 * delta's fields to the table's columns, and RowWriter::write then runs each row as an insert, an
 * update or a delete and reports the row as stored. A modify or delete first has locate find
 * exactly one row by its original values, chosen by locatingColumns, and then acts only on the row
 * id that returns. RowWriter caches each described table by lower-case name. Any std::exception
 * thrown while a row is written, including those raised through the dialect's fail, becomes that
 * row's error.
 */
#include "apply/ApplyRule.h"

#include "db/Database.h"

#include <QDateTime>

#include <algorithm>
#include <optional>

namespace kv::server {

using remote::ChangeKind;
using remote::Delta;
using remote::RowChange;
using remote::RowOutcome;

namespace {

// Table, column and owner names compare case-insensitively throughout, so a field naming "aut_id"
// finds the column Aut_ID.
bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

const QString ListSeparator = QStringLiteral(", ");

// One condition of a row's location.
QString condition(const ApplyDialect& dialect, const ApplyColumn& column, const QVariant& original,
                  QVariantList& parameters)
{
    // A NULL original cannot be matched with =, so it becomes IS NULL and binds no parameter.
    if (isNullInDelta(original))
        return column.sqlName + QStringLiteral(" IS NULL");
    // The value is appended before its placeholder is made, so the placeholder's number is its
    // 1-based position: the third value bound gets parameter(3).
    parameters.append(dialect.bindable(column, original));
    return dialect.holds(column, dialect.parameter(int(parameters.size())));
}

// The value bound for column, a text longer than its width refused naming the column: the
// database's own refusal would not say which column it was, and a text is never cut. Blanks past
// the width are the database's to drop, as it does.
QVariant writable(const ApplyDialect& dialect, const ApplyColumn& column, const QVariant& value)
{
    // Only string values are checked, and only for columns with a positive width.
    if (column.width > 0 && value.metaType().id() == QMetaType::QString) {
        // Counted in UCS-4 code points, so a character outside the BMP counts once rather than as
        // two UTF-16 units.
        const QList<uint> characters = value.toString().toUcs4();
        // Only non-blank characters past the width count. With width 4, "abcd  " passes and
        // "abcde" is refused. A text no longer than the width starts the search at its end and
        // passes.
        const bool tooLong = std::any_of(characters.begin() + std::min<qsizetype>(column.width, characters.size()),
                                         characters.end(), [](uint c) { return c != u' '; });
        if (tooLong) {
            dialect.fail(QStringLiteral("列 %1 最多 %2 个字，这一行有 %3 个字，没有保存")
                             .arg(column.name)
                             .arg(column.width)
                             .arg(characters.size()));
        }
    }
    return dialect.bindable(column, value);
}

// The row as stored, in the delta's field order: the table's columns as the database now holds
// them (generated Aut_ID, defaults, rounding), every other field as the client sent it.
QVariantList storedValues(const TablePlan& plan, const Delta& delta, const RowChange& change, const StoredRow* stored)
{
    QVariantList values;
    values.reserve(delta.fields.size());
    for (int i = 0; i < delta.fields.size(); ++i) {
        // storedPositions maps field i to its position among plan.columns, which is also its
        // position among the stored row's values, or -1 for a field not of this table.
        const int column = plan.storedPositions[i];
        // stored is null only when the plan has no columns, and then every value comes from the
        // delta.
        if (stored && column >= 0) {
            values.append(stored->value(column, delta.fields[i].type));
            continue;
        }
        // An insert reports every current value. A modify reports the current values of the fields
        // it assigned and the originals of the rest.
        const bool fromClient = change.kind == ChangeKind::Insert || change.assigned.value(i);
        values.append(fromClient ? change.current.value(i) : change.original.value(i));
    }
    return values;
}

} // namespace

// planFor compares this count with the key columns the delta carries.
int ApplyTable::keyColumnCount() const
{
    return int(std::count_if(columns.cbegin(), columns.cend(), [](const ApplyColumn& column) { return column.key; }));
}

// Linear case-insensitive search; -1 when the table has no such column.
int ApplyTable::indexOf(QStringView column) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (sameName(columns[i].name, column))
            return i;
    }
    return -1;
}

bool isNullInDelta(const QVariant& value)
{
    if (!value.isValid())
        return true;
    // Any other value counts as a value, whatever its type.
    return value.metaType() == QMetaType::fromType<QDateTime>() && !value.toDateTime().isValid();
}

QString updateTableOf(const Delta& delta)
{
    QStringList tables;
    QHash<QString, int> counts;
    // Tables are counted by lower-case name but kept in the spelling and order in which they are
    // first seen.
    for (const remote::FieldDef& field : delta.fields) {
        if (field.baseTable.isEmpty())
            continue;
        const QString key = field.baseTable.toLower();
        if (!counts.contains(key))
            tables.append(field.baseTable);
        ++counts[key];
    }
    // Only fields with an empty baseTable are skipped, so reaching this means no field named a
    // table.
    if (tables.isEmpty())
        throw db::DbError(0, QStringLiteral("the changes have no field of a table, so there is nothing to update"));
    QString best = tables.front();
    // The strict > keeps the earliest table on a tie: with fields of A, B, B, A, the first-seen A
    // wins.
    for (const QString& table : tables) {
        if (counts.value(table.toLower()) > counts.value(best.toLower()))
            best = table;
    }
    return best;
}

TablePlan planFor(const ApplyTable& table, const Delta& delta, const ApplyDialect& dialect)
{
    TablePlan plan;
    plan.table = table.name;
    plan.sqlTable = table.sqlName;
    // Every field naming a column of the table reads the column's stored value back, also where
    // two fields name the same column; only the first of them is written.
    QList<int> planned(table.columns.size(), -1);
    QStringList names;
    for (int i = 0; i < delta.fields.size(); ++i) {
        const remote::FieldDef& field = delta.fields[i];
        // Every field gets an entry, skipped ones included, so storedPositions stays aligned with
        // delta.fields.
        plan.storedPositions.append(-1);
        // Nested dataset fields and the fields of other tables are neither written nor read back.
        if (field.type == remote::FieldType::Dataset || !sameName(field.baseTable, table.name))
            continue;
        const int index = table.indexOf(field.baseColumn);
        if (index < 0)
            dialect.fail(QStringLiteral("the table %1 has no column %2").arg(table.name, field.baseColumn));
        if (planned[index] < 0) {
            const BoundColumn bound{i, table.columns[index]};
            planned[index] = int(plan.columns.size());
            plan.columns.append(bound);
            names.append(bound.column.sqlName);
            if (bound.column.key)
                plan.keys.append(bound);
            // Long texts and bytes are left out when a row is found by all it holds: its short
            // values find it.
            if (bound.column.kind != ValueKind::Long)
                plan.allValues.append(bound);
        }
        plan.storedPositions.back() = planned[index];
    }
    // A delta that carries only part of the key cannot find rows by it. With a two-column key of
    // which one field is sent, keys is emptied and locatingColumns falls back to allValues.
    if (plan.keys.size() != table.keyColumnCount())
        plan.keys.clear();
    plan.storedColumns = names.join(ListSeparator);
    // readSql reads the planned columns of one row by the dialect's row id. It stays empty when no
    // field maps to the table, and readBack then returns null.
    if (!names.isEmpty())
        plan.readSql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
                           .arg(plan.storedColumns, plan.sqlTable, dialect.rowId(), dialect.rowIdParameter(1));
    return plan;
}

TablePlan planFor(ApplyDialect& dialect, const Delta& delta)
{
    // Describes the table on every call; RowWriter::plan keeps each description instead.
    return planFor(dialect.describe(updateTableOf(delta)), delta, dialect);
}

QList<BoundColumn> locatingColumns(const TablePlan& plan, const RowChange& change)
{
    // Without a complete key, rows are found by every short original value, which already takes in
    // the owner and assigned columns.
    if (plan.keys.isEmpty())
        return plan.allValues;
    QList<BoundColumn> found = plan.keys;
    const auto add = [&found](const BoundColumn& bound) {
        // Duplicates are recognised by field index, so a key column that is also an owner is
        // matched only once.
        if (std::none_of(found.cbegin(), found.cend(), [&bound](const BoundColumn& have) { return have.field == bound.field; }))
            found.append(bound);
    };
    for (const BoundColumn& owner : plan.owners)
        add(owner);
    // Deletes and inserts stop at the key and the owners.
    if (change.kind != ChangeKind::Modify)
        return found;
    for (const BoundColumn& bound : plan.columns) {
        if (change.assigned.value(bound.field))
            add(bound);
    }
    return found;
}

QList<BoundColumn> ownerColumnsOf(const TablePlan& plan, const OwnerColumns& owners)
{
    // A table with no entry in owners gets no owner columns.
    const QStringList names = owners.value(plan.table.toLower());
    QList<BoundColumn> found;
    for (const BoundColumn& bound : plan.columns) {
        if (names.contains(bound.column.name, Qt::CaseInsensitive))
            found.append(bound);
    }
    return found;
}

// ---- RowWriter ----

TablePlan RowWriter::plan(const Delta& delta)
{
    // Rows in column form are written only where an upload batch is taken; here they would be lost.
    if (delta.inColumns())
        m_dialect.fail(QStringLiteral("rows in column form are taken only in an upload batch"));
    const QString table = updateTableOf(delta);
    auto described = m_tables.find(table.toLower());
    if (described == m_tables.end())
        described = m_tables.insert(table.toLower(), m_dialect.describe(table));
    TablePlan planned = planFor(*described, delta, m_dialect);
    // planFor leaves owners empty; they are set here for locatingColumns to read.
    planned.owners = ownerColumnsOf(planned, m_rules.owners);
    return planned;
}

RowOutcome RowWriter::write(const TablePlan& plan, const Delta& delta, int row)
{
    RowOutcome outcome;
    outcome.row = row;
    const RowChange& change = delta.rows[row];
    // Only where the rows that succeed are kept must a failed row be undone alone: at an error
    // limit of 0 its failure undoes the whole apply.
    const bool alone = m_rules.maxErrors != 0;
    try {
        // With beginRow, keepRow and undoRow around it, a failing row rolls back only its own
        // writes and the walk goes on.
        if (alone)
            m_dialect.beginRow();
        std::unique_ptr<StoredRow> stored;
        if (change.kind == ChangeKind::Insert)
            stored = insert(plan, change);
        else if (change.kind == ChangeKind::Modify)
            stored = update(plan, change, locate(plan, change));
        else
            remove(plan, locate(plan, change));
        // A delete reports no stored row.
        if (change.kind != ChangeKind::Delete)
            outcome.stored = storedValues(plan, delta, change, stored.get());
        if (alone)
            m_dialect.keepRow();
    } catch (const std::exception& error) {
        if (alone)
            m_dialect.undoRow();
        // Cleared so that a row failing after storedValues reports no stored values.
        outcome.stored.clear();
        // The exception's text becomes the row's error, which DeltaWalk counts against the limit.
        outcome.error = QString::fromUtf8(error.what());
    }
    return outcome;
}

std::unique_ptr<StoredRow> RowWriter::insert(const TablePlan& plan, const RowChange& change)
{
    QStringList names;
    QStringList placeholders;
    QVariantList values;
    std::optional<std::pair<ApplyColumn, QVariant>> given;
    for (const BoundColumn& bound : plan.columns) {
        const QVariant value = change.current.value(bound.field);
        // A generated column is generated unless the client gave it a value.
        if (!change.assigned.value(bound.field) || (bound.column.generated && isNullInDelta(value)))
            continue;
        names.append(bound.column.sqlName);
        values.append(writable(m_dialect, bound.column, value));
        placeholders.append(m_dialect.parameter(int(values.size())));
        // If several generated columns get values, only the last is remembered, as emplace
        // replaces the earlier one.
        if (bound.column.generated)
            given.emplace(bound.column, value);
    }
    // With no column to write, DEFAULT VALUES inserts a row made entirely of defaults.
    const QString sql = names.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(plan.sqlTable)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(plan.sqlTable, names.join(ListSeparator), placeholders.join(ListSeparator));
    // A new row has no row id yet, so an invalid QVariant is passed.
    std::unique_ptr<StoredRow> stored = written(plan, sql, values, QVariant());
    // The dialect hears of the given generated value only once the insert has succeeded.
    if (given)
        m_dialect.generatedValueGiven(plan, given->first, given->second);
    return stored;
}

// The one row that still holds the original values that locate it; none or several is a row
// error.
QVariant RowWriter::locate(const TablePlan& plan, const RowChange& change)
{
    const QList<BoundColumn> located = locatingColumns(plan, change);
    if (located.isEmpty())
        m_dialect.fail(QStringLiteral("no field of the changes locates a row of %1").arg(plan.table));
    QStringList conditions;
    QVariantList parameters;
    // Each condition uses the field's original value, the one the client read.
    for (const BoundColumn& bound : located)
        conditions.append(condition(m_dialect, bound.column, change.original.value(bound.field), parameters));
    // LIMIT 2 is enough to tell one row from several. The dialect's lock clause follows it.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 LIMIT 2%4")
                            .arg(m_dialect.rowId(), plan.sqlTable, conditions.join(QStringLiteral(" AND ")),
                                 m_dialect.lockClause());
    const QVariantList found = m_dialect.rowIds(sql, parameters);
    // No row means the row was deleted or one of its locating values changed. Two rows mean the
    // values do not single out one row. Both give the same error.
    if (found.size() != 1)
        m_dialect.fail(RecordChangedMessage);
    return found.front();
}

std::unique_ptr<StoredRow> RowWriter::update(const TablePlan& plan, const RowChange& change, const QVariant& rowId)
{
    QStringList assignments;
    QVariantList values;
    for (const BoundColumn& bound : plan.columns) {
        if (!change.assigned.value(bound.field))
            continue;
        values.append(writable(m_dialect, bound.column, change.current.value(bound.field)));
        assignments.append(bound.column.sqlName + QStringLiteral(" = ") + m_dialect.parameter(int(values.size())));
    }
    // A modify that assigns nothing writes nothing, but the located row is still read back.
    if (assignments.isEmpty())
        return readBack(plan, rowId);
    // The row id is bound last, so its number is one past the assignments: two assignments give
    // rowIdParameter(3).
    values.append(rowId);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = %4")
                            .arg(plan.sqlTable, assignments.join(ListSeparator), m_dialect.rowId(),
                                 m_dialect.rowIdParameter(int(values.size())));
    return written(plan, sql, values, rowId);
}

void RowWriter::remove(const TablePlan& plan, const QVariant& rowId)
{
    m_dialect.execute(
        QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(plan.sqlTable, m_dialect.rowId(), m_dialect.rowIdParameter(1)),
        {rowId});
}

std::unique_ptr<StoredRow> RowWriter::written(const TablePlan& plan, const QString& sql, const QVariantList& values,
                                              const QVariant& rowId)
{
    // A plan with no columns has nothing to read back, so the statement is only executed.
    if (plan.columns.isEmpty()) {
        m_dialect.execute(sql, values);
        return nullptr;
    }
    std::unique_ptr<StoredRow> stored = m_dialect.writeRow(plan, sql, values, rowId);
    // A null result is taken as no row written and reported like a changed record.
    if (!stored)
        m_dialect.fail(RecordChangedMessage);
    return stored;
}

std::unique_ptr<StoredRow> RowWriter::readBack(const TablePlan& plan, const QVariant& rowId)
{
    // An empty readSql means the plan maps no column, so there is nothing to read.
    if (plan.readSql.isEmpty())
        return nullptr;
    std::unique_ptr<StoredRow> stored = m_dialect.readRow(plan.readSql, {rowId});
    if (!stored)
        m_dialect.fail(RecordChangedMessage);
    return stored;
}

} // namespace kv::server
