#pragma once
// Repairing an account set: its data is carried into a fresh database made from the template,
// which takes the set's name only when every table came over. Both renames of the swap (the old
// set aside, the copy into its name) are one transaction, so at no moment is the set's name
// without a database behind it; the old set is dropped afterwards. The repair holds the set's
// lock throughout and its copy's lock until the swap, so a repair killed at any step leaves a set
// that works, and the next tool on the set drops what it left (AccountSetRecovery.h).
#include "AccountSets.h"

#include "core/DatabaseRepair.h"

#include <QDateTime>
#include <QStringList>

#include <functional>

namespace kv::accounts {

// The tables a repair copies, in ordernum order, from UpGradeTable of the branding database
// (tmp/Temp.db in the home folder). Throws db::DbError when it cannot be read.
QStringList readRepairList(const QString& brandingPath);
QStringList readRepairList();

// The steps after which a repair's work is stored; a test hook may stop it there.
enum class RepairStep { CopyCreated, CopyFilled, Swapped, OldSetDropped };

struct RepairRequest {
    AccountSet set;
    QStringList tables;        // in the order they are copied
    bool recountStock = false; // "重新核算库存": S_StoreGoodsSum from fn_after afterwards
    QDateTime now;             // names the fresh copy and the renamed old set
    std::function<void(RepairStep)> stepReached = {};   // for tests
};

// Refused while another console's tool holds the set or another session uses it. Each listed table the set has is copied with
// COPY between two connections, the columns both databases have, identity values kept and the
// identity sequences moved past them; then the rights of B_UserModelRight; all in one
// transaction of the copy. A failure drops the copy and leaves the set as it was. Success means
// the set was replaced (its message then also tells a stock recount that failed); the program
// must end then.
MaintenanceResult repairAccountSet(const AccountSets& sets, const RepairRequest& request,
                                   const server::RepairObserver& observer = {});

} // namespace kv::accounts
