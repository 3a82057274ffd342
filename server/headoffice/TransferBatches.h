#pragma once
// The uploads of a branch as numbered batches, so that one sent again after its answer was lost is
// never applied twice. A batch is an apply whose delta inserts one row of L_TransferBatch (the
// branch's GUID, the step, the batch number) and carries the step's changes as the nested deltas
// of that row. The head office applies it in one transaction with its L_TransferBatch row; a batch
// it holds already is answered as applied, without touching anything. A batch that names another
// GUID than the session's branch, or with a change that branch may not make, is refused whole and
// logged.
#include "headoffice/BranchTrust.h"
#include "headoffice/PgTableCatalog.h"
#include "pg/Connection.h"
#include "remote/Protocol.h"

#include <QDateTime>

namespace kv::headoffice {

inline const QString BatchTable = QStringLiteral("L_TransferBatch");
inline const QString BatchGuidField = QStringLiteral("BranchGUID");
inline const QString BatchStepField = QStringLiteral("Step");
inline const QString BatchNumberField = QStringLiteral("BatchNo");
// The dataset field the step's changes hang under.
inline const QString BatchRowsField = QStringLiteral("Rows");

// The delta updates L_TransferBatch.
bool isTransferBatch(const remote::Delta& delta);

// The batch as a branch sends it: its L_TransferBatch row, with the step's changes under it.
remote::Delta transferBatchDelta(const QString& guid, const QString& step, qint64 number, const remote::Delta& changes);

struct BatchOptions {
    QString errorLogPath;   // refusals and row errors are appended here
    QDateTime appliedAt;    // the head office's clock
    BoundBranch branch;     // the branch the session proved to be
};

// An apply refused whole: one error naming why, appended to the error log.
remote::ApplyResult refusedApply(const QString& message, const QString& errorLogPath);

// Throws PgError when the delta is no well-formed batch; a refusal or a row error is an error
// count of the result, with nothing stored.
remote::ApplyResult applyTransferBatch(pg::Connection& connection, PgTableCatalog& catalog, const remote::Delta& delta,
                                       const BatchOptions& options);

} // namespace kv::headoffice
