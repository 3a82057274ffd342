#pragma once
// An upload as a numbered batch, safe to send again: the number and the branch rows it carries are
// recorded in sysinit.db before it is sent, the head office applies it with its L_TransferBatch row
// in one transaction and answers one it holds as applied, and the branch marks its rows and
// forgets the record in one transaction after the answer. A batch whose answer was lost is sent
// again, with the same rows and number, before anything new.
#include "transfer/core/StepSupport.h"

#include <functional>
#include <optional>

namespace kv::server::transfer {

class UploadBatch {
public:
    // step names the batch at the head office (one per kind of upload).
    UploadBatch(StepContext& context, QString step);

    // The keys of the rows of a batch sent before whose answer was lost; none when there is none.
    std::optional<QStringList> pendingKeys();

    // Sends changes (the step's delta) as a batch holding the rows keys. An error of any kind (a
    // lost answer, or the head office's own, which may have come after its commit) throws
    // remote::RemoteError and leaves the batch recorded for the next run; a refusal or a row
    // error is the result's error count, and the record is dropped (the head office rolled the
    // batch back). After an answer without errors, mark runs in the branch transaction that
    // forgets the record.
    remote::ApplyResult send(const QString& provider, const remote::Delta& changes, const QStringList& keys,
                             const std::function<void(db::Database& branch)>& mark);

private:
    qint64 nextNumber();
    void forget(db::Database& branch);

    StepContext& m_context;
    QString m_step;
    std::optional<qint64> m_pendingNumber;
};

// One kind of upload: which rows to send now, the changes that carry them (given their keys), and
// how the branch marks them once the head office has them.
struct UploadPlan {
    QString step;
    QString provider;
    std::function<QStringList()> keys;
    std::function<remote::Delta(const QStringList& keys)> changes;
    std::function<void(db::Database& branch, const QStringList& keys)> mark;
};

// The most rows one batch carries (a day of a busy branch goes in one). Their keys are parameters
// of one branch statement, which SQLite bounds (32 766 in its usual builds), so a branch that was
// long away from its head office sends what it kept in several batches.
inline constexpr qsizetype MaxRowsPerBatch = 20000;

// Sends the batch an earlier run left unanswered, then the rows plan.keys() finds now, in batches
// of at most MaxRowsPerBatch; nullopt when there was nothing to send, else the result of the last
// batch sent (a batch with errors ends it; the batches before it stay sent).
std::optional<remote::ApplyResult> uploadRows(StepContext& context, const UploadPlan& plan);

// "(?,?,...)" for count values, and keys as the integers they are (Aut_ID).
QString valueList(qsizetype count);
QVariantList integerKeys(const QStringList& keys);

} // namespace kv::server::transfer
