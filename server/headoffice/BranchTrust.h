#pragma once
// Whom a head-office session speaks for. Every client of the head office is a branch; the site's
// access key only lets it in. Registration gives the branch a credential of its own, of which the
// head office keeps only a salted hash (L_FD.CredentialHash, never readable through a query); every
// later session proves it with the branch's GUID and is bound to that branch. An unbound session
// can only ask the time, register or log in. A bound session writes only rows of its own branch,
// only to the tables the transfer's steps write, and only the kinds of change they make.
#include "headoffice/PgTableCatalog.h"
#include "pg/Connection.h"
#include "remote/Protocol.h"

#include <optional>

namespace kv::headoffice {

// Opens answered by the head office itself. Registration takes the branch number, the
// registration password and the branch server's GUID, and answers L_ID, L_Name and Credential; a
// login takes the GUID and the credential and answers L_ID and L_Name. A refusal answers no row.
inline const QString RegisterBranchCommand = QStringLiteral("exec RegisterBranch");
inline const QString BranchLoginCommand = QStringLiteral("exec BranchLogin");
inline const QString CredentialField = QStringLiteral("Credential");
// The execute that takes a withdrawn sales bill (its number) of the session's branch out of the
// head office's L_BillFlow.
inline const QString RemoveWithdrawnBillCommand = QStringLiteral("exec RemoveWithdrawnBill");

struct BoundBranch {
    QString number;   // L_ID
    QString name;     // L_Name, the name the branch's rows carry
    QString guid;
};

struct Registration {
    BoundBranch branch;
    QString credential;   // handed to the branch once; the head office keeps its hash
};

// Registers the unregistered branch of number and password as guid (a braced GUID), or gives a
// credential to the branch registered as guid before credentials existed. Runs in its own
// transaction (a savepoint inside DBTran). nullopt: refused.
std::optional<Registration> registerBranch(pg::Connection& connection, const QString& number, const QString& password,
                                           const QString& guid);

// The registered branch of guid whose credential this is; nullopt otherwise.
std::optional<BoundBranch> loginBranch(pg::Connection& connection, const QString& guid, const QString& credential);

// The session's branch as the head office holds it now (renamed, perhaps); nullopt when its
// registration was taken back.
std::optional<BoundBranch> currentBranch(pg::Connection& connection, const BoundBranch& branch);

// The stored form of a credential: "sha256:" salt ":" digest, both in hex.
QString credentialHash(const QString& credential, const QByteArray& salt);
bool credentialMatches(const QString& credential, const QString& stored);

// Why the branch may not make these changes (the first row that is not its own, a table or kind
// of change no step makes), checked against the rows as the database holds them, locked until the
// caller's transaction ends; nullopt when it may. Nested deltas are checked too.
std::optional<QString> refusedBranchWrite(pg::Connection& connection, PgTableCatalog& catalog, const BoundBranch& branch,
                                          const remote::Delta& delta);

// Removes the withdrawn bill's lines of the branch from L_BillFlow; the rows removed.
qint64 removeWithdrawnBill(pg::Connection& connection, const BoundBranch& branch, const QString& billNumber);

} // namespace kv::headoffice
