/*
 * Writes a branch's delta into the head office's PostgreSQL tables along two paths. applyDelta
 * hands PgDialect to the shared writeDelta rule, which asks it for column names, placeholder and
 * comparison syntax, ctid lookups locked FOR UPDATE, RETURNING reads and a savepoint for each row
 * that may be undone alone. PgWriteScope wraps the whole request in BEGIN and COMMIT or, inside an
 * open transaction, in a savepoint. copyInserts and copyInsertedParts instead stream uniform
 * inserts through one COPY FROM STDIN in its text form, handing it pieces of about a megabyte.
 * Both paths rely on PgTableCatalog to map a table's columns to quoted, lower-cased identifiers.
 */
#include "headoffice/PgApplyEngine.h"

#include "headoffice/PgPacketReader.h"
#include "pg/Identifiers.h"
#include "pg/PgError.h"
#include "pg/TypeOids.h"
#include "text/JetDate.h"
#include "text/Money.h"

#include <libpq-fe.h>

#include <charconv>
#include <optional>

namespace kv::headoffice {

using remote::ChangeKind;
using remote::Delta;
using remote::RowChange;
using remote::RowOutcome;

namespace {

// What a COPY is handed at a time.
constexpr qsizetype CopyPieceBytes = 1 << 20;

// Sorts a catalog column into the kinds the apply rule compares and binds differently: a Boolean
// field stored as a PostgreSQL bool is Boolean, any other Boolean field (a yes/no kept as a
// number) is YesNo, and Memo and Blob are Long.
server::ValueKind valueKind(const PgColumn& column)
{
    using remote::FieldType;
    switch (column.type) {
    case FieldType::Money:
        return server::ValueKind::Money;
    case FieldType::DateTime:
        return server::ValueKind::DateTime;
    case FieldType::Boolean:
        return column.typeOid == pg::oid::Bool ? server::ValueKind::Boolean : server::ValueKind::YesNo;
    case FieldType::Memo:
    case FieldType::Blob:
        return server::ValueKind::Long;
    default:
        return server::ValueKind::Plain;
    }
}

// The row a statement returned.
class PgStoredRow final : public server::StoredRow {
public:
    // Holds the whole result but reads only its first row; readRow builds one only when the
    // statement returned exactly one row.
    explicit PgStoredRow(pg::Result result) : m_result(std::move(result)) {}
    QVariant value(int column, remote::FieldType type) const override { return valueOf(m_result, 0, column, type); }

private:
    pg::Result m_result;
};

// Answers the shared apply rule's questions in PostgreSQL's terms; it keeps references to the
// connection and the catalog, so it must not outlive either of them.
class PgDialect final : public server::ApplyDialect {
public:
    PgDialect(pg::Connection& connection, PgTableCatalog& catalog) : m_connection(connection), m_catalog(catalog) {}

    // Each column's SQL name is its name lower-cased and quoted, the same name PostgreSQL gives an
    // unquoted identifier; a width is passed only for Text columns and is 0 for the rest.
    server::ApplyTable describe(const QString& name) override
    {
        const PgTable& table = m_catalog.table(name);
        server::ApplyTable described{table.name, table.sqlName, {}};
        for (const PgColumn& column : table.columns)
            described.columns.append({column.name, pg::quoteIdentifier(column.name.toLower()), valueKind(column),
                                      column.key, column.identity,
                                      column.type == remote::FieldType::Text ? column.width : 0});
        return described;
    }

    // Errors raised by the rule carry an empty SQLSTATE, only the message.
    [[noreturn]] void fail(const QString& message) const override { throw pg::PgError(QString(), message); }

    // Numbered placeholders: parameter 3 is written $3.
    QString parameter(int number) const override { return QStringLiteral("$%1").arg(number); }

    // Date-times match to the second, as the clients hold them.
    QString holds(const server::ApplyColumn& column, const QString& parameter) const override
    {
        switch (column.kind) {
        case server::ValueKind::DateTime:
            return QStringLiteral("date_trunc('second', %1) = %2::timestamp").arg(column.sqlName, parameter);
        case server::ValueKind::Boolean:
            return QStringLiteral("%1 = %2::boolean").arg(column.sqlName, parameter);
        case server::ValueKind::YesNo:
            // A yes/no kept as a number counts as true for any nonzero value, so a stored 2 still
            // matches a true parameter.
            return QStringLiteral("(%1 <> 0) = %2::boolean").arg(column.sqlName, parameter);
        default:
            return QStringLiteral("%1 = %2").arg(column.sqlName, parameter);
        }
    }

    // A yes/no stored as smallint takes 1 or 0; a QVariant bool binds as that already.
    QVariant bindable(const server::ApplyColumn& column, const QVariant& value) const override
    {
        // Only a true bool column gets the text true or false; an invalid value passes through
        // unchanged.
        if (column.kind == server::ValueKind::Boolean && value.isValid())
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return value;
    }

    // Rows are named by ctid, their physical position, and a found ctid is passed back cast to
    // tid.
    QString rowId() const override { return QStringLiteral("ctid"); }
    QString rowIdParameter(int number) const override { return QStringLiteral("$%1::tid").arg(number); }
    // The row found stays as found until the change is written.
    QString lockClause() const override { return QStringLiteral(" FOR UPDATE"); }

    // Keeps the first column of at most the first two rows, as text; two are enough to tell a
    // single match from several.
    QVariantList rowIds(const QString& sql, const QVariantList& values) override
    {
        const pg::Result rows = m_connection.query(sql, values);
        QVariantList found;
        for (int row = 0; row < rows.rowCount() && row < 2; ++row)
            found.append(rows.text(row, 0));
        return found;
    }

    std::unique_ptr<server::StoredRow> readRow(const QString& sql, const QVariantList& values) override
    {
        pg::Result rows = m_connection.query(sql, values);
        // Zero rows or more than one give no stored row.
        if (rows.rowCount() != 1)
            return nullptr;
        return std::make_unique<PgStoredRow>(std::move(rows));
    }

    void execute(const QString& sql, const QVariantList& values) override { m_connection.execute(sql, values); }

    std::unique_ptr<server::StoredRow> writeRow(const server::TablePlan& plan, const QString& sql,
                                                const QVariantList& values, const QVariant&) override
    {
        // The write statement itself returns the stored columns, so the row as written is read
        // back without a second query.
        return readRow(sql + QStringLiteral(" RETURNING ") + plan.storedColumns, values);
    }

    // An identity given explicitly moves the sequence on, so later generated ones never meet it.
    void generatedValueGiven(const server::TablePlan& plan, const server::ApplyColumn& column,
                             const QVariant& value) override
    {
        // pg_get_serial_sequence finds the column's sequence from the table and the lower-cased
        // column name; the sequence is set to the larger of the given value and its last value,
        // taken as 1 when it has none. Example: last value 50 and 120 given moves it to 120, so
        // the next generated is 121; 30 given leaves it at 50.
        m_connection.query(QStringLiteral("SELECT setval(s, greatest($3::bigint, coalesce(pg_sequence_last_value(s), 1)))"
                                          " FROM (SELECT pg_get_serial_sequence($1, $2)::regclass AS s) q"),
                           {plan.sqlTable, column.name.toLower(), value});
    }

    // A failed statement aborts the whole transaction on PostgreSQL: where the rows that succeed
    // are kept, each row is undone alone.
    void beginRow() override { m_connection.execute(QStringLiteral("SAVEPOINT kv_row")); }
    // Releasing merges the row's work into the enclosing transaction or savepoint.
    void keepRow() override { m_connection.execute(QStringLiteral("RELEASE SAVEPOINT kv_row")); }
    void undoRow() override
    {
        try {
            // Rolling back to the savepoint clears the aborted state a failed row left, and the
            // release then drops it so savepoints do not pile up from row to row.
            m_connection.execute(QStringLiteral("ROLLBACK TO SAVEPOINT kv_row"));
            m_connection.execute(QStringLiteral("RELEASE SAVEPOINT kv_row"));
        } catch (const pg::PgError&) {
            // The connection is gone; the scope's rollback says so.
        }
    }

private:
    pg::Connection& m_connection;
    PgTableCatalog& m_catalog;
};

// Text in COPY's text form: backslash, tab and line breaks escaped, the runs between copied whole.
void appendCopyText(QByteArray& line, QByteArrayView text)
{
    // start marks the first byte not yet copied; plain runs are appended whole and only the four
    // special bytes are replaced. Example: a, tab, b becomes a, backslash, t, b.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* escaped = c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
        if (!escaped)
            continue;
        line.append(text.sliced(start, i - start));
        line += escaped;
        start = i + 1;
    }
    line.append(text.sliced(start));
}

// A value in COPY's text form for its column: NULL as \N, backslash, tab and line breaks escaped.
void appendCopyValue(QByteArray& line, const server::BoundColumn& bound, const QVariant& value)
{
    // Nulls as the delta marks them become COPY's null marker.
    if (server::isNullInDelta(value)) {
        line += "\\N";
        return;
    }
    QByteArray text;
    if (value.metaType() == QMetaType::fromType<Money>()) {
        text = value.value<Money>().toString().toUtf8();
    } else {
        switch (value.metaType().id()) {
        case QMetaType::Bool:
            // A bool goes to a bool column as t or f and to a numeric yes/no column as 1 or 0.
            text = bound.column.kind == server::ValueKind::Boolean ? (value.toBool() ? "t" : "f") : (value.toBool() ? "1" : "0");
            break;
        case QMetaType::Double:
            // Seventeen significant digits reproduce any double exactly.
            text = QByteArray::number(value.toDouble(), 'g', 17);
            break;
        case QMetaType::QDateTime:
            // Date-times are written to the second, in a form PostgreSQL's timestamp input reads.
            text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
            break;
        case QMetaType::QByteArray:
            // Bytes become bytea hex input; the escape pass below doubles its backslash, as COPY's
            // text form needs.
            text = "\\x" + value.toByteArray().toHex();
            break;
        default:
            text = value.toString().toUtf8();
            break;
        }
    }
    appendCopyText(line, text);
}

// How COPY's text form takes the values of a field in column form.
struct CopyColumn {
    remote::FieldType type = remote::FieldType::Text;
    bool boolean = false;   // a boolean column; a yes/no kept as smallint otherwise
};

// Table and column names are compared ignoring case.
bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The table's columns the delta's fields write, in their order, and their quoted names.
QList<CopyColumn> copyColumns(const PgTable& table, const Delta& delta, QStringList& names)
{
    QList<CopyColumn> columns;
    for (const remote::FieldDef& field : delta.fields) {
        // A field names its column by baseColumn when it has one, else by its own name, and must
        // come from this very table.
        const QString name = field.baseColumn.isEmpty() ? field.name : field.baseColumn;
        const PgColumn* column = sameName(field.baseTable, table.name) ? table.column(name) : nullptr;
        if (!column)
            throw pg::PgError(QString(), QStringLiteral("表 %1 没有列 %2").arg(table.name, name));
        if (column->type != field.type)
            throw pg::PgError(QString(), QStringLiteral("列 %1 的类型不对").arg(column->name));
        if (column->identity)
            throw pg::PgError(QString(), QStringLiteral("列 %1 由总部编号，分店不能给出").arg(column->name));
        // names and the returned list stay in field order, so field i of each part lines up with
        // COPY column i.
        names.append(pg::quoteIdentifier(column->name.toLower()));
        // Whether the column is a true bool decides whether booleans are written as t/f or as 1/0.
        columns.append({field.type, column->typeOid == pg::oid::Bool});
    }
    return columns;
}

template <typename Number>
void appendNumber(QByteArray& line, Number value)
{
    // 32 bytes hold any 64-bit integer and the shortest form of any double.
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    line.append(text, written.ptr - text);
}

// Units of 1/10 000 as a decimal with four places.
void appendMoneyUnits(QByteArray& line, qint64 units)
{
    // Negating through an unsigned value also handles the most negative qint64. Example: -12345
    // units gives -1.2345 and 5 units gives 0.0005.
    const quint64 magnitude = units < 0 ? 0 - quint64(units) : quint64(units);
    if (units < 0)
        line += '-';
    appendNumber(line, magnitude / 10000);
    const auto fraction = unsigned(magnitude % 10000);
    // All four places are written, with leading zeros kept.
    const char places[] = {'.', char('0' + fraction / 1000), char('0' + fraction / 100 % 10), char('0' + fraction / 10 % 10),
                           char('0' + fraction % 10)};
    line.append(places, sizeof places);
}

// One value of a column in COPY's text form; a day number outside the years a date-time takes
// refuses the COPY.
void appendCopyCell(QByteArray& line, const remote::Column& column, qsizetype row, const CopyColumn& copied)
{
    using remote::FieldType;
    if (column.isNull(row)) {
        line += "\\N";
        return;
    }
    switch (copied.type) {
    case FieldType::Integer:
        appendNumber(line, column.integerAt(row));
        return;
    case FieldType::Money:
        appendMoneyUnits(line, column.integerAt(row));
        return;
    case FieldType::Boolean:
        // Booleans arrive as integers: nonzero is true, written t/f or 1/0 by the column's
        // storage.
        line += column.integerAt(row) != 0 ? (copied.boolean ? 't' : '1') : (copied.boolean ? 'f' : '0');
        return;
    case FieldType::Double:
        // The shortest text that reads back as the same double.
        appendNumber(line, column.doubleAt(row));
        return;
    case FieldType::DateTime: {
        // jetDaysText gives an empty string for a day number it cannot turn into a date-time, and
        // the whole COPY is then refused.
        const QString text = jetDaysText(column.doubleAt(row));
        if (text.isEmpty())
            throw pg::PgError(QString(), QStringLiteral("日期 %1 超出范围").arg(column.doubleAt(row)));
        line += text.toLatin1();
        return;
    }
    case FieldType::Blob:
        // Written already in COPY's escaped form, two backslashes then x and the hex digits, so no
        // escape pass follows.
        line += "\\\\x" + column.bytesAt(row).toByteArray().toHex();
        return;
    case FieldType::Text:
    case FieldType::Memo:
        appendCopyText(line, column.bytesAt(row));
        return;
    case FieldType::Dataset:
        break;
    }
    // Only a nested dataset reaches here; it has no column form in a COPY.
    throw pg::PgError(QString(), QStringLiteral("明细数据不能按列写入"));
}

} // namespace

// Every nullopt is returned before the COPY starts: an empty delta, or any row that is not a plain
// insert, has nested details, or assigns a different set of fields than the first row.
std::optional<remote::ApplyResult> copyInserts(pg::Connection& connection, PgTableCatalog& catalog, const Delta& delta)
{
    if (delta.rows.isEmpty())
        return std::nullopt;
    const QList<bool>& assigned = delta.rows.first().assigned;
    for (const RowChange& row : delta.rows) {
        if (row.kind != ChangeKind::Insert || !row.details.empty() || row.assigned != assigned)
            return std::nullopt;
    }
    PgDialect dialect(connection, catalog);
    // The shared plan binds each delta field to a described column; only the fields the rows
    // assign are copied, so the other columns take their database defaults.
    const server::TablePlan plan = server::planFor(dialect, delta);
    QList<server::BoundColumn> columns;
    QStringList names;
    for (const server::BoundColumn& bound : plan.columns) {
        if (!assigned.value(bound.field))
            continue;
        if (bound.column.generated)
            return std::nullopt;   // an identity given explicitly moves its sequence: row by row
        columns.append(bound);
        names.append(bound.column.sqlName);
    }
    // A delta assigning no fields leaves COPY no column to name, so it goes row by row.
    if (columns.isEmpty())
        return std::nullopt;
    pg::CopyIn copy = connection.copyIn(
        QStringLiteral("COPY %1 (%2) FROM STDIN").arg(plan.sqlTable, names.join(QStringLiteral(", "))));
    QByteArray piece;
    remote::ApplyResult result;
    for (int row = 0; row < delta.rows.size(); ++row) {
        // values is indexed by delta field number, which BoundColumn::field holds; QList::value
        // gives a default QVariant for an index past the end.
        const QVariantList& values = delta.rows[row].current;
        for (int i = 0; i < columns.size(); ++i) {
            if (i > 0)
                piece += '\t';
            appendCopyValue(piece, columns[i], values.value(columns[i].field));
        }
        piece += '\n';
        // Pieces go to COPY once they pass CopyPieceBytes, so memory stays near one megabyte
        // however many rows the delta holds.
        if (piece.size() >= CopyPieceBytes) {
            copy.put(piece);
            piece.resize(0);   // keeps its room for the next piece
        }
        // Each row's outcome carries only its position; the rest is left empty.
        result.rows.append(RowOutcome{row, {}, {}, {}});
    }
    // The last, partly filled piece goes out before finish ends the COPY.
    copy.put(piece);
    copy.finish();
    return result;
}

qint64 copyInsertedParts(pg::Connection& connection, PgTableCatalog& catalog, const Delta& delta)
{
    // The table is the one the delta updates; copyColumns checks every field against it before any
    // data is sent.
    const PgTable& table = catalog.table(server::updateTableOf(delta));
    QStringList names;
    const QList<CopyColumn> columns = copyColumns(table, delta, names);
    if (columns.isEmpty())
        throw pg::PgError(QString(), QStringLiteral("新行没有字段"));
    pg::CopyIn copy =
        connection.copyIn(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table.sqlName, names.join(QStringLiteral(", "))));
    QByteArray piece;
    // The extra eighth leaves room for the row that pushes a piece past CopyPieceBytes.
    piece.reserve(CopyPieceBytes + CopyPieceBytes / 8);
    std::vector<const remote::Column*> values(columns.size());
    for (const remote::DataPacket& part : delta.insertedParts) {
        // Each part holds the fields' columns in the same order, so column i of a part is field i;
        // the pointers are refreshed for every part.
        for (int i = 0; i < columns.size(); ++i)
            values[i] = &part.column(i);
        for (qsizetype row = 0; row < part.rowCount(); ++row) {
            for (int i = 0; i < columns.size(); ++i) {
                if (i > 0)
                    piece += '\t';
                appendCopyCell(piece, *values[i], row, columns[i]);
            }
            piece += '\n';
            if (piece.size() >= CopyPieceBytes) {
                copy.put(piece);
                piece.resize(0);   // keeps its room for the next piece
            }
        }
    }
    copy.put(piece);
    // finish reports the rows COPY stored, which is the count returned.
    return copy.finish();
}

remote::ApplyResult applyDelta(pg::Connection& connection, PgTableCatalog& catalog, const Delta& delta,
                               const PgApplyOptions& options)
{
    PgDialect dialect(connection, catalog);
    // The apply runs inside a PgWriteScope built on this same connection.
    return server::writeDelta<PgWriteScope>(dialect, delta, options, connection);
}

PgWriteScope::PgWriteScope(pg::Connection& connection) : m_connection(connection)
{
    // Inside an open transaction (DBTran) the request gets a savepoint, so a failure undoes only
    // this request; otherwise it opens a transaction of its own.
    m_savepoint = m_connection.inTransaction();
    m_connection.execute(m_savepoint ? QStringLiteral("SAVEPOINT kv_request") : QStringLiteral("BEGIN"));
}

PgWriteScope::~PgWriteScope()
{
    // After commit there is nothing left to undo.
    if (!m_open)
        return;
    try {
        // A savepoint is rolled back to and then released, leaving the outer transaction usable; a
        // transaction of its own is rolled back whole.
        if (m_savepoint) {
            m_connection.execute(QStringLiteral("ROLLBACK TO SAVEPOINT kv_request"));
            m_connection.execute(QStringLiteral("RELEASE SAVEPOINT kv_request"));
        } else {
            m_connection.execute(QStringLiteral("ROLLBACK"));
        }
    } catch (const pg::PgError&) {
        // A connection that is gone has rolled back by itself.
    }
}

void PgWriteScope::commit()
{
    // A transaction a failed statement aborted would only be rolled back by COMMIT.
    if (PQtransactionStatus(m_connection.handle()) == PQTRANS_INERROR)
        throw pg::PgError(QStringLiteral("25P02"), QStringLiteral("the transaction was aborted by an earlier error"));
    // Cleared before the statement runs, so a failing COMMIT or RELEASE is not followed by a
    // rollback from the destructor.
    m_open = false;
    m_connection.execute(m_savepoint ? QStringLiteral("RELEASE SAVEPOINT kv_request") : QStringLiteral("COMMIT"));
}

} // namespace kv::headoffice
