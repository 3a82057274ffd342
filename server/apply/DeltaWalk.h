#pragma once
// The order in which an apply visits a delta, the same on every database: the rows as the client
// made them, a row's nested changes after it (before it when it is deleted), nested rows deletes
// first, then modifies, then inserts, so a bill edited by removing its rooms and adding new ones
// never meets its old rooms; and the rows that failed, counted against the error limit.
#include "remote/Protocol.h"
#include "text/LogWriter.h"

#include <QScopeGuard>

#include <functional>

namespace kv::server {

// The outcomes that stand once an apply was undone: the failed rows, with nothing stored.
QList<remote::RowOutcome> failedOnly(const QList<remote::RowOutcome>& outcomes);

template <typename Plan>
class DeltaWalk {
public:
    using Planner = std::function<Plan(const remote::Delta& delta)>;
    // Writes one row; the outcome's error is empty when the row was stored.
    using RowWriter = std::function<remote::RowOutcome(const Plan& plan, const remote::Delta& delta, int row)>;

    // maxErrors: 0 stops at the first error, N > 0 after N + 1, below 0 never.
    DeltaWalk(int maxErrors, Planner planFor, RowWriter write)
        : m_maxErrors(maxErrors), m_planFor(std::move(planFor)), m_write(std::move(write))
    {
    }

    // Every row's outcome; once more rows failed than allowed, only the failed ones (the caller
    // undoes the whole apply then).
    remote::ApplyResult walk(const Plan& plan, const remote::Delta& delta)
    {
        remote::ApplyResult result;
        for (int row = 0; row < delta.rows.size() && !limitExceeded(); ++row)
            result.rows.append(withDetails(plan, delta, row));
        result.errorCount = int(m_errors.size());
        if (limitExceeded())
            result.rows = failedOnly(result.rows);
        return result;
    }

    // The whole apply: the rows inside a Scope made of scopeArguments (a transaction, or a
    // savepoint inside DBTran), committed unless too many rows failed, and then every row error
    // appended to the update error log, once the writing is over so that a slow log never holds
    // the database's write lock.
    template <typename Scope, typename... ScopeArguments>
    remote::ApplyResult run(const remote::Delta& delta, const QString& errorLogPath, ScopeArguments&... scopeArguments)
    {
        const auto writeLog = qScopeGuard([this, &errorLogPath] {
            for (const QString& message : std::as_const(m_errors))
                appendLogEntry(errorLogPath, QStringLiteral("FDServer"), message);
        });
        const Plan plan = m_planFor(delta);
        Scope scope(scopeArguments...);
        remote::ApplyResult result = walk(plan, delta);
        if (!limitExceeded())
            scope.commit();   // otherwise the scope undoes everything
        return result;
    }

    bool limitExceeded() const { return m_maxErrors >= 0 && m_errors.size() > m_maxErrors; }
    // The error of every failed row, for the update error log.
    const QStringList& errors() const { return m_errors; }

private:
    remote::RowOutcome withDetails(const Plan& plan, const remote::Delta& delta, int row)
    {
        const remote::RowChange& change = delta.rows[row];
        if (change.kind == remote::ChangeKind::Delete) {
            QList<remote::RowOutcome> details = nestedRows(change);
            remote::RowOutcome outcome = limitExceeded() ? remote::RowOutcome{row, {}, {}, {}} : write(plan, delta, row);
            outcome.details = std::move(details);
            return outcome;
        }
        remote::RowOutcome outcome = write(plan, delta, row);
        if (outcome.error.isEmpty())
            outcome.details = nestedRows(change);
        return outcome;
    }

    QList<remote::RowOutcome> nestedRows(const remote::RowChange& change)
    {
        QList<remote::RowOutcome> outcomes;
        for (const remote::Delta& nested : change.details) {
            if (nested.rows.isEmpty() && !nested.inColumns())
                continue;
            const Plan plan = m_planFor(nested);
            for (const remote::ChangeKind kind :
                 {remote::ChangeKind::Delete, remote::ChangeKind::Modify, remote::ChangeKind::Insert}) {
                for (int row = 0; row < nested.rows.size() && !limitExceeded(); ++row) {
                    if (nested.rows[row].kind == kind)
                        outcomes.append(write(plan, nested, row));
                }
            }
        }
        return outcomes;
    }

    remote::RowOutcome write(const Plan& plan, const remote::Delta& delta, int row)
    {
        remote::RowOutcome outcome = m_write(plan, delta, row);
        outcome.row = row;
        if (!outcome.error.isEmpty()) {
            outcome.stored.clear();
            m_errors.append(outcome.error);
        }
        return outcome;
    }

    int m_maxErrors = 0;
    Planner m_planFor;
    RowWriter m_write;
    QStringList m_errors;
};

} // namespace kv::server
