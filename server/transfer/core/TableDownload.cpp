/*
 * Copies configured tables from the head office into the branch. runMode reads one mode's
 * definitions from downupTable in iorder and opens a transaction for each. Inside it, TableCopy
 * reads the head-office rows (only those changed since the last run when the table is timed) and
 * finds each row on the branch by its key columns through KeyedTableWriter. A row not found is
 * inserted, and a found row is updated only in InsertOrUpdate mode. downupTableField lists the
 * fields copied and how each is converted, and the run's start time becomes the mode's last-run
 * time.
 */
#include "transfer/core/TableDownload.h"

#include "transfer/core/HeadOfficeLink.h"
#include "transfer/core/KeyedTableWriter.h"
#include "transfer/core/TransferTexts.h"

#include "appserver/PacketReader.h"
#include "db/Database.h"
#include "headoffice/HeadOfficeSession.h"
#include "schema/Ddl.h"

#include <QRegularExpression>
#include <QScopeGuard>

namespace kv::server::transfer {

namespace {

// The values match the updown column that selects each mode's definitions.
enum class Mode { InsertOrUpdate = 0, NewRowsOnly = 1 };

// keyField naming this word matches goods combinations on their two codes.
const QString CombinationKey = QStringLiteral("B_GoodsCombine");
// IDENTITY_INSERT naming this table keeps the key column of a row found as it is.
const QString BarCodeTable = QStringLiteral("B_GoodsCodeBar");

// These are the DataType codes of downupTableField; any other code copies nothing for that field.
enum class DataType { Text = 1, Boolean = 2, Currency = 3 };

struct FieldCopy {
    QString name;
    int dataType = 0;
};

struct TableDefinition {
    qint64 id = 0;
    QString serverSql;
    QString clientSql;
    QString keyField;
    QString title;
    bool timed = false;
    QString timeField;
    QString identityTable;
    QString triggerTable;

    static TableDefinition of(const Rows& rows, int row)
    {
        // A table counts as timed only when isTime equals 1. The key, time, identity and trigger
        // names are trimmed.
        return {rows.value(row, QStringLiteral("Aut_ID")).toLongLong(), rows.text(row, QStringLiteral("serverSQL")),
                rows.text(row, QStringLiteral("ClientSQL")),       rows.text(row, QStringLiteral("keyField")).trimmed(),
                rows.text(row, QStringLiteral("showTitle")),      rows.value(row, QStringLiteral("isTime")).toInt() == 1,
                rows.text(row, QStringLiteral("TimeField")).trimmed(),
                rows.text(row, QStringLiteral("IDENTITY_INSERT")).trimmed(),
                rows.text(row, QStringLiteral("TRIGGER_Table")).trimmed()};
    }

    bool combination() const { return keyField.compare(CombinationKey, Qt::CaseInsensitive) == 0; }
    QStringList keyColumns() const
    {
        // A goods combination is matched on G_ID and C_G_ID together instead of on keyField
        // itself.
        return combination() ? QStringList{QStringLiteral("G_ID"), QStringLiteral("C_G_ID")} : QStringList{keyField};
    }
};

// The table ClientSQL reads: the base table of its first column that has one. The text is
// translated and prepared, never run.
QString targetTable(db::Database& branch, const QString& clientSql)
{
    // The first column with a base table decides, so a ClientSQL reading several tables writes
    // into its earliest such column's table.
    db::Statement statement = branch.prepareJet(clientSql);
    for (const db::ResultColumn& column : statement.columns()) {
        if (!column.baseTable.isEmpty())
            return column.baseTable;
    }
    throw StepError(QStringLiteral("ClientSQL 没有读取任何表：%1").arg(clientSql));
}

// A head-office value as its DataType copies it into a column of the kind: as text (which the
// column then reads as its own type), as a truth value, as money; nothing for another type.
std::optional<QVariant> copiedValue(const QVariant& value, int dataType, db::JetKind kind)
{
    const bool null = !value.isValid() || value.isNull();
    switch (DataType(dataType)) {
    case DataType::Text:
        // Renders the value as text and converts it to the target column's own field type.
        return null ? QVariant() : fieldValue(valueText(value), server::fieldTypeOf(kind));
    case DataType::Boolean:
        // A NULL truth value is written as false and a NULL currency as a default Money, never as
        // NULL.
        return null ? false : fieldValue(value, remote::FieldType::Boolean);
    case DataType::Currency:
        return null ? QVariant::fromValue(Money()) : fieldValue(value, remote::FieldType::Money);
    }
    return std::nullopt;
}

class TableCopy {
public:
    TableCopy(StepContext& context, Mode mode, Gauge& gauge) : m_context(context), m_mode(mode), m_gauge(gauge) {}

    void run(const TableDefinition& definition, const QDateTime& windowStart)
    {
        db::Database& branch = m_context.databases().branch();
        const Rows rows = headOfficeRows(definition, windowStart);
        // Two steps cover setting up the writer and reading the field list, plus one step per
        // logged row.
        m_gauge.start(rows.count() + 2);
        // The trigger table is only logged; nothing here switches triggers off.
        if (!definition.triggerTable.isEmpty())
            m_context.report().log(texts::TriggersStayOn.arg(definition.triggerTable));
        KeyedTableWriter writer(branch, targetTable(branch, definition.clientSql), definition.keyColumns());
        m_gauge.step();
        const QList<FieldCopy> fields = fieldsOf(branch, definition.id, writer.table());
        m_gauge.step();
        m_context.report().log(texts::Downloading.arg(definition.title));
        // Only when IDENTITY_INSERT names the bar-code table are key columns left out of updates,
        // so a found row keeps its key values.
        const bool keepKey = definition.identityTable.compare(BarCodeTable, Qt::CaseInsensitive) == 0;
        for (int row = 0; row < rows.count(); ++row) {
            m_context.waitWhilePaused();
            QVariantList key;
            for (const QString& column : definition.keyColumns())
                key.append(rows.value(row, column));
            // Only the first key column is shown in the log, e.g. G_ID for a combination.
            const QString shownKey = valueText(key.first());
            // InsertOrUpdate logs and steps the gauge for every row before the lookup. NewRowsOnly
            // does so only for rows not found and skips found rows silently.
            if (m_mode == Mode::InsertOrUpdate)
                logRow(definition, shownKey);
            const std::optional<qint64> found = writer.find(key);
            if (found && m_mode == Mode::NewRowsOnly)
                continue;
            if (m_mode == Mode::NewRowsOnly)
                logRow(definition, shownKey);
            if (found)
                writer.update(*found, values(rows, row, fields, writer.table(), keepKey ? definition.keyColumns() : QStringList()));
            else
                writer.insert(values(rows, row, fields, writer.table(), {}));
        }
    }

private:
    Rows headOfficeRows(const TableDefinition& definition, const QDateTime& windowStart)
    {
        QString sql = definition.serverSql;
        QVariantList params;
        // A timed table gets the window condition, with windowStart bound as $1.
        if (definition.timed) {
            sql = windowedServerSql(sql, definition.timeField);
            params.append(windowStart);
        }
        const bool progress = m_mode == Mode::InsertOrUpdate;
        if (progress)
            m_context.report().showProgressWindow(true);
        // The guard hides the progress window whether the read returns or throws.
        const auto hide = qScopeGuard([&] {
            if (progress)
                m_context.report().showProgressWindow(false);
        });
        return readHeadOffice(m_context.headOffice(), headoffice::GeneralProvider, sql, params);
    }

    static QList<FieldCopy> fieldsOf(db::Database& branch, qint64 definition, const db::CatalogTable& table)
    {
        const Rows rows = readBranch(branch,
                                     QStringLiteral("SELECT Field, DataType FROM %1.downupTableField "
                                                    "WHERE downupTableAut_ID = ? ORDER BY Aut_ID")
                                         .arg(SettingsSchema),
                                     {definition});
        QList<FieldCopy> fields;
        for (int row = 0; row < rows.count(); ++row) {
            const QString name = rows.text(row, QStringLiteral("Field")).trimmed();
            // Every configured field must exist in the target table, which lets values() use the
            // column without a null check.
            if (!table.column(name))
                throw StepError(QStringLiteral("表“%1”没有字段“%2”").arg(table.name, name));
            fields.append({name, int(rows.value(row, QStringLiteral("DataType")).toLongLong())});
        }
        return fields;
    }

    static FieldValues values(const Rows& rows, int row, const QList<FieldCopy>& fields, const db::CatalogTable& table,
                              const QStringList& keptColumns)
    {
        FieldValues values;
        for (const FieldCopy& field : fields) {
            if (keptColumns.contains(field.name, Qt::CaseInsensitive))
                continue;
            const db::CatalogColumn* column = table.column(field.name);
            if (const std::optional<QVariant> value = copiedValue(rows.value(row, field.name), field.dataType, column->type.kind))
                values.append({column->name, *value});
        }
        return values;
    }

    void logRow(const TableDefinition& definition, const QString& key)
    {
        m_gauge.step();
        m_context.report().log(texts::DownloadingRow.arg(definition.title + key));
    }

    StepContext& m_context;
    Mode m_mode;
    Gauge& m_gauge;
};

void runMode(StepContext& context, Mode mode)
{
    context.waitWhilePaused();
    db::Database& branch = context.databases().branch();
    // Each mode has its own last-run column, so one mode's run does not move the other's window.
    const QString lastRun = mode == Mode::InsertOrUpdate ? QStringLiteral("downDataDate") : QStringLiteral("onedownDataDate");
    // The window starts the clocks' tolerance early: a row the head office changed just before the
    // last run, by a clock behind this branch's, is taken again rather than never.
    const QDateTime windowStart = lastRunTime(branch, lastRun).addMSecs(-ClockToleranceMs);
    // Taken before any table is read, so rows changed during the run fall into the next window.
    const QDateTime runTime = context.now();
    const Rows definitions = readBranch(
        branch, QStringLiteral("SELECT * FROM %1.downupTable WHERE updown = ? ORDER BY iorder").arg(SettingsSchema), {int(mode)});
    Gauge gauge(context.report());
    TableCopy copy(context, mode, gauge);
    for (int row = 0; row < definitions.count(); ++row) {
        context.waitWhilePaused();
        // One transaction per table: tables committed earlier remain when a later one fails.
        db::Transaction table(branch);
        copy.run(TableDefinition::of(definitions, row), windowStart);
        // The last table's transaction carries the run's time.
        if (row == definitions.count() - 1)
            writeTransferSetting(branch, lastRun, runTime);
        table.commit();
    }
    // With no definitions, the run's time is still recorded, in a transaction of its own.
    if (definitions.isEmpty()) {
        db::Transaction time(branch);
        writeTransferSetting(branch, lastRun, runTime);
        time.commit();
    }
    gauge.reset();
    context.report().log(mode == Mode::InsertOrUpdate ? texts::TablesDone : texts::NewRowsDone);
}

} // namespace

QString windowedServerSql(const QString& serverSql, const QString& timeField)
{
    static const QRegularExpression where(QStringLiteral("\\bwhere\\b"), QRegularExpression::CaseInsensitiveOption);
    const QString field = schema::plainName(timeField);
    // A whole-word "where" anywhere in the text, in any case, makes the condition an added "and".
    // Otherwise a WHERE is appended, ending "where F>=$1 or F is null", so rows with no time are
    // always taken.
    if (serverSql.contains(where))
        return serverSql + QStringLiteral(" and (%1>=$1 or %1 is null)").arg(field);
    return serverSql + QStringLiteral(" where %1>=$1 or %1 is null").arg(field);
}

void downloadTables(StepContext& context)
{
    runMode(context, Mode::InsertOrUpdate);
}

void downloadNewRows(StepContext& context)
{
    runMode(context, Mode::NewRowsOnly);
}

} // namespace kv::server::transfer
