#pragma once
// A sequence of statements and applies run as one server transaction: a rule that refuses it
// midway throws Refusal with its message code, any other failure shows 1030; either way nothing
// of the sequence is kept. A commit whose answer was lost is settled by the connection before
// this returns: kept is Done, and not kept was told the operator already (no 1030).
#include <QString>

#include <functional>

namespace kv {

class DatasetTransaction;
class TCanYinPublic;
namespace remote {
class Connection;
}

struct Refusal {
    QString code;
};

enum class TransactionOutcome { Done, Refused, Failed };

// work applies its datasets through the transaction, so that they merge only once it committed.
TransactionOutcome runInTransaction(TCanYinPublic& session, remote::Connection& server,
                                    const std::function<void(DatasetTransaction&)>& work);
TransactionOutcome runInTransaction(TCanYinPublic& session, remote::Connection& server,
                                    const std::function<void()>& work);

} // namespace kv
