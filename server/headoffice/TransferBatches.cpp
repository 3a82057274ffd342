#include "headoffice/TransferBatches.h"

#include "appserver/ApplyEngine.h"
#include "headoffice/PgApplyEngine.h"
#include "pg/PgError.h"
#include "text/LogWriter.h"

#include <optional>

namespace kv::headoffice {

using remote::ChangeKind;
using remote::Delta;
using remote::RowChange;

namespace {

const QString LogSection = QStringLiteral("FDServer");

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Tables the branches read onwards from the highest Aut_ID they took (stored-value movements,
// retail lines, gifts, points adjustments). Their batches write one at a time, so that ids are handed out in the order the
// rows become visible and no branch passes over a row another batch is still writing.
const QStringList& tablesReadByHighestId()
{
    static const QStringList tables = {QStringLiteral("p_vipmoney"), QStringLiteral("l_pbillflow"),
                                       QStringLiteral("p_vipgoodslist"), QStringLiteral("p_vipaddrecord")};
    return tables;
}

void waitForOtherWriters(pg::Connection& connection, const Delta& rows)
{
    const QString table = server::updateTableOf(rows).toLower();
    if (tablesReadByHighestId().contains(table))
        connection.execute(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(table));
}

struct BatchIdentity {
    QString guid;
    QString step;
    qint64 number = 0;

    QString describe() const { return QStringLiteral("%1 #%2").arg(step).arg(number); }
};

int requiredField(const Delta& delta, const QString& name)
{
    for (int i = 0; i < delta.fields.size(); ++i) {
        if (sameName(delta.fields[i].name, name))
            return i;
    }
    throw pg::PgError(QString(), QStringLiteral("a transfer batch needs the field %1").arg(name));
}

BatchIdentity identityOf(const Delta& delta)
{
    if (delta.rows.size() != 1 || delta.rows.first().kind != ChangeKind::Insert)
        throw pg::PgError(QString(), QStringLiteral("a transfer batch inserts exactly one row of %1").arg(BatchTable));
    const RowChange& row = delta.rows.first();
    const QVariant guid = row.current.value(requiredField(delta, BatchGuidField));
    const QVariant step = row.current.value(requiredField(delta, BatchStepField));
    const QVariant number = row.current.value(requiredField(delta, BatchNumberField));
    if (server::isNullInDelta(guid) || server::isNullInDelta(step) || server::isNullInDelta(number))
        throw pg::PgError(QString(), QStringLiteral("a transfer batch names its branch, step and number"));
    return {guid.toString(), step.toString(), number.toLongLong()};
}

bool isHeld(pg::Connection& connection, const BatchIdentity& batch)
{
    return connection
               .query(QStringLiteral("SELECT 1 FROM l_transferbatch WHERE lower(branchguid) = lower($1) "
                                     "AND lower(step) = lower($2) AND batchno = $3"),
                      {batch.guid, batch.step, batch.number})
               .rowCount()
        > 0;
}

// A row the head office could not write says which it was: its table and its place in the batch,
// before the reason.
void nameFailedRows(QList<remote::RowOutcome>& rows, const QString& table)
{
    for (remote::RowOutcome& row : rows) {
        if (!row.error.isEmpty())
            row.error = QStringLiteral("%1 第 %2 行：%3").arg(table).arg(row.row + 1).arg(row.error);
    }
}

// The COMMIT went out and the connection broke before its answer came. A new connection finds out
// whether it took effect: its insert of the batch's row waits for a transaction that may still be
// committing it, then either meets the row (applied) or takes its place (not applied; undone again
// at once). Nullopt when it cannot be found out.
std::optional<bool> appliedAfterLostCommit(const pg::ConnectionValues& values, const BatchIdentity& batch,
                                           const QDateTime& appliedAt)
{
    try {
        pg::Connection probe = pg::Connection::open(values);
        probe.execute(QStringLiteral("SET lock_timeout = '30s'"));
        const pg::Transaction undone(probe);
        probe.execute(QStringLiteral("INSERT INTO l_transferbatch (branchguid, step, batchno, appliedat) "
                                     "VALUES ($1, $2, $3, $4)"),
                      {batch.guid, batch.step, batch.number, appliedAt});
        return false;
    } catch (const pg::PgError& error) {
        if (error.sqlState() == QLatin1String(pg::sqlstate::UniqueViolation))
            return true;
        return std::nullopt;
    }
}

remote::ApplyResult refused(const QString& message, const BatchOptions& options)
{
    return refusedApply(message, options.errorLogPath);
}

} // namespace

remote::ApplyResult refusedApply(const QString& message, const QString& errorLogPath)
{
    appendLogEntry(errorLogPath, LogSection, message);
    remote::ApplyResult result;
    result.errorCount = 1;
    result.rows.append(remote::RowOutcome{0, message, {}, {}});
    return result;
}

bool isTransferBatch(const Delta& delta)
{
    for (const remote::FieldDef& field : delta.fields) {
        if (sameName(field.baseTable, BatchTable))
            return sameName(server::updateTableOf(delta), BatchTable);
    }
    return false;
}

remote::ApplyResult applyTransferBatch(pg::Connection& connection, PgTableCatalog& catalog, const Delta& delta,
                                       const BatchOptions& options)
{
    const BatchIdentity batch = identityOf(delta);
    PgWriteScope scope(connection);
    if (!sameName(batch.guid, options.branch.guid))
        return refused(QStringLiteral("传输批次 %1 写的分店标识 %2 不是本连接的分店 %3，整批拒收。")
                           .arg(batch.describe(), batch.guid, options.branch.name),
                       options);
    const std::optional<BoundBranch> branch = currentBranch(connection, options.branch);
    if (!branch)
        return refused(QStringLiteral("传输批次 %1 来自未注册的分店 %2，整批拒收。").arg(batch.describe(), batch.guid), options);
    remote::ApplyResult result;
    result.rows.append(remote::RowOutcome{0, {}, {}, {}});
    // Sent again after its answer was lost: it stands as applied.
    if (isHeld(connection, batch))
        return result;
    for (const Delta& nested : delta.rows.first().details) {
        if (const std::optional<QString> foreign = refusedBranchWrite(connection, catalog, *branch, nested))
            return refused(QStringLiteral("传输批次 %1 被拒收：%2").arg(batch.describe(), *foreign), options);
    }
    try {
        connection.execute(QStringLiteral("INSERT INTO l_transferbatch (branchguid, step, batchno, appliedat) "
                                          "VALUES ($1, $2, $3, $4)"),
                           {batch.guid, batch.step, batch.number, options.appliedAt});
    } catch (const pg::PgError& error) {
        // Sent again while the head office was still applying its first sending, which has
        // committed meanwhile: it stands as applied, like a batch found held above.
        if (error.sqlState() == QLatin1String(pg::sqlstate::UniqueViolation))
            return result;
        throw;
    }
    PgApplyOptions applyOptions;
    applyOptions.errorLogPath = options.errorLogPath;
    for (const Delta& nested : delta.rows.first().details) {
        // The rows of an upload by the thousand: a COPY where the changes only insert, straight from
        // the columns where they came in column form.
        waitForOtherWriters(connection, nested);
        std::optional<remote::ApplyResult> applied;
        try {
            if (nested.inColumns()) {
                copyInsertedParts(connection, catalog, nested);
                continue;
            }
            applied = copyInserts(connection, catalog, nested);
        } catch (const pg::PgError& error) {
            return refused(QStringLiteral("传输批次 %1 未能写入：%2").arg(batch.describe(), error.message()), options);
        }
        if (!applied) {
            applied = applyDelta(connection, catalog, nested, applyOptions);
            nameFailedRows(applied->rows, server::updateTableOf(nested));
        }
        result.rows.first().details.append(applied->rows);
        if (applied->errorCount > 0) {
            result.errorCount = applied->errorCount;
            return result;   // the scope undoes the batch and its row
        }
    }
    try {
        scope.commit();
    } catch (const pg::PgError&) {
        if (!connection.isBroken())
            throw;
        const std::optional<bool> applied = appliedAfterLostCommit(connection.values(), batch, options.appliedAt);
        if (!applied)
            throw pg::PgError(QString::fromLatin1(pg::sqlstate::ConnectionFailure),
                              QStringLiteral("the database's answer to the commit of transfer batch %1 was lost, and whether "
                                             "it took effect could not be found out; the branch sends it again")
                                  .arg(batch.describe()));
        if (!*applied)
            return refused(QStringLiteral("传输批次 %1 提交时与数据库的连接中断，没有保存，下次传输时重新发送。").arg(batch.describe()),
                           options);
    }
    return result;
}

remote::Delta transferBatchDelta(const QString& guid, const QString& step, qint64 number, const remote::Delta& changes)
{
    const auto field = [](const QString& name, remote::FieldType type) {
        remote::FieldDef def;
        def.name = name;
        def.type = type;
        def.baseTable = BatchTable;
        def.baseColumn = name;
        return def;
    };
    remote::FieldDef rows;
    rows.name = BatchRowsField;
    rows.type = remote::FieldType::Dataset;
    rows.detailFields = changes.fields;
    remote::Delta delta;
    delta.fields = {field(BatchGuidField, remote::FieldType::Text),
                    field(BatchStepField, remote::FieldType::Text),
                    field(BatchNumberField, remote::FieldType::Integer), rows};
    remote::RowChange row;
    row.kind = remote::ChangeKind::Insert;
    row.current = {guid, step, number, QVariant()};
    row.assigned = {true, true, true, false};
    remote::Delta nested = changes;
    nested.parentField = 3;
    row.details.push_back(std::move(nested));
    delta.rows.append(std::move(row));
    return delta;
}

} // namespace kv::headoffice
