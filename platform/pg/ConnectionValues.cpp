/*
 * Builds ConnectionValues: a copy naming another database, a one-line description without the
 * password, and values read from a settings key.
 */
#include "pg/ConnectionValues.h"

#include "settings/SettingsStore.h"

namespace kv::pg {

ConnectionValues ConnectionValues::withDatabase(const QString& name) const
{
    ConnectionValues copy = *this;
    copy.database = name;
    return copy;
}

QString describe(const ConnectionValues& values)
{
    return QStringLiteral("host=%1 port=%2 user=%3 database=%4")
        .arg(values.host, values.port, values.user, values.database);
}

ConnectionValues connectionValuesFromSettings(const QString& keyPath)
{
    const SettingsKey key = SettingsKey::open(keyPath, false);
    ConnectionValues values;
    values.host = key.readString(QStringLiteral("PgHost")).trimmed();
    values.port = key.readString(QStringLiteral("PgPort")).trimmed();
    values.database = key.readString(QStringLiteral("PgDatabase")).trimmed();
    values.user = key.readString(QStringLiteral("PgUser")).trimmed();
    // Only the password keeps its surrounding spaces, since they may belong to it.
    values.password = key.readString(QStringLiteral("PgPassword"));
    return values;
}

} // namespace kv::pg
