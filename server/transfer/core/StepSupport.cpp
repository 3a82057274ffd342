/*
 * Holds the helpers that the transfer's steps share. Reads come back as Rows, whose name lookups
 * throw StepError for a missing field. Writes to the branch build INSERT and UPDATE text from
 * column names and bind every value, and BranchRowInserter caches each prepared INSERT by its
 * table and column list. One sysinf row holds the last-run times and is created the first time it
 * is written. Values sent to the head office are converted by fieldValue to their field's wire
 * type and collected by DeltaBuilder, whose nested builders become their parent rows' details when
 * delta() is called.
 */
#include "transfer/core/StepSupport.h"

#include "transfer/core/TransferSettings.h"

#include "appserver/PacketReader.h"
#include "db/Database.h"
#include "remote/Connection.h"
#include "schema/Ddl.h"
#include "text/JetDate.h"
#include "text/Money.h"

namespace kv::server::transfer {

namespace {

// A table of ours, or one of sysinit.db as "sysinit.<table>".
QString tableName(const QString& table)
{
    // Splits at the first dot only and quotes each side separately, so "sysinit.sysinf" becomes a
    // quoted schema, a dot and a quoted table. A name without a dot is quoted whole.
    const qsizetype dot = table.indexOf(u'.');
    if (dot < 0)
        return schema::quotedName(table);
    return schema::quotedName(table.left(dot)) + u'.' + schema::quotedName(table.mid(dot + 1));
}

QString settingsTable()
{
    return SettingsSchema + QStringLiteral(".sysinf");
}

// The first sysinf row, made when the table has none.
qint64 settingsRow(db::Database& branch)
{
    // min(Aut_ID) picks the same row that transferSetting reads with ORDER BY Aut_ID LIMIT 1, so
    // reads and writes of settings meet on one row.
    db::Statement first = branch.prepare(QStringLiteral("SELECT min(Aut_ID) FROM %1").arg(tableName(settingsTable())));
    const QVariant row = first.step() ? first.value(0) : QVariant();
    if (row.isValid())
        return row.toLongLong();
    // When there is no row to read, a row of the table's defaults is inserted and its insert row
    // id is answered.
    branch.prepare(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(tableName(settingsTable()))).execute();
    return branch.lastInsertRowId();
}

} // namespace

// ---- Rows ----

int Rows::field(const QString& name) const
{
    // A negative index means the result lacks the field. It is raised as a StepError naming the
    // field rather than read out of range.
    const int index = m_packet.fieldIndex(name);
    if (index < 0)
        throw StepError(QStringLiteral("查询结果没有字段“%1”").arg(name));
    return index;
}

QString Rows::text(int row, const QString& name) const
{
    return valueText(value(row, name));
}

FieldValues Rows::copy(int row, const QStringList& names) const
{
    FieldValues values;
    values.reserve(names.size());
    for (const QString& name : names) {
        // Only the first '=' splits. "G_Name=Name" stores Name's value under G_Name, while a plain
        // "G_Name" uses one name for both.
        const qsizetype equals = name.indexOf(u'=');
        if (equals < 0)
            values.append({name, value(row, name)});
        else
            values.append({name.left(equals), value(row, name.mid(equals + 1))});
    }
    return values;
}

// Counts from 1 to count inclusive, so ("S", 3) gives S1, S2, S3, and a count of 0 or less gives
// an empty list.
QStringList numberedNames(const QString& prefix, int count, const QString& suffix)
{
    QStringList names;
    for (int n = 1; n <= count; ++n)
        names.append(prefix + QString::number(n) + suffix);
    return names;
}

const QStringList& goodsSnapshotNames()
{
    static const QStringList names = {
        QStringLiteral("G_PinYin"),     QStringLiteral("G_Name"),         QStringLiteral("G_FullName"),
        QStringLiteral("G_BarCode"),    QStringLiteral("TypeID"),         QStringLiteral("CClass"),
        QStringLiteral("MMark"),        QStringLiteral("Season"),         QStringLiteral("Mertic"),
        QStringLiteral("G_Unit"),       QStringLiteral("G_UnitRate"),     QStringLiteral("G_Manufacturer"),
        QStringLiteral("G_PArea"),      QStringLiteral("CColor"),         QStringLiteral("BG_Unit"),
        QStringLiteral("BG_UnitRate"),  QStringLiteral("BAmount")};
    return names;
}

Rows readBranch(db::Database& branch, const QString& sql, const QVariantList& params)
{
    db::Statement statement = branch.prepare(sql);
    // Binds only when there are parameters, so SQL without placeholders can be read with the
    // default empty list.
    if (!params.isEmpty())
        statement.bindAll(params);
    return Rows(server::readPacket(statement));
}

QStringList branchKeys(db::Database& branch, const QString& sql, const QVariantList& params)
{
    const Rows rows = readBranch(branch, sql, params);
    QStringList keys;
    keys.reserve(rows.count());
    // Takes column 0 by position, so the SQL's first selected column is the key, whatever its
    // name. NULL keys become empty strings.
    for (int row = 0; row < rows.count(); ++row)
        keys.append(valueText(rows.packet().value(row, 0)));
    return keys;
}

Rows readHeadOffice(remote::Connection& headOffice, const QString& provider, const QString& sql,
                    const QVariantList& params)
{
    return Rows(headOffice.open(provider, sql, params));
}

// ---- writing the branch ----

namespace {

// Column order in the SQL follows values, and insertValues binds in that same order from parameter
// 1, so the nth '?' gets the nth value.
QString insertSql(const QString& table, const FieldValues& values)
{
    QStringList names;
    QStringList marks;
    for (const auto& [name, value] : values) {
        names.append(schema::quotedName(name));
        marks.append(QStringLiteral("?"));
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(tableName(table), names.join(u','), marks.join(u','));
}

void insertValues(db::Statement& insert, const FieldValues& values)
{
    for (int i = 0; i < values.size(); ++i)
        insert.bind(i + 1, values[i].second);
    insert.execute();
}

} // namespace

void insertBranchRow(db::Database& branch, const QString& table, const FieldValues& values)
{
    db::Statement insert = branch.prepare(insertSql(table, values));
    insertValues(insert, values);
}

void BranchRowInserter::insert(const QString& table, const FieldValues& values)
{
    // The cache key is the table followed by each column, e.g. "B_Goods,G_ID,G_Name". The same
    // columns in another order make another key and another prepared statement.
    QString shape = table;
    for (const auto& [name, value] : values)
        shape += u',' + name;
    auto found = m_statements.find(shape);
    if (found == m_statements.end())
        found = m_statements.emplace(shape, m_branch.prepare(insertSql(table, values))).first;
    insertValues(found->second, values);
}

int updateBranchRows(db::Database& branch, const QString& table, const FieldValues& values, const QString& where,
                     const QVariantList& whereParams)
{
    // An empty change list returns 0 without preparing anything, since SET needs at least one
    // assignment.
    if (values.isEmpty())
        return 0;
    QStringList assignments;
    for (const auto& [name, value] : values)
        assignments.append(schema::quotedName(name) + QStringLiteral(" = ?"));
    db::Statement update =
        branch.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(tableName(table), assignments.join(u','), where));
    // Placeholders are positional: the SET values take 1..n, then whereParams continue from n+1.
    // The where text must therefore use '?' for its own parameters, in the order they are given.
    int parameter = 0;
    for (const auto& [name, value] : values)
        update.bind(++parameter, value);
    for (const QVariant& value : whereParams)
        update.bind(++parameter, value);
    return update.execute();
}

bool localRowExists(db::Database& branch, const QString& keyColumn, const QString& table, const QString& branchName,
                    const QVariant& value)
{
    // COLLATE NOCASE on both comparisons makes keys that differ only in letter case count as the
    // same row.
    QString sql = QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ? COLLATE NOCASE")
                      .arg(tableName(table), schema::quotedName(keyColumn));
    // An empty branchName drops the L_ID condition, so a matching row of any branch counts.
    if (!branchName.isEmpty())
        sql += QStringLiteral(" AND L_ID = ? COLLATE NOCASE");
    db::Statement count = branch.prepare(sql);
    count.bind(1, value);
    if (!branchName.isEmpty())
        count.bind(2, branchName);
    return count.step() && count.value(0).toLongLong() > 0;
}

// ---- sysinf ----

QVariant transferSetting(db::Database& branch, const QString& column)
{
    // With no row, this answers an invalid QVariant, which callers take as "never set".
    db::Statement read = branch.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY Aut_ID LIMIT 1")
                                            .arg(schema::quotedName(column), tableName(settingsTable())));
    return read.step() ? read.value(0) : QVariant();
}

QDateTime lastRunTime(db::Database& branch, const QString& column)
{
    // An empty table, or a day number that fromJetDays cannot make valid, falls back to NoLastRun.
    const QVariant days = transferSetting(branch, column);
    if (!days.isValid())
        return NoLastRun;
    const QDateTime time = fromJetDays(days.toDouble());
    return time.isValid() ? time : NoLastRun;
}

void writeTransferSetting(db::Database& branch, const QString& column, const QVariant& value)
{
    // settingsRow inserts the row on first use, so the update below has a row to change.
    const qint64 row = settingsRow(branch);
    updateBranchRows(branch, settingsTable(), {{column, value}}, QStringLiteral("Aut_ID = ?"), {row});
}

// ---- values ----

QString valueText(const QVariant& value)
{
    // Invalid and NULL values both give an empty string, so a missing value and empty text read
    // alike.
    if (!value.isValid() || value.isNull())
        return QString();
    // Money is a custom metatype, so it is checked before the switch on built-in type ids.
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().toString();
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Double:
        // Uses up to 15 significant digits in %g style: 0.1 gives "0.1" and 1e20 gives "1e+20".
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

namespace {

bool isMoney(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<Money>();
}

double numberOf(const QVariant& value)
{
    return isMoney(value) ? value.value<Money>().toDouble() : value.toDouble();
}

QVariant dateTimeOf(const QVariant& value)
{
    // Text is parsed as a Jet date-time, and unparsable text becomes an invalid QVariant. Any
    // other type is read as a day number through numberOf.
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value;
    case QMetaType::QString: {
        const std::optional<QDateTime> parsed = parseJetDateTime(value.toString());
        return parsed ? QVariant(*parsed) : QVariant();
    }
    default: {
        const QDateTime time = fromJetDays(numberOf(value));
        return time.isValid() ? QVariant(time) : QVariant();
    }
    }
}

QVariant moneyOf(const QVariant& value)
{
    if (isMoney(value))
        return value;
    if (value.metaType().id() == QMetaType::QString) {
        const std::optional<Money> parsed = Money::parse(value.toString().trimmed());
        return parsed ? QVariant::fromValue(*parsed) : QVariant();
    }
    return QVariant::fromValue(Money::fromDouble(value.toDouble()));
}

QVariant booleanOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QString) {
        // "true" in any letter case, or text reading as a nonzero number, is true. "TRUE" and "1"
        // give true; "False", "0" and "abc" give false.
        const QString text = value.toString().trimmed();
        return text.compare(u"true", Qt::CaseInsensitive) == 0 || (text.toDouble() != 0);
    }
    return numberOf(value) != 0;
}

} // namespace

QVariant fieldValue(const QVariant& value, remote::FieldType type)
{
    // NULL and invalid input stay empty whatever the target type.
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case remote::FieldType::Integer:
        // A Bool becomes 0 or 1, and anything else is rounded, so 2.5 becomes 3.
        return value.metaType().id() == QMetaType::Bool ? qint64(value.toBool()) : qint64(qRound64(numberOf(value)));
    case remote::FieldType::Double:
        return numberOf(value);
    case remote::FieldType::Money:
        return moneyOf(value);
    case remote::FieldType::Boolean:
        return booleanOf(value);
    case remote::FieldType::DateTime:
        return dateTimeOf(value);
    case remote::FieldType::Text:
    case remote::FieldType::Memo:
        return valueText(value);
    case remote::FieldType::Blob:
        return value.toByteArray();
    case remote::FieldType::Dataset:
        return value;
    }
    return value;
}

// ---- DeltaBuilder ----

DeltaBuilder::DeltaBuilder(QList<remote::FieldDef> fields)
{
    // Fills the index from the last field to the first, so when two names fold to the same key,
    // the earliest field's index is the one kept.
    m_delta.fields = std::move(fields);
    for (int i = int(m_delta.fields.size()) - 1; i >= 0; --i)
        m_fieldIndex.insert(m_delta.fields[i].name.toCaseFolded(), i);
}

int DeltaBuilder::fieldIndex(const QString& name) const
{
    const auto found = m_fieldIndex.constFind(name.toCaseFolded());
    if (found == m_fieldIndex.cend())
        throw StepError(QStringLiteral("总部的查询结果没有字段“%1”").arg(name));
    return *found;
}

void DeltaBuilder::assign(remote::RowChange& row, const FieldValues& values)
{
    for (const auto& [name, value] : values) {
        const int index = fieldIndex(name);
        // Converts each value to its field's type and marks the field as assigned, so only the
        // fields given count as set.
        row.current[index] = fieldValue(value, m_delta.fields[index].type);
        row.assigned[index] = true;
    }
}

void DeltaBuilder::assign(remote::RowChange& row, const IndexedValues& values)
{
    // Indexes are used as given, without a range check; FieldMapping supplies ones already
    // resolved through fieldIndex.
    for (const auto& [index, value] : values) {
        row.current[index] = fieldValue(value, m_delta.fields[index].type);
        row.assigned[index] = true;
    }
}

remote::RowChange DeltaBuilder::newRow() const
{
    remote::RowChange row;
    row.kind = remote::ChangeKind::Insert;
    const qsizetype fields = m_delta.fields.size();
    // Every field starts empty and unassigned.
    row.current = QVariantList(fields);
    row.assigned = QList<bool>(fields, false);
    return row;
}

int DeltaBuilder::insert(const FieldValues& values)
{
    remote::RowChange row = newRow();
    assign(row, values);
    m_delta.rows.append(std::move(row));
    return int(m_delta.rows.size() - 1);
}

int DeltaBuilder::insert(const IndexedValues& values)
{
    remote::RowChange row = newRow();
    assign(row, values);
    m_delta.rows.append(std::move(row));
    return int(m_delta.rows.size() - 1);
}

remote::RowChange DeltaBuilder::changedRow(const QVariantList& original) const
{
    remote::RowChange row;
    row.kind = remote::ChangeKind::Modify;
    // original needs one value per field, since dataset positions are cleared by index. current
    // then copies it, so unassigned fields keep the values read.
    row.original = original;
    // Nested rows travel as changes of their own, never inside the row.
    for (int i = 0; i < m_delta.fields.size(); ++i) {
        if (m_delta.fields[i].type == remote::FieldType::Dataset)
            row.original[i] = QVariant();
    }
    row.current = row.original;
    row.assigned = QList<bool>(m_delta.fields.size(), false);
    return row;
}

int DeltaBuilder::modify(const QVariantList& original, const FieldValues& changes)
{
    remote::RowChange row = changedRow(original);
    assign(row, changes);
    m_delta.rows.append(std::move(row));
    return int(m_delta.rows.size() - 1);
}

int DeltaBuilder::modify(const QVariantList& original, const IndexedValues& changes)
{
    remote::RowChange row = changedRow(original);
    assign(row, changes);
    m_delta.rows.append(std::move(row));
    return int(m_delta.rows.size() - 1);
}

void DeltaBuilder::change(int row, const FieldValues& values)
{
    // row must be an index returned by insert or modify.
    assign(m_delta.rows[row], values);
}

void DeltaBuilder::change(int row, const IndexedValues& values)
{
    assign(m_delta.rows[row], values);
}

DeltaBuilder& DeltaBuilder::nested(int row, const QString& datasetField)
{
    const int field = fieldIndex(datasetField);
    if (m_delta.fields[field].type != remote::FieldType::Dataset)
        throw StepError(QStringLiteral("字段“%1”不是明细数据").arg(datasetField));
    // There is one builder per (row, field). Repeated calls for the same pair return the same
    // builder, which gathers more detail rows.
    std::unique_ptr<DeltaBuilder>& nested = m_nested[{row, field}];
    if (!nested) {
        nested = std::make_unique<DeltaBuilder>(m_delta.fields[field].detailFields);
        nested->m_delta.parentField = field;
    }
    return *nested;
}

remote::Delta DeltaBuilder::delta() const
{
    // Works on a copy, so m_delta never holds details and delta() can be called again. Each nested
    // delta, built recursively, is appended to its parent row's details in (row, field) order.
    remote::Delta delta = m_delta;
    for (const auto& [place, nested] : m_nested)
        delta.rows[place.first].details.push_back(nested->delta());
    return delta;
}

// ---- FieldMapping ----

FieldMapping::FieldMapping(const Rows& source, const DeltaBuilder& target, const QStringList& names)
{
    for (const QString& name : names) {
        const qsizetype equals = name.indexOf(u'=');
        const QString to = equals < 0 ? name : name.left(equals);
        const QString from = equals < 0 ? name : name.mid(equals + 1);
        // Resolves both sides here, so an unknown target or source name throws once at
        // construction rather than per row. For example, "G_ID=ID" maps source ID to target G_ID.
        m_fields.append({target.fieldIndex(to), source.field(from)});
    }
}

void FieldMapping::append(IndexedValues& values, const Rows& source, int row) const
{
    // Appends source values unconverted; DeltaBuilder::assign converts them to the field's type.
    for (const auto& [to, from] : m_fields)
        values.append({to, source.packet().value(row, from)});
}

namespace {

QString firstError(const QList<remote::RowOutcome>& rows)
{
    // Searches depth first: a row's own error comes before errors in its details, and earlier rows
    // before later ones. The result is empty when there is no error.
    for (const remote::RowOutcome& row : rows) {
        if (!row.error.isEmpty())
            return row.error;
        if (const QString nested = firstError(row.details); !nested.isEmpty())
            return nested;
    }
    return QString();
}

} // namespace

QString firstError(const remote::ApplyResult& result)
{
    return firstError(result.rows);
}

// ---- Gauge ----

void Gauge::start(int maximum)
{
    m_position = 0;
    // Keeps the maximum at least 1, so start(0) still gives a nonzero range.
    m_maximum = std::max(1, maximum);
    m_report.setGauge(0, m_maximum);
}

void Gauge::step()
{
    // Clamps extra steps at the maximum, so surplus calls leave the gauge full.
    m_position = std::min(m_position + 1, m_maximum);
    m_report.setGauge(m_position, m_maximum);
}

void Gauge::reset()
{
    m_position = 0;
    m_maximum = 100;
    m_report.setGauge(0, m_maximum);
}

OtherBranches otherBranches(StepContext& context, const QString& column, int firstParameter)
{
    OtherBranches other;
    QStringList conditions;
    for (const QString& name : QStringList{context.branchName()} + formerBranchNames()) {
        // Each placeholder is firstParameter plus the values gathered so far. With firstParameter
        // 3 and names A then B, the condition is "lower(col) <> lower($3) and lower(col) <>
        // lower($4)" with values [A, B]. The column is inserted unquoted.
        conditions << QStringLiteral("lower(%1) <> lower($%2)").arg(column).arg(firstParameter + other.values.size());
        other.values.append(name);
    }
    other.condition = conditions.join(QStringLiteral(" and "));
    return other;
}

} // namespace kv::server::transfer
