/*
 * Creates the account catalogue and the set template databases when they are absent, filling each
 * from its schema statements, and sets up a demo set as the main one. A database that fails to
 * fill is dropped again, so an error leaves no half-built database.
 */
#include "AccountSetInstallation.h"

#include "pg/Identifiers.h"
#include "pg/PgError.h"
#include "schema/AccountSetSchema.h"

namespace kv::accounts {

namespace {

// A new database filled by the statements; dropped again when they fail.
bool createDatabase(const AccountSets& sets, const QString& name, const QStringList& statements)
{
    if (sets.databaseExists(name))
        return false;
    // Runs through maintain, outside the new database. Using template0 gives an untouched copy
    // whose encoding can be chosen freely.
    sets.maintain(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(pg::quoteIdentifier(name)));
    try {
        pg::Connection created = sets.connect(name);
        // One script runs as one transaction.
        created.executeScript(statements.join(QStringLiteral(";\n")));
        sets.closeSession(std::move(created));
    } catch (const pg::PgError&) {
        // The connection was destroyed while unwinding out of the try block, so it no longer holds
        // the database open against the drop.
        sets.dropDatabase(name);
        throw;
    }
    return true;
}

} // namespace

InstallationReport installAccountSets(const AccountSets& sets)
{
    InstallationReport report;
    const QString templateName = QString::fromUtf16(schema::AccountSetTemplateName);
    report.catalogueCreated =
        createDatabase(sets, QString::fromUtf16(schema::AccountCatalogueName), schema::accountCatalogueStatements());
    report.templateCreated = createDatabase(sets, templateName, schema::accountSetTemplateStatements());
    if (report.templateCreated)
        sets.maintain(QStringLiteral("ALTER DATABASE %1 IS_TEMPLATE true").arg(pg::quoteIdentifier(templateName)));
    return report;
}

MaintenanceResult createDemoAccountSet(const AccountSets& sets, const QString& administratorPassword)
{
    const NewAccountSet demo{QStringLiteral("演示"), QStringLiteral("演示"), QStringLiteral("示范休闲会所"),
                             QStringLiteral("系统管理员"), administratorPassword};
    const MaintenanceResult created = sets.create(demo);
    if (!created.succeeded)
        return created;
    // The new set's id is not taken from create's result, so the set is found again by its name.
    for (const AccountSet& set : sets.list()) {
        if (set.name == demo.name)
            return sets.setMain(set.id);
    }
    return MaintenanceResult::failure(QStringLiteral("the demo set is not in the catalogue"));
}

} // namespace kv::accounts
