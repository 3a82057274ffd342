/*
 * Sends a step's rows to the head office in numbered batches that can be sent again. Before each
 * apply, the batch number and row keys are committed to the pending table in their own branch
 * transaction. Once the head office answers, a second transaction drops that record and, when
 * there were no errors, runs the plan's mark. uploadRows first resends a batch left pending by an
 * earlier run, with its old number, then slices plan.keys() into new batches.
 */
#include "transfer/core/UploadBatch.h"

#include "db/Database.h"
#include "headoffice/HeadOfficeSession.h"
#include "headoffice/TransferBatches.h"
#include "remote/Connection.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kv::server::transfer {

namespace {

// The table name is qualified with SettingsSchema, so statements on the branch connection reach a
// table in the settings schema.
const QString PendingTable = SettingsSchema + QStringLiteral(".TransferBatch");

} // namespace

UploadBatch::UploadBatch(StepContext& context, QString step) : m_context(context), m_step(std::move(step)) {}

std::optional<QStringList> UploadBatch::pendingKeys()
{
    // Reads only the oldest record for this step. send's forget keeps at most one per step anyway.
    const Rows pending = readBranch(m_context.databases().branch(),
                                    QStringLiteral("SELECT BatchNo, RowKeys FROM %1 WHERE Step = ? ORDER BY Aut_ID LIMIT 1")
                                        .arg(PendingTable),
                                    {m_step});
    if (pending.isEmpty())
        return std::nullopt;
    // The stored number makes the next send reuse it instead of asking the head office for a new
    // one.
    m_pendingNumber = pending.value(0, QStringLiteral("BatchNo")).toLongLong();
    QStringList keys;
    // Non-string entries become empty strings. Malformed JSON gives an empty array, and uploadRows
    // skips an empty list; the record then stays until the next send forgets it.
    for (const QJsonValue key : QJsonDocument::fromJson(pending.text(0, QStringLiteral("RowKeys")).toUtf8()).array())
        keys.append(key.toString());
    return keys;
}

// One past the highest number the head office holds of this branch and step, so that a
// settings file made again never reuses a number.
qint64 UploadBatch::nextNumber()
{
    // Both sides are lowercased, so differences of case in the GUID or the step still match.
    // coalesce turns "no rows" into 0, so the first batch is 1, and a highest of 41 gives 42.
    const Rows highest = readHeadOffice(
        m_context.headOffice(), headoffice::GeneralProvider,
        QStringLiteral("select coalesce(max(BatchNo), 0) as n from L_TransferBatch "
                       "where lower(BranchGUID) = lower($1) and lower(Step) = lower($2)"),
        {m_context.branchGuid(), m_step});
    return highest.value(0, QStringLiteral("n")).toLongLong() + 1;
}

void UploadBatch::forget(db::Database& branch)
{
    db::Statement remove = branch.prepare(QStringLiteral("DELETE FROM %1 WHERE Step = ?").arg(PendingTable));
    remove.bind(1, m_step);
    remove.execute();
}

remote::ApplyResult UploadBatch::send(const QString& provider, const remote::Delta& changes, const QStringList& keys,
                                      const std::function<void(db::Database& branch)>& mark)
{
    db::Database& branch = m_context.databases().branch();
    // exchange clears the pending number, so only the first send of this object reuses it. Every
    // later send queries the head office again.
    const qint64 number = m_pendingNumber ? *std::exchange(m_pendingNumber, std::nullopt) : nextNumber();
    {
        db::Transaction record(branch);
        // Forgetting before inserting keeps a single record per step.
        forget(branch);
        QJsonArray keyList;
        for (const QString& key : keys)
            keyList.append(key);
        insertBranchRow(branch, PendingTable,
                        {{QStringLiteral("Step"), m_step},
                         {QStringLiteral("BatchNo"), number},
                         {QStringLiteral("RowKeys"), QString::fromUtf8(QJsonDocument(keyList).toJson(QJsonDocument::Compact))},
                         {QStringLiteral("SentAt"), m_context.now()}});
        record.commit();
    }
    // Only an answered apply tells for certain what the head office holds: an error, even the head
    // office's own, may have come after its commit, so the batch stays recorded and goes again.
    const remote::ApplyResult result =
        m_context.headOffice().apply(provider, headoffice::transferBatchDelta(m_context.branchGuid(), m_step, number, changes));
    // This point is reached only when apply returns. If apply throws, the record committed above
    // remains for the next run.
    db::Transaction settled(branch);
    forget(branch);
    if (result.errorCount == 0)
        mark(branch);
    settled.commit();
    return result;
}

std::optional<remote::ApplyResult> uploadRows(StepContext& context, const UploadPlan& plan)
{
    UploadBatch batch(context, plan.step);
    std::optional<remote::ApplyResult> last;
    // Returns whether the batch had no errors, and keeps its result as the one uploadRows reports.
    const auto send = [&](const QStringList& keys) {
        last = batch.send(plan.provider, plan.changes(keys), keys,
                          [&](db::Database& branch) { plan.mark(branch, keys); });
        return last->errorCount == 0;
    };
    // A pending record with no keys is not sent.
    if (const std::optional<QStringList> pending = batch.pendingKeys(); pending && !pending->isEmpty()) {
        if (!send(*pending))
            return last;
    }
    const QStringList keys = plan.keys();
    // With 45000 keys the batches hold 20000, 20000 and 5000 rows. The first batch with errors
    // stops the loop, and the later slices are left for another run.
    for (qsizetype start = 0; start < keys.size(); start += MaxRowsPerBatch) {
        if (!send(keys.mid(start, MaxRowsPerBatch)))
            break;
    }
    return last;
}

// valueList(3) gives "(?,?,?)" and valueList(0) gives "()".
QString valueList(qsizetype count)
{
    QStringList marks(count, QStringLiteral("?"));
    return u'(' + marks.join(u',') + u')';
}

QVariantList integerKeys(const QStringList& keys)
{
    QVariantList values;
    values.reserve(keys.size());
    // A key that is not a number becomes 0.
    for (const QString& key : keys)
        values.append(key.toLongLong());
    return values;
}

} // namespace kv::server::transfer
