#include "AccountSetRecovery.h"

#include "AccountSetLock.h"
#include "AccountSetNames.h"
#include "AccountSets.h"

#include "pg/Identifiers.h"

namespace kv::accounts {

namespace {

// The databases whose names are prefix followed by a repair's time (12 digits), by name (by time).
QStringList databasesAfterRepair(const AccountSets& sets, const QString& prefix)
{
    const pg::Result rows = sets.maintain(
        QStringLiteral("SELECT datname FROM pg_database WHERE left(datname, length($1)) = $1 "
                       "AND substr(datname, length($1) + 1) ~ '^[0-9]{12}$' ORDER BY datname"),
        {prefix});
    QStringList names;
    for (int row = 0; row < rows.rowCount(); ++row)
        names.append(rows.text(row, u"datname"));
    return names;
}

// Repair copies no set is known by and no running repair holds.
QStringList orphanCopies(const AccountSets& sets)
{
    QStringList orphans;
    for (const QString& copy : databasesAfterRepair(sets, repairCopyPrefix())) {
        if (!sets.isCatalogued(copy))
            orphans.append(copy);
    }
    return orphans;
}

} // namespace

RecoveryReport recoverSet(const AccountSets& sets, const QString& database)
{
    RecoveryReport report;
    QStringList asides = databasesAfterRepair(sets, replacedSetPrefix(database));
    if (!asides.isEmpty() && !sets.databaseExists(database)) {
        // Killed between renames of a swap done in two steps: the old data goes back in place.
        report.restored = asides.takeLast();
        sets.renameDatabase(report.restored, database);
    }
    for (const QString& aside : asides) {
        sets.dropDatabase(aside);
        report.dropped.append(aside);
    }
    for (const QString& copy : orphanCopies(sets)) {
        const AccountSetLock copyLock = AccountSetLock::takeCopy(sets, copy);
        if (!copyLock.held())
            continue;   // its repair is running
        sets.dropDatabase(copy);
        report.dropped.append(copy);
    }
    return report;
}

} // namespace kv::accounts
