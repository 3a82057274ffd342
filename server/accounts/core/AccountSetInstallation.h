#pragma once
// What a PostgreSQL server needs before account sets can be made on it: the catalogue
// DARUzurovo and the template every set is copied from, both built from the schema source.
#include "AccountSets.h"

namespace kv::accounts {

struct InstallationReport {
    bool catalogueCreated = false;   // false: it was there and is left as it is
    bool templateCreated = false;
};

// Creates what is missing, each in one step (a failure leaves nothing of it behind). Throws
// PgError.
InstallationReport installAccountSets(const AccountSets& sets);

// The demonstration's set: "演示", made the main set, administrator "00" with the password.
MaintenanceResult createDemoAccountSet(const AccountSets& sets, const QString& administratorPassword);

} // namespace kv::accounts
