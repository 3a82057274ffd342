#pragma once
// A front-desk sequence of statements run as one server transaction: a rule that refuses it midway
// throws Refusal with its message code, any other failure shows 1030; either way nothing of the
// sequence is kept.
#include <QString>

#include <functional>

namespace kv {

class TCanYinPublic;
namespace remote {
class Connection;
}

namespace frontdesk {

struct Refusal {
    QString code;
};

enum class TransactionOutcome { Done, Refused, Failed };

TransactionOutcome runInTransaction(TCanYinPublic& session, remote::Connection& server,
                                    const std::function<void()>& work);

} // namespace frontdesk
} // namespace kv
