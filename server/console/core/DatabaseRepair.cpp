#include "DatabaseRepair.h"

#include "DatabaseCheck.h"
#include "DatabaseCopy.h"
#include "DatabaseReplacement.h"
#include "MaintenanceTexts.h"

#include "db/Database.h"
#include "schema/CompanyDatabase.h"
#include "schema/CompanySchema.h"
#include "schema/Ddl.h"
#include "settings/Home.h"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <stdexcept>

namespace kv::server {

namespace {

const QString OldSchema = QStringLiteral("old");

// A working file left by an interrupted run must not pair its -wal with the fresh copy.
void removeWorkingFile(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

template<typename Callback, typename... Arguments>
void tell(const Callback& callback, Arguments&&... arguments)
{
    if (callback)
        callback(std::forward<Arguments>(arguments)...);
}

class Repair {
public:
    Repair(const RepairFiles& files, const RepairObserver& observer) : m_files(files), m_observer(observer) {}

    MaintenanceResult run()
    {
        if (std::optional<MaintenanceResult> failed = makeWorkingCopies())
            return *failed;
        std::optional<MaintenanceResult> outcome = fillNewCopy();
        if (outcome)
            return *outcome;
        return replaceLiveData();
    }

private:
    std::optional<MaintenanceResult> makeWorkingCopies()
    {
        removeWorkingFile(m_files.oldCopy);
        QString error;
        if (!copyDatabase(m_files.live, m_files.oldCopy, &error))
            return failed(texts::CannotConnectOld, error);
        if (!QFileInfo(m_files.repairTemplate).isFile())
            return MaintenanceResult::failure(texts::TemplateMissing);
        removeWorkingFile(m_files.newCopy);
        if (!copyDatabase(m_files.repairTemplate, m_files.newCopy, &error))
            return failed(texts::CannotConnectNew, error);
        return std::nullopt;
    }

    // Empty when every table came over and the new copy is committed.
    std::optional<MaintenanceResult> fillNewCopy()
    {
        std::optional<db::Database> database = openNewCopy();
        if (!database)
            return MaintenanceResult::failure(texts::CannotConnectNew);
        if (!attachOldCopy(*database))
            return MaintenanceResult::failure(texts::CannotConnectOld);
        try {
            db::Transaction transaction(*database);
            if (!copyTables(*database, upgradeTables(*database)))
                return notDone();
            markEdition(*database);
            transaction.commit();
            database->exec(u"DETACH DATABASE old");
        } catch (const db::DbError& error) {
            log(error.message());
            return notDone();
        }
        return std::nullopt;
    }

    MaintenanceResult replaceLiveData()
    {
        const QString problem = integrityProblem(m_files.newCopy, IntegrityCheck::Full);
        if (!problem.isEmpty()) {
            log(texts::RepairCheckFailed.arg(problem));
            return notDone();
        }
        QString error;
        if (!replaceDatabaseContents(m_files.newCopy, m_files.live, &error)) {
            log(error);
            return notDone();
        }
        return MaintenanceResult::success(texts::RepairDone);
    }

    std::optional<db::Database> openNewCopy()
    {
        try {
            return db::Database::open(m_files.newCopy, db::OpenMode::ReadWrite);
        } catch (const db::DbError& error) {
            log(error.message());
            return std::nullopt;
        }
    }

    bool attachOldCopy(db::Database& database)
    {
        try {
            database.prepare(u"ATTACH DATABASE ?1 AS old").bind(1, m_files.oldCopy).execute();
            // An unreadable file attaches without complaint; the first read shows it.
            database.prepare(u"SELECT count(*) FROM old.sqlite_master").step();
            return true;
        } catch (const db::DbError& error) {
            log(error.message());
            return false;
        }
    }

    // An edition the old file does not name (no row, NULL, no number) becomes this server's, so
    // that the repaired database starts; a number, even a wrong one, is kept and checked at start.
    static void markEdition(db::Database& database)
    {
        QVariant firstRow;
        QVariant edition;
        {
            db::Statement first = database.prepare(u"SELECT Aut_ID, IIT FROM main.S_Sys ORDER BY Aut_ID LIMIT 1");
            if (first.step()) {
                firstRow = first.value(0);
                edition = first.value(1);
            }
        }
        if (firstRow.isNull()) {
            database.prepare(u"INSERT INTO main.S_Sys(IIT) VALUES(?1)").bind(1, schema::DatabaseEdition).execute();
            return;
        }
        if (editionOf(edition))
            return;
        database.prepare(u"UPDATE main.S_Sys SET IIT = ?1 WHERE Aut_ID = ?2")
            .bind(1, schema::DatabaseEdition)
            .bind(2, firstRow)
            .execute();
    }

    QStringList upgradeTables(db::Database& database)
    {
        QStringList tables;
        db::Statement statement = database.prepare(u"SELECT TableName FROM main.S_UpgradeTable ORDER BY rowid");
        while (statement.step())
            tables.append(statement.value(0).toString().trimmed());
        return tables;
    }

    // Every table is tried, so the log shows every problem at once.
    bool copyTables(db::Database& database, const QStringList& tables)
    {
        tell(m_observer.logCleared);
        tell(m_observer.tablesProgressed, 0, int(tables.size()));
        bool allCopied = true;
        for (int index = 0; index < tables.size(); ++index) {
            log(texts::RepairingTable + tables[index]);
            if (!copyTableGuarded(database, tables[index]))
                allCopied = false;
            tell(m_observer.tablesProgressed, index + 1, int(tables.size()));
        }
        return allCopied;
    }

    bool copyTableGuarded(db::Database& database, const QString& table)
    {
        db::Savepoint savepoint(database, QStringLiteral("repair_table"));
        try {
            copyTable(database, table);
            savepoint.release();
            return true;
        } catch (const db::DbError& error) {
            log(m_statement.isEmpty() ? error.message() : m_statement + QStringLiteral(": ") + error.message());
        } catch (const std::invalid_argument& error) {
            log(QString::fromUtf8(error.what()));
        }
        return false;
    }

    void copyTable(db::Database& database, const QString& table)
    {
        m_statement.clear();
        if (!hasTable(database, OldSchema, table))
            return;
        const QString name = schema::quotedName(table);
        run(database, QStringLiteral("DELETE FROM main.%1").arg(name));
        const int rows = rowCount(database, name);
        tell(m_observer.rowsProgressed, 0, rows);
        const QString columns = sharedColumns(database, table);
        if (!columns.isEmpty())
            run(database, QStringLiteral("INSERT INTO main.%1(%2) SELECT %2 FROM old.%1").arg(name, columns));
        carryIdCounter(database, table);
        tell(m_observer.rowsProgressed, rows, rows);
    }

    void run(db::Database& database, const QString& statement)
    {
        m_statement = statement;
        database.exec(statement);
        m_statement.clear();
    }

    static bool hasTable(db::Database& database, const QString& schemaName, const QString& table)
    {
        db::Statement statement = database.prepare(
            QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE").arg(schemaName));
        statement.bind(1, table);
        return statement.step();
    }

    static int rowCount(db::Database& database, const QString& quotedTable)
    {
        db::Statement statement = database.prepare(QStringLiteral("SELECT count(*) FROM old.%1").arg(quotedTable));
        return statement.step() ? int(statement.value(0).toLongLong()) : 0;
    }

    static QStringList columnNames(db::Database& database, const QString& schemaName, const QString& table)
    {
        db::Statement statement = database.prepare(u"SELECT name FROM pragma_table_info(?1, ?2)");
        statement.bind(1, table).bind(2, schemaName);
        QStringList names;
        while (statement.step())
            names.append(statement.value(0).toString());
        return names;
    }

    // The template's columns that the old table has too, in the template's spelling: a column
    // the structure dropped is left behind, a new one takes its default.
    static QString sharedColumns(db::Database& database, const QString& table)
    {
        const QStringList oldColumns = columnNames(database, OldSchema, table);
        QStringList shared;
        for (const QString& column : columnNames(database, QStringLiteral("main"), table)) {
            if (oldColumns.contains(column, Qt::CaseInsensitive))
                shared.append(schema::quotedName(column));
        }
        return shared.join(QStringLiteral(", "));
    }

    // Ids handed out before stay used: the new table continues after the old one's counter, not
    // after its highest surviving id.
    static void carryIdCounter(db::Database& database, const QString& table)
    {
        if (!hasTable(database, OldSchema, QStringLiteral("sqlite_sequence")))
            return;
        db::Statement raise = database.prepare(
            u"UPDATE main.sqlite_sequence SET seq = (SELECT seq FROM old.sqlite_sequence WHERE name = ?1 COLLATE NOCASE) "
            u"WHERE name = ?1 COLLATE NOCASE AND seq < (SELECT seq FROM old.sqlite_sequence WHERE name = ?1 COLLATE NOCASE)");
        raise.bind(1, table).execute();
        db::Statement add = database.prepare(
            u"INSERT INTO main.sqlite_sequence(name, seq) SELECT name, seq FROM old.sqlite_sequence "
            u"WHERE name = ?1 COLLATE NOCASE AND NOT EXISTS "
            u"(SELECT 1 FROM main.sqlite_sequence WHERE name = ?1 COLLATE NOCASE)");
        add.bind(1, table).execute();
    }

    MaintenanceResult failed(const QString& message, const QString& reason)
    {
        log(reason);
        return MaintenanceResult::failure(message);
    }

    MaintenanceResult notDone()
    {
        log(texts::RepairNotDone);
        return MaintenanceResult::failure(QString());
    }

    void log(const QString& line) { tell(m_observer.logged, line); }

    const RepairFiles& m_files;
    const RepairObserver& m_observer;
    QString m_statement;   // the statement running, for the log when it fails
};

} // namespace

RepairFiles RepairFiles::inHome()
{
    return {Home::path(QString::fromUtf16(schema::CompanyDatabaseName)),
            Home::path(QString::fromUtf16(schema::RepairTemplateName)),
            Home::pathForWriting(QStringLiteral("DataBackup\\FixAccount.db")),
            Home::pathForWriting(QStringLiteral("DataBackup\\updateAccount.db"))};
}

MaintenanceResult repairDatabase(const RepairFiles& files, const RepairObserver& observer)
{
    return Repair(files, observer).run();
}

} // namespace kv::server
