#pragma once
// What an interrupted repair can leave, cleared up before any tool works on the set again (under
// the set's lock, so no repair of it runs meanwhile): a set whose database is missing while its
// data sits under "<set>_old_<time>" gets it back, the old data of a swap that finished is
// dropped, and so is every repair copy ("tovmis_<time>") no running repair holds.
#include <QStringList>

namespace kv::accounts {

class AccountSets;

struct RecoveryReport {
    QString restored;       // the old database renamed back to the set's name, if any
    QStringList dropped;    // databases dropped
};

// Throws PgError.
RecoveryReport recoverSet(const AccountSets& sets, const QString& database);

} // namespace kv::accounts
