#include "schema/CompanyDatabase.h"

#include "db/Database.h"
#include "schema/CompanySchema.h"
#include "schema/DatabaseFile.h"
#include "schema/Ddl.h"
#include "schema/DemoRows.h"
#include "schema/SeedRows.h"
#include "scramble/Scramble.h"

namespace kv::schema {

namespace {

QString scrambledAdminPassword(const QString& password)
{
    if (password.isEmpty())
        throw CreateError(QStringLiteral("the administrator needs a password: an empty one cannot log in"));
    const std::optional<QString> scrambled = scramblePassword(password);
    if (!scrambled)
        throw CreateError(QStringLiteral("the password holds characters that cannot be stored; choose another"));
    return *scrambled;
}

SeedTable administrator(const QString& scrambledPassword)
{
    return {QStringLiteral("B_User"),
            {"U_ID", "U_Name", "U_PWD", "U_Right", "isSys"},
            {{QString::fromUtf16(AdministratorCode), QString::fromUtf16(AdministratorName), scrambledPassword, 0, 1}}};
}

} // namespace

void createCompanyDatabase(const QString& path, const CompanyDatabaseOptions& options)
{
    const QString password = scrambledAdminPassword(options.adminPassword);
    createDatabaseFile(path, [&](db::Database& database) {
        createSchema(database, companyTables());
        for (const SeedTable& seed : companySeedRows())
            insertSeedRows(database, seed);
        insertSeedRows(database, administrator(password));
        if (options.demoRows)
            writeDemoRows(database, password, options.demoFrontDeskEvening);
    });
}

// The seed rows go into the template too: a table the damaged file has lost keeps the template's
// rows, so a repair of a file without S_Sys gives a database that starts again.
void createRepairTemplate(const QString& path)
{
    createDatabaseFile(path, [](db::Database& database) {
        createSchema(database, companyTables());
        for (const SeedTable& seed : companySeedRows())
            insertSeedRows(database, seed);
    });
}

} // namespace kv::schema
