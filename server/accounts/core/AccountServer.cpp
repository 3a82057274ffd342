#include "AccountServer.h"

#include "settings/SettingsStore.h"

namespace kv::accounts {

pg::ConnectionValues accountServer()
{
    const SettingsKey key = SettingsKey::open(QString::fromLatin1(AccountsKeyPath), false);
    pg::ConnectionValues values;
    values.host = key.readString(QStringLiteral("PgHost")).trimmed();
    values.port = key.readString(QStringLiteral("PgPort")).trimmed();
    values.user = key.readString(QStringLiteral("PgUser")).trimmed();
    values.password = key.readString(QStringLiteral("PgPassword"));
    return values;
}

bool isAccountServerConfigured()
{
    return !accountServer().host.isEmpty();
}

} // namespace kv::accounts
