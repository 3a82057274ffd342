#include "AccountServer.h"

namespace kv::accounts {

pg::ConnectionValues accountServer()
{
    // The server alone: each account set names its own database.
    pg::ConnectionValues values = pg::connectionValuesFromSettings(QString::fromLatin1(AccountsKeyPath));
    values.database.clear();
    return values;
}

bool isAccountServerConfigured()
{
    return !accountServer().host.isEmpty();
}

} // namespace kv::accounts
