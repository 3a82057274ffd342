#pragma once
// Which commands and reports an operator may use, and the upkeep of the rights tables (one row
// per operator and command in B_UserRight, per operator and report in B_UserRPRight).
//
// Rights fail closed: a command listed in S_Model (a report listed in S_Rep) for which an
// ordinary operator has no row is refused, so a command added to the list, or a report added
// by the designer, is nobody's until it is granted. Numbers that carry no right stay open, and
// system operators may use everything.
#include <QString>

namespace kv {

class ClientDataset;

namespace remote {
class Connection;
}

enum class RightKind { Command, Report };

// Throws remote::RemoteError.
bool operatorHasRight(remote::Connection& connection, qint64 operatorAutId, bool isSystemOperator,
                      const QString& tag, RightKind kind);

// Gives every pair of operator and command (and of operator and report) without a row one,
// copied from S_Model (S_Rep), allowed only for system operators. Throws remote::RemoteError.
void addMissingRights(remote::Connection& connection);

// Replaces every rights row by a fresh one per pair, allowed only for system operators, in one
// transaction: when a step fails nothing has changed. Throws remote::RemoteError.
void rebuildAllRights(remote::Connection& connection);

// Applies the command rights and the report rights of one operator in one transaction; false
// when either apply failed, in which case nothing was stored and both keep their changes.
// Throws remote::RemoteError.
bool saveRightsTogether(remote::Connection& connection, ClientDataset& commandRights, ClientDataset& reportRights);

} // namespace kv
