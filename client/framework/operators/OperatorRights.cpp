/*
 * Answers whether an operator may use a command or report, and keeps the rights tables in step
 * with the command list (S_Model) and the report list (S_Rep). tablesOf maps each kind to its
 * rights table, tag column and catalogue, and operatorHasRight queries them with bound parameters.
 * addMissingRights inserts only the missing pairs. rebuildAllRights deletes and reinserts every
 * pair inside one transaction. saveRightsTogether applies two edited datasets inside one
 * transaction, rolling back if either fails.
 */
#include "framework/operators/OperatorRights.h"

#include "dataset/ClientDataset.h"
#include "dataset/DatasetTransaction.h"

namespace kv {

namespace {

// Provider name passed with every execute call in this file.
const QString Provider = QStringLiteral("DPSQL");

// The rights table of a kind, its column holding the number, and the list that numbers it.
struct RightTables {
    const char* rights;
    const char* tagColumn;
    const char* catalogue;
};

// Command rights live in B_UserRight keyed by MTag and listed in S_Model; report rights in
// B_UserRPRight keyed by iTag and listed in S_Rep.
RightTables tablesOf(RightKind kind)
{
    if (kind == RightKind::Command)
        return {"B_UserRight", "MTag", "S_Model"};
    return {"B_UserRPRight", "iTag", "S_Rep"};
}

// Opens the query on a temporary dataset only to test for at least one row.
bool hasRows(remote::Connection& connection, const QString& sql, const QVariantList& params)
{
    ClientDataset rows;
    rows.setConnection(&connection);
    rows.open(sql, params);
    return !rows.isEmpty();
}

// A pair is the operator's key with the command number (M_ID) or the report number (RID); both
// are compared as values, never as joined text, so operator 1 with command 23 and operator 12 with
// command 3 stay apart.
const QString AddMissingCommandRights = QStringLiteral(
    "insert into B_UserRight(UserAut_ID,M_ID,MType,MName,MTag,isSys,isUse) "
    "select U.Aut_ID,M.M_ID,M.MType,M.MName,M.MTag,U.isSys,U.isSys from B_User U,S_Model M "
    "where not exists (select R.Aut_ID from B_UserRight R where R.UserAut_ID=U.Aut_ID "
    "and (R.M_ID=M.M_ID or (R.M_ID is null and M.M_ID is null))) "
    "order by U.Aut_ID,M.M_ID");
// Same rule for reports; the extra null test matches a row whose RID is null to a report whose RID
// is null, which a plain equality never does.
const QString AddMissingReportRights = QStringLiteral(
    "insert into B_UserRPRight(UserAut_ID,RID,RName,iTag,isSys,isUse) "
    "select U.Aut_ID,M.RID,M.RName,M.iTag,U.isSys,U.isSys from B_User U,S_Rep M "
    "where not exists (select R.Aut_ID from B_UserRPRight R where R.UserAut_ID=U.Aut_ID "
    "and (R.RID=M.RID or (R.RID is null and M.RID is null))) "
    "order by U.Aut_ID,M.RID");
// Inserts every pair with no existence check, so it follows a delete of the whole table; isUse
// copies isSys, so only system operators start allowed.
const QString AllCommandRights = QStringLiteral(
    "insert into B_UserRight(UserAut_ID,M_ID,MType,MName,MTag,isSys,isUse) "
    "select U.Aut_ID,M.M_ID,M.MType,M.MName,M.MTag,U.isSys,U.isSys from B_User U,S_Model M "
    "order by U.Aut_ID,M.M_ID");
const QString AllReportRights = QStringLiteral(
    "insert into B_UserRPRight(UserAut_ID,RID,RName,iTag,isSys,isUse) "
    "select U.Aut_ID,M.RID,M.RName,M.iTag,U.isSys,U.isSys from B_User U,S_Rep M "
    "order by U.Aut_ID,M.RID");

} // namespace

bool operatorHasRight(remote::Connection& connection, qint64 operatorAutId, bool isSystemOperator,
                      const QString& tag, RightKind kind)
{
    // System operators pass without any query.
    if (isSystemOperator)
        return true;
    const RightTables tables = tablesOf(kind);
    ClientDataset rights;
    rights.setConnection(&connection);
    // The table and column names come from tablesOf, never from the caller; the operator key and
    // tag are bound as parameters.
    rights.open(QStringLiteral("select isUse from %1 where UserAut_ID=? and %2=?")
                    .arg(QString::fromLatin1(tables.rights), QString::fromLatin1(tables.tagColumn)),
                {operatorAutId, tag});
    // An existing row decides by its isUse flag; the first row is read if there are several.
    if (!rights.isEmpty())
        return rights.field(QStringLiteral("isUse")).asBoolean();
    const bool carriesRight = hasRows(connection,
                                      QStringLiteral("select %1 from %2 where %1=?")
                                          .arg(QString::fromLatin1(tables.tagColumn), QString::fromLatin1(tables.catalogue)),
                                      {tag});
    // No row and a tag absent from the catalogue means allowed; a listed tag with no row is
    // refused.
    return !carriesRight;
}

void addMissingRights(remote::Connection& connection)
{
    // The two inserts run outside a transaction, so a failure in the second leaves the command
    // rows already added.
    connection.execute(Provider, AddMissingCommandRights);
    connection.execute(Provider, AddMissingReportRights);
}

void rebuildAllRights(remote::Connection& connection)
{
    // Both deletes and both inserts sit in one transaction, so the tables are never left emptied
    // halfway.
    DatasetTransaction transaction(connection);
    connection.execute(Provider, QStringLiteral("delete from B_UserRight"));
    connection.execute(Provider, AllCommandRights);
    connection.execute(Provider, QStringLiteral("delete from B_UserRPRight"));
    connection.execute(Provider, AllReportRights);
    transaction.commit();
}

bool saveRightsTogether(remote::Connection& connection, ClientDataset& commandRights, ClientDataset& reportRights)
{
    DatasetTransaction transaction(connection);
    for (ClientDataset* rights : {&commandRights, &reportRights}) {
        // A non-zero result from apply stops at the first failing dataset, and the report rights
        // are then never applied.
        if (transaction.apply(*rights) != 0) {
            transaction.rollback();
            return false;
        }
    }
    transaction.commit();
    return true;
}

} // namespace kv
