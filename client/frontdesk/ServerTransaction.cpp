/*
 * Runs work inside a DatasetTransaction on the server connection and commits when work returns. A
 * Refusal is rolled back and its own message code is shown. Any std::exception shows 1030. The
 * caller learns which of these happened from the returned outcome.
 */
#include "frontdesk/ServerTransaction.h"

#include "dataset/DatasetTransaction.h"
#include "framework/UCanYinPublic.h"

namespace kv::frontdesk {

TransactionOutcome runInTransaction(TCanYinPublic& session, remote::Connection& server,
                                    const std::function<void()>& work)
{
    try {
        DatasetTransaction transaction(server);
        try {
            work();
            transaction.commit();
            return TransactionOutcome::Done;
        } catch (const Refusal& refusal) {
            transaction.rollback();
            session.ShowMessageCode(refusal.code);
            return TransactionOutcome::Refused;
        }
    } catch (const std::exception&) {
        session.ShowMessageCode(QStringLiteral("1030"));
        return TransactionOutcome::Failed;
    }
}

} // namespace kv::frontdesk
