/*
 * Keeps, recursively through nested details, only the outcomes that failed or that hold failed
 * nested rows, and drops every stored value.
 */
#include "apply/DeltaWalk.h"

namespace kv::server {

QList<remote::RowOutcome> failedOnly(const QList<remote::RowOutcome>& outcomes)
{
    QList<remote::RowOutcome> failed;
    for (const remote::RowOutcome& outcome : outcomes) {
        remote::RowOutcome kept{outcome.row, outcome.error, {}, failedOnly(outcome.details)};
        if (!kept.error.isEmpty() || !kept.details.isEmpty())
            failed.append(std::move(kept));
    }
    return failed;
}

} // namespace kv::server
