#pragma once
// The registration of this server as a branch of the head office: the number and password the
// head office gave out find the branch's unregistered row of L_FD (the number without regard to
// letter case), which takes this server's identity, and the head office hands back the credential
// by which every later session proves to be this branch; the settings and the company database
// keep the result.
#include "transfer/core/TransferSettings.h"

#include <QString>

#include <optional>

namespace kv::remote {
class Connection;
}

namespace kv::server::transfer {

// What the operator types into the registration dialog.
struct RegistrationEntry {
    QString number;
    QString password;
};

enum class RegistrationResult {
    Registered,
    Refused,      // no unregistered branch with that number and password
    NotStored,    // the head office refused the change
};

// The dialog's own checks, in order: the number, the password, the identity; empty when none fails.
QString registrationEntryProblem(const QString& guid, const RegistrationEntry& entry);

// The message for a result other than Registered.
QString registrationMessage(RegistrationResult result);

// A new identity: a GUID in upper case, in braces.
QString newBranchGuid();

// Registers through the head office's connection, which is then this branch's; on success stores
// FDGUID, FDID, FDPWD and FDCredential and the number as F_ID of the company database's
// B_AccountInf. A server registered before credentials existed registers again under its GUID.
// Throws remote::RemoteError when the head office cannot be asked.
RegistrationResult registerBranch(remote::Connection& headOffice, const QString& guid, const RegistrationEntry& entry,
                                  const QString& companyDatabase);

// The company database's B_AccountInf row (the first, made when there is none) takes the values
// of the named columns (F_ID, L_ID, L_Name), bound.
// The branch's number (L_ID) and name (L_Name) at the head office.
struct LoggedInBranch {
    QString number;
    QString name;
};

// Proves the connection's session to be the branch of identity; nullopt when the head office
// does not know it. Throws remote::RemoteError when the head office cannot be asked.
std::optional<LoggedInBranch> logIn(remote::Connection& headOffice, const BranchIdentity& identity);

void writeCompanyRecord(const QString& companyDatabase, const QList<std::pair<QString, QString>>& values);

} // namespace kv::server::transfer
