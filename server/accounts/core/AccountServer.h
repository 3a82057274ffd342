#pragma once
// The PostgreSQL server of the account sets, from the settings store (the 0600 file that holds
// every password of an outside service): "SOFTWARE\Tarnel\Accounts" PgHost (a host, or the
// folder of the server's socket for peer authentication), PgPort, PgUser, PgPassword. The
// password is never logged.
#include "pg/ConnectionValues.h"

namespace kv::accounts {

inline constexpr char AccountsKeyPath[] = "SOFTWARE\\Tarnel\\Accounts";

// The values without a database.
pg::ConnectionValues accountServer();
// The account-set tools are offered only where a server is named.
bool isAccountServerConfigured();

} // namespace kv::accounts
