#pragma once
// The head office's database is served by a role of its own, never by the cluster's superuser: the
// owner role (database + "_owner") logs in, owns the head office's tables and nothing else, and
// is no superuser and holds no file or program access; the reader role (database + "_reader")
// cannot log in and reads what a branch may read: every table, of L_FD only the columns that are
// no secret, and of L_TransferBatch only the rows of the branch whose GUID the session sets as
// kv.branch_guid. Branches' opens run as the reader. In the database, set_config is taken from
// PUBLIC and left to the owner alone, so that no query can leave the reader role or change its
// branch, and only the owner may connect. The superuser is needed only to make or renew them.
#include "pg/Connection.h"

namespace kv::headoffice {

// The setting that names the session's branch to the reader's row policy.
inline constexpr char BranchGuidSetting[] = "kv.branch_guid";

struct HeadOfficeRoles {
    QString owner;
    QString reader;
};

HeadOfficeRoles rolesOf(const QString& database);

// On a superuser's connection to the head office's database that holds its tables: makes the two
// roles (or renews them), gives the owner a new password and every table of the public schema,
// and grants the reader its reads. Answers the owner's password. Throws PgError.
QString establishLeastPrivilege(pg::Connection& superuser);

// Why the connection is not fit to serve branches (a superuser, or no reader role to read as);
// empty when it is.
QString leastPrivilegeProblem(pg::Connection& connection);

} // namespace kv::headoffice
