/*
 * Imports sheet rows into a server table in two phases. First, prepareRows matches each template
 * column to a table field by case-insensitive name and turns every data row into an insert change;
 * it stops at the first value that cannot be converted. Only after that does run send the changes,
 * in parts of RowsPerApply rows, inside one ServerTransaction. Any exit before commit leaves the
 * rollback to the transaction's destructor, so either all rows are kept or none. serverFailure
 * turns a server message into a row, column and reason. Server refusals become result failures,
 * while other remote errors are rethrown.
 */
#include "framework/excel/ExcelImport.h"

#include "dataset/DatasetErrors.h"
#include "dataset/FieldValue.h"
#include "remote/Connection.h"

#include <QRegularExpression>

namespace kv {

namespace {

using remote::FieldType;

const QString TargetProvider = QStringLiteral("DPSQL1");
constexpr int RowsPerApply = 5000;

// Names the expected kind of value in a conversion failure. Text and any type not listed get the
// generic word.
QString typeWord(FieldType type)
{
    switch (type) {
    case FieldType::Integer: return QStringLiteral("整数");
    case FieldType::Double: return QStringLiteral("数字");
    case FieldType::Money: return QStringLiteral("金额");
    case FieldType::DateTime: return QStringLiteral("日期");
    case FieldType::Boolean: return QStringLiteral("是否值");
    default: return QStringLiteral("值");
    }
}

bool isTextType(FieldType type)
{
    return type == FieldType::Text || type == FieldType::Memo;
}

// A cell as the value a field of the type takes: text columns get the text the sheet shows (a
// long code keeps its digits), others the cell's own value, so numbers, dates and booleans need
// no reading back from text.
QVariant cellValue(const report::SheetCell& cell, FieldType type)
{
    // An empty cell gives its text for every field type. prepareRows can then skip it as "nothing
    // given" when that text is empty.
    if (isTextType(type) || cell.kind == report::SheetCellKind::Empty)
        return cell.text;
    return cell.value;
}

// The transaction of the import: rolled back unless committed.
class ServerTransaction {
public:
    // The transaction starts in the constructor, so this object is created only around the
    // applies.
    explicit ServerTransaction(remote::Connection& connection) : m_connection(connection) { m_connection.dbTran(); }
    ~ServerTransaction()
    {
        // After commit the destructor does nothing. On any other exit, whether an early return or
        // an exception, it rolls back.
        if (!m_open)
            return;
        // A RemoteError from the rollback is swallowed, so the destructor never throws while
        // another RemoteError is unwinding the stack.
        try {
            m_connection.dbRoll();
        } catch (const remote::RemoteError&) {
            // The server rolls back a transaction whose connection is gone.
        }
    }
    void commit()
    {
        // The flag is cleared before dbComit, so if the commit itself throws, no rollback is sent
        // afterwards.
        m_open = false;
        m_connection.dbComit();
    }

private:
    remote::Connection& m_connection;
    bool m_open = true;
};

} // namespace

// Working state of one run. fieldOfColumn[i] is the index into fields for columns[i], and firstRow
// is the sheet row of delta.rows[0].
struct ExcelImporter::Target {
    QList<remote::FieldDef> fields;
    QList<TemplateColumn> columns;
    QList<int> fieldOfColumn;   // per template column
    remote::Delta delta;
    int firstRow = 2;
};

ExcelImporter::ExcelImporter(remote::Connection& connection, QString tableName, QString defaultValue)
    : m_connection(connection), m_tableName(std::move(tableName)), m_defaultValue(std::move(defaultValue))
{
}

int ExcelImporter::lastDataRow(const report::Sheet& sheet)
{
    // Example: titles in row 1, data in rows 2–4, and an empty first cell in row 5. The loop stops
    // at 5 and the function returns 4. An empty row 2 returns 1, so no data rows are read.
    int row = 2;
    while (row <= sheet.rowCount() && !sheet.text(row, 1).isEmpty())
        ++row;
    return row - 1;
}

ImportResult ExcelImporter::run(const report::Sheet& sheet, const QList<TemplateColumn>& columns)
{
    Target target;
    target.columns = columns;
    try {
        // The condition 1<>1 returns no rows, only the column definitions of the table.
        target.fields = m_connection.open(TargetProvider, QStringLiteral("select * from %1 where 1<>1").arg(m_tableName)).fields;
    } catch (const remote::RemoteError& error) {
        // Only a server refusal, such as an unknown table, becomes a failure with no row attached.
        // Other kinds of error propagate to the caller.
        if (error.kind() != remote::ErrorKind::ServerError)
            throw;
        return {0, ImportFailure{0, 0, m_tableName, error.message()}};
    }
    if (auto failure = prepareRows(sheet, columns, target))
        return {0, std::move(failure)};
    // With no data rows, nothing is sent and no transaction is opened. The result reads as
    // committed with 0 rows.
    const int rows = int(target.delta.rows.size());
    if (rows == 0)
        return {0, std::nullopt};

    try {
        ServerTransaction transaction(m_connection);
        // Applied in parts, so that no request of a large sheet outgrows a frame of the wire.
        for (int first = 0; first < rows; first += RowsPerApply) {
            remote::Delta part;
            part.fields = target.delta.fields;
            // Example: 12000 rows are sent as rows 0–4999, 5000–9999 and 10000–11999.
            part.rows = target.delta.rows.mid(first, RowsPerApply);
            const remote::ApplyResult result = m_connection.apply(TargetProvider, part, 0);
            for (const remote::RowOutcome& outcome : result.rows) {
                if (!outcome.error.isEmpty())
                    return {0, serverFailure(outcome.error, target.firstRow + first + outcome.row, target)};
            }
            // A nonzero error count with no row message still fails the whole import, with no row
            // and no reason.
            if (result.errorCount > 0)
                return {0, serverFailure(QString(), 0, target)};
        }
        transaction.commit();
    } catch (const remote::RemoteError& error) {
        if (error.kind() != remote::ErrorKind::ServerError)
            throw;
        return {0, serverFailure(error.message(), 0, target)};
    }
    // Rows are counted as saved only after the commit has succeeded.
    return {rows, std::nullopt};
}

std::optional<ImportFailure> ExcelImporter::prepareRows(const report::Sheet& sheet, const QList<TemplateColumn>& columns,
                                                        Target& target) const
{
    for (const TemplateColumn& column : columns) {
        // Takes the first field whose name matches, ignoring case. A column with no matching field
        // stops the import before any row is read, reported with sheet row 0.
        int field = -1;
        for (int i = 0; i < target.fields.size() && field < 0; ++i) {
            if (target.fields[i].name.compare(column.field, Qt::CaseInsensitive) == 0)
                field = i;
        }
        if (field < 0) {
            return ImportFailure{0, column.sheetColumn, column.field,
                                 QStringLiteral("数据表%1中没有这个字段，请检查导入模版").arg(m_tableName)};
        }
        target.fieldOfColumn << field;
    }
    target.delta.fields = target.fields;
    const int last = lastDataRow(sheet);
    for (int row = target.firstRow; row <= last; ++row) {
        remote::RowChange change;
        change.kind = remote::ChangeKind::Insert;
        // current holds one slot per table field, and assigned starts all false. Only fields that
        // are actually given a value are marked.
        change.current = QVariantList(target.fields.size());
        change.assigned = QList<bool>(target.fields.size(), false);
        for (int i = 0; i < columns.size(); ++i) {
            const TemplateColumn& column = columns[i];
            const remote::FieldDef& def = target.fields[target.fieldOfColumn[i]];
            // The value's source, in order of precedence: the sheet cell when sheetColumn > 0,
            // else a non-empty fixedValue, else the caller's default.
            const QVariant given = column.sheetColumn > 0 ? cellValue(sheet.cell(row, column.sheetColumn), def.type)
                : !column.fixedValue.isEmpty()            ? QVariant(column.fixedValue)
                                                          : QVariant(m_defaultValue);
            // Nothing given leaves the column to the table's default, as a new record's editor
            // leaves a field nobody filled in.
            if (given.toString().isEmpty() && given.typeId() == QMetaType::QString)
                continue;
            try {
                change.current[target.fieldOfColumn[i]] = convertValue(given, def);
            } catch (const FieldConversionError&) {
                // The message quotes the text the sheet shows rather than the cell's value, so it
                // matches what the operator sees.
                const QString shown = column.sheetColumn > 0 ? sheet.text(row, column.sheetColumn) : given.toString();
                return ImportFailure{row, column.sheetColumn,
                                     column.columnTitle.isEmpty() ? column.field : column.columnTitle,
                                     QStringLiteral("“%1”不是有效的%2").arg(shown, typeWord(def.type))};
            }
            change.assigned[target.fieldOfColumn[i]] = true;
        }
        target.delta.rows.append(std::move(change));
    }
    return std::nullopt;
}

ImportFailure ExcelImporter::serverFailure(const QString& message, int sheetRow, const Target& target) const
{
    // The raw message is the starting reason, so a message that matches no known constraint is
    // passed through unchanged.
    ImportFailure failure{sheetRow, 0, QString(), message};
    // SQLite names the table column of a broken unique index or NOT NULL: "UNIQUE constraint
    // failed: T.C"; a CHECK names its expression.
    static const QRegularExpression constraint(QStringLiteral("(UNIQUE|NOT NULL|CHECK) constraint failed: (?:\\w+\\.)?(\\w+)"));
    const QRegularExpressionMatch match = constraint.match(message);
    if (!match.hasMatch())
        return failure;
    const QString kind = match.captured(1);
    // A CHECK failure names an expression, not a column, so no column is filled in.
    if (kind == u"CHECK") {
        failure.reason = QStringLiteral("有不能保存的值");
        return failure;
    }
    failure.reason = kind == u"UNIQUE" ? QStringLiteral("与已有的记录重复") : QStringLiteral("不能为空");
    // Example: "UNIQUE constraint failed: T.Code" gives the column Code. A template column whose
    // field is "code" then supplies its sheet column and title.
    failure.column = match.captured(2);
    for (const TemplateColumn& column : target.columns) {
        if (column.field.compare(failure.column, Qt::CaseInsensitive) == 0) {
            failure.sheetColumn = column.sheetColumn;
            if (!column.columnTitle.isEmpty())
                failure.column = column.columnTitle;
            break;
        }
    }
    return failure;
}

} // namespace kv
