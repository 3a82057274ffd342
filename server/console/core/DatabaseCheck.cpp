#include "DatabaseCheck.h"

#include "ServerTexts.h"

#include "db/Database.h"
#include "schema/CompanySchema.h"

#include <sqlite3.h>

#include <optional>

namespace kv::server {

namespace {

const QString EditionQuery = QStringLiteral("select top 1 * from S_Sys order by Aut_ID");
const QString EditionField = QStringLiteral("IIT");

std::optional<db::Database> openExisting(const QString& path)
{
    try {
        return db::Database::open(path, db::OpenMode::ReadWrite);
    } catch (const db::DbError&) {
        return std::nullopt;
    }
}

int editionColumn(const db::Statement& statement)
{
    for (int column = 0; column < statement.columnCount(); ++column) {
        if (statement.column(column).name.compare(EditionField, Qt::CaseInsensitive) == 0)
            return column;
    }
    throw db::DbError(0, QStringLiteral("S_Sys has no field IIT"));
}

// The edition the first S_Sys row names; an empty table or a NULL reads as 0, as a missing value
// of an integer field does. Throws when S_Sys, IIT or a number is missing.
int readEdition(db::Database& database)
{
    db::Statement statement = database.prepareJet(EditionQuery);
    const int column = editionColumn(statement);
    if (!statement.step() || statement.isNull(column))
        return 0;
    const std::optional<int> edition = editionOf(statement.value(column));
    if (!edition)
        throw db::DbError(0, QStringLiteral("S_Sys.IIT is not a number"));
    return *edition;
}

} // namespace

std::optional<int> editionOf(const QVariant& stored)
{
    if (stored.isNull())
        return std::nullopt;
    bool isNumber = false;
    const int edition = stored.toString().trimmed().toInt(&isNumber);
    return isNumber ? std::optional<int>(edition) : std::nullopt;
}

DatabaseCheck checkDatabase(const QString& path)
{
    std::optional<db::Database> database = openExisting(path);
    if (!database)
        return DatabaseCheck::CannotConnect;
    try {
        return readEdition(*database) == schema::DatabaseEdition ? DatabaseCheck::Passed : DatabaseCheck::WrongEdition;
    } catch (const db::DbError& error) {
        // A file that is no database at all may only show it when first read.
        return (error.code() & 0xFF) == SQLITE_NOTADB ? DatabaseCheck::CannotConnect : DatabaseCheck::NeedsRepair;
    } catch (const std::exception&) {
        return DatabaseCheck::NeedsRepair;
    }
}

QString databaseCheckMessage(DatabaseCheck outcome)
{
    switch (outcome) {
    case DatabaseCheck::Passed: return {};
    case DatabaseCheck::CannotConnect: return texts::CannotConnectDatabase;
    case DatabaseCheck::WrongEdition: return texts::WrongEdition;
    case DatabaseCheck::NeedsRepair: return texts::NeedsRepair;
    }
    return {};
}

bool endsProgram(DatabaseCheck outcome)
{
    return outcome == DatabaseCheck::CannotConnect || outcome == DatabaseCheck::WrongEdition;
}

} // namespace kv::server
