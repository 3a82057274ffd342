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

// The columns by which a row names the branch it belongs to; for bill heads either the sending or
// the receiving branch will do (an acceptance updates the head of a transfer it received).
struct BranchColumns {
    QString table;
    QStringList columns;
    bool eitherOne = false;
};

const QList<BranchColumns>& branchColumns()
{
    static const QList<BranchColumns> rules = {
        {QStringLiteral("L_SaleOut"), {QStringLiteral("L_ID"), QStringLiteral("IL_ID")}, true},
        {QStringLiteral("L_StoreGoodsSum"), {QStringLiteral("L_ID")}},
        {QStringLiteral("L_BillFlow"), {QStringLiteral("L_ID")}},
        {QStringLiteral("L_PBillFlow"), {QStringLiteral("L_ID")}},
        {QStringLiteral("P_VIPGoodsList"), {QStringLiteral("F_ID")}},
        {QStringLiteral("P_VIPAddRecord"), {QStringLiteral("F_ID")}},
        {QStringLiteral("P_VIPMoney"), {QStringLiteral("F_Name"), QStringLiteral("F_ID")}},
    };
    return rules;
}

// Tables the branches read onwards from the highest Aut_ID they took (stored-value movements,
// retail lines). Their batches write one at a time, so that ids are handed out in the order the
// rows become visible and no branch passes over a row another batch is still writing.
const QStringList& tablesReadByHighestId()
{
    static const QStringList tables = {QStringLiteral("p_vipmoney"), QStringLiteral("l_pbillflow")};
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

// The one registered branch of the GUID; empty when there is none.
QString registeredBranch(pg::Connection& connection, const QString& guid)
{
    const pg::Result branch =
        connection.query(QStringLiteral("SELECT l_name FROM l_fd WHERE lower(guid) = lower($1) AND isreg = 1"), {guid});
    return branch.rowCount() == 1 ? branch.text(0, 0) : QString();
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

// A row value of one of the table's branch columns that does not name the branch, as
// "column = value"; empty when every one names it.
class BranchCheck {
public:
    explicit BranchCheck(QString branch) : m_branch(std::move(branch)) {}

    std::optional<QString> foreignRow(const Delta& delta) const
    {
        const QString table = server::updateTableOf(delta);
        const BranchColumns* rule = ruleOf(table);
        for (const RowChange& row : delta.rows) {
            if (rule) {
                if (row.kind != ChangeKind::Insert) {
                    if (auto found = foreignValue(*rule, delta, row.original))
                        return found;
                }
                if (row.kind != ChangeKind::Delete) {
                    if (auto found = foreignValue(*rule, delta, row.current))
                        return found;
                }
            }
            for (const Delta& nested : row.details) {
                if (auto found = foreignRow(nested))
                    return found;
            }
        }
        return std::nullopt;
    }

private:
    static const BranchColumns* ruleOf(const QString& table)
    {
        for (const BranchColumns& rule : branchColumns()) {
            if (sameName(rule.table, table))
                return &rule;
        }
        return nullptr;
    }

    std::optional<QString> foreignValue(const BranchColumns& rule, const Delta& delta, const QVariantList& values) const
    {
        QStringList foreign;
        bool named = false;
        bool present = false;
        for (int i = 0; i < delta.fields.size(); ++i) {
            const remote::FieldDef& field = delta.fields[i];
            if (!sameName(field.baseTable, rule.table) || !rule.columns.contains(field.baseColumn, Qt::CaseInsensitive))
                continue;
            present = true;
            const QVariant value = values.value(i);
            if (!server::isNullInDelta(value) && sameName(value.toString(), m_branch))
                named = true;
            else
                foreign.append(QStringLiteral("%1 = %2").arg(field.baseColumn, value.toString()));
        }
        if (!present || (rule.eitherOne ? named : foreign.isEmpty()))
            return std::nullopt;
        return foreign.join(QStringLiteral(", "));
    }

    QString m_branch;
};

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
    appendLogEntry(options.errorLogPath, LogSection, message);
    remote::ApplyResult result;
    result.errorCount = 1;
    result.rows.append(remote::RowOutcome{0, message, {}, {}});
    return result;
}

} // namespace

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
    const QString branch = registeredBranch(connection, batch.guid);
    if (branch.isEmpty())
        return refused(QStringLiteral("传输批次 %1 来自未注册的分店 %2，整批拒收。").arg(batch.describe(), batch.guid), options);
    remote::ApplyResult result;
    result.rows.append(remote::RowOutcome{0, {}, {}, {}});
    // Sent again after its answer was lost: it stands as applied.
    if (isHeld(connection, batch))
        return result;
    const BranchCheck check(branch);
    for (const Delta& nested : delta.rows.first().details) {
        if (const std::optional<QString> foreign = check.foreignRow(nested))
            return refused(QStringLiteral("传输批次 %1 含有其他分店的数据（%2），整批拒收。").arg(batch.describe(), *foreign),
                           options);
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
        // The rows of an upload by the thousand: a COPY where the changes only insert.
        waitForOtherWriters(connection, nested);
        std::optional<remote::ApplyResult> applied;
        try {
            applied = copyInserts(connection, catalog, nested);
        } catch (const pg::PgError& error) {
            return refused(QStringLiteral("传输批次 %1 未能写入：%2").arg(batch.describe(), error.message()), options);
        }
        if (!applied)
            applied = applyDelta(connection, catalog, nested, applyOptions);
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

} // namespace kv::headoffice
