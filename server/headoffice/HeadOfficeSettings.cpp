#include "headoffice/HeadOfficeSettings.h"

#include "settings/SettingsStore.h"

namespace kv::headoffice {

pg::ConnectionValues headOfficeDatabase()
{
    const SettingsKey key = SettingsKey::open(QString::fromLatin1(HeadOfficeKeyPath), false);
    pg::ConnectionValues values;
    values.host = key.readString(QStringLiteral("PgHost")).trimmed();
    values.port = key.readString(QStringLiteral("PgPort")).trimmed();
    values.database = key.readString(QStringLiteral("PgDatabase")).trimmed();
    if (values.database.isEmpty())
        values.database = QString::fromLatin1(DefaultDatabaseName);
    values.user = key.readString(QStringLiteral("PgUser")).trimmed();
    values.password = key.readString(QStringLiteral("PgPassword"));
    return values;
}

} // namespace kv::headoffice
