/*
 * Runs work as one server transaction: a commit gives Done, a Refusal is rolled back and its code
 * shown (Refused), and any std::exception gives Failed.
 */
#include "framework/business/ServerTransaction.h"

#include "dataset/DatasetTransaction.h"
#include "framework/session/UCanYinPublic.h"
#include "remote/SaveKeys.h"

namespace kv {

TransactionOutcome runInTransaction(TCanYinPublic& session, remote::Connection& server,
                                    const std::function<void(DatasetTransaction&)>& work)
{
    try {
        DatasetTransaction transaction(server);
        try {
            work(transaction);
            transaction.commit();
            return TransactionOutcome::Done;
        } catch (const Refusal& refusal) {
            transaction.rollback();
            session.ShowMessageCode(refusal.code);
            return TransactionOutcome::Refused;
        }
    } catch (const std::exception& error) {
        // A commit whose answer was lost and that the server did not keep has been told as such.
        if (!remote::isSettledLostSave(error))
            session.ShowMessageCode(QStringLiteral("1030"));
        return TransactionOutcome::Failed;
    }
}

TransactionOutcome runInTransaction(TCanYinPublic& session, remote::Connection& server,
                                    const std::function<void()>& work)
{
    // Adapts work that ignores the transaction.
    return runInTransaction(session, server, [&work](DatasetTransaction&) { work(); });
}

} // namespace kv
