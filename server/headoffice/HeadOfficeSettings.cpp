/*
 * Reads the head office's connection values from its settings key, naming the default database
 * when none is set.
 */
#include "headoffice/HeadOfficeSettings.h"

namespace kv::headoffice {

pg::ConnectionValues headOfficeDatabase()
{
    pg::ConnectionValues values = pg::connectionValuesFromSettings(QString::fromLatin1(HeadOfficeKeyPath));
    if (values.database.isEmpty())
        values.database = QString::fromLatin1(DefaultDatabaseName);
    return values;
}

} // namespace kv::headoffice
