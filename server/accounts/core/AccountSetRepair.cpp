/*
 * Repairs an account set by filling a new database, created from the template, with the set's rows
 * and then renaming it into the set's place. repairAccountSet takes the set's lock and the copy's
 * lock, then repairLocked creates the copy. SetCopy streams each listed table over two connections
 * inside one transaction of the copy, after which repairLocked swaps the databases, drops the old
 * one and may recount stock. Progress goes out through the observer's callbacks, counted in tables
 * and in rows. SetCopy records the table it is on, so a failure message can name it.
 */
#include "AccountSetRepair.h"

#include "AccountSetNames.h"
#include "AccountTexts.h"

#include "core/ExceptionLog.h"

#include "db/Database.h"
#include "pg/Identifiers.h"
#include "pg/PgError.h"
#include "schema/AccountSetSchema.h"
#include "schema/LocalDatabases.h"

#include "settings/Home.h"

#include <algorithm>
#include <optional>

namespace kv::accounts {

namespace {

using server::MaintenanceResult;

// Tables whose rows in the fresh copy stay as the template made them.
const QStringList KeptTables = {QStringLiteral("b_goodsdepprice"), QStringLiteral("b_userdeparment")};
// Triggers of these tables go on firing while rows are copied.
const QString TriggeredTable = QStringLiteral("b_user");
// Rows copied between two row-progress callbacks; each table's final count is also reported once
// when it ends.
constexpr qint64 RowsPerProgressStep = 1000;

// Clamps both counts to INT_MAX because the callback takes int, e.g. 3,000,000,000 rows reach it
// as 2,147,483,647; a null callback is skipped.
void notify(const std::function<void(int, int)>& progress, qint64 done, qint64 total)
{
    if (progress)
        progress(int(std::min<qint64>(done, INT_MAX)), int(std::min<qint64>(total, INT_MAX)));
}

// Writes a line to the observer's log when it has one; otherwise the line is dropped.
void log(const server::RepairObserver& observer, const QString& line)
{
    if (observer.logged)
        observer.logged(line);
}

// The table's columns in their order, with their declared types.
QList<std::pair<QString, QString>> typedColumnsOf(pg::Connection& connection, const QString& table)
{
    // Attribute numbers above zero skip system columns, dropped columns are left out, and relkind
    // 'r' limits the match to ordinary tables; a name that matches nothing yields an empty list,
    // which callers treat as a missing table.
    const pg::Result rows = connection.query(
        QStringLiteral("SELECT a.attname AS name, format_type(a.atttypid, a.atttypmod) AS type FROM pg_attribute a "
                       "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = 'public' AND c.relname = $1 AND c.relkind = 'r' AND a.attnum > 0 "
                       "AND NOT a.attisdropped ORDER BY a.attnum"),
        {table});
    QList<std::pair<QString, QString>> columns;
    for (int row = 0; row < rows.rowCount(); ++row)
        columns.append({rows.text(row, u"name"), rows.text(row, u"type")});
    return columns;
}

// Names only, in column order, for callers that just need to know whether the table exists.
QStringList columnsOf(pg::Connection& connection, const QString& table)
{
    QStringList names;
    for (const auto& [name, type] : typedColumnsOf(connection, table))
        names.append(name);
    return names;
}

// Each name is quoted as an identifier, so the list can be spliced into COPY and SELECT text.
QString columnList(const QStringList& columns)
{
    QStringList quoted;
    for (const QString& column : columns)
        quoted.append(pg::quoteIdentifier(column));
    return quoted.join(QStringLiteral(", "));
}

// Moves each identity sequence past the highest value copied, so the next insert gets a new id.
void realignIdentities(pg::Connection& copy, const QString& table)
{
    const pg::Result identities = copy.query(
        QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = 'public' "
                       "AND table_name = $1 AND is_identity = 'YES'"),
        {table});
    // A table with no identity columns runs no setval at all.
    for (int row = 0; row < identities.rowCount(); ++row) {
        const QString column = identities.text(row, u"column_name");
        // With is_called false the next value is exactly max + 1: copied ids up to 57 make the
        // next insert get 58, and an empty table gives coalesce 0, so the next id is 1.
        copy.query(QStringLiteral("SELECT setval(pg_get_serial_sequence($1, $2), coalesce(max(%1), 0) + 1, false) FROM %2")
                       .arg(pg::quoteIdentifier(column), pg::quoteIdentifier(table)),
                   {pg::quoteIdentifier(table), column});
    }
}

// Holds one connection to the old set and one to the copy for the copy phase; the observer is held
// by reference, so it must outlive this object.
class SetCopy {
public:
    // Both connections open here, so a failure to connect throws PgError before any copying and
    // before currentTable names anything.
    SetCopy(const AccountSets& sets, const RepairRequest& request, const QString& copyName,
            const server::RepairObserver& observer)
        : m_old(sets.connect(request.set.database)), m_copy(sets.connect(copyName)), m_observer(observer)
    {
    }

    // Copies every listed table; throws PgError naming the table in m_failedTable.
    void run(const QStringList& tables, int totalSteps)
    {
        // Runs on the copy before the transaction opens, so its effect is not part of what a
        // failed table rolls back.
        m_copy.execute(QStringLiteral("CALL mp_clearaccount1(0)"));
        // Everything from here to commit, rights included, is undone together if any table fails.
        pg::Transaction transaction(m_copy);
        // Starts at 1 because repairLocked already reported step 1 for creating the copy; with 3
        // tables the steps run 2, 3, 4 out of 5.
        int step = 1;
        for (const QString& table : tables) {
            // Kept in the listed spelling, so an error message shows the name as the list has it.
            m_table = table;
            log(m_observer, texts::RepairingTable + table);
            // Catalogue names are lower case, so lookups use the lowered name.
            copyTable(table.toLower());
            notify(m_observer.tablesProgressed, ++step, totalSteps);
        }
        m_table = QStringLiteral("B_UserModelRight");
        copyRights();
        transaction.commit();
    }

    const QString& currentTable() const { return m_table; }
    // With copy(), exposed so repairLocked can hand the connections to closeSession, which waits
    // for their server sessions to end.
    pg::Connection& oldSet() { return m_old; }
    pg::Connection& copy() { return m_copy; }

private:
    void copyTable(const QString& table)
    {
        const QList<std::pair<QString, QString>> oldColumns = typedColumnsOf(m_old, table);
        if (oldColumns.isEmpty())
            return;   // the old set has no such table: it stays as the template made it
        const QList<std::pair<QString, QString>> newColumns = typedColumnsOf(m_copy, table);
        QStringList columns;
        bool sameTypes = true;
        // Only columns both databases have are copied, in the old table's order; a column only one
        // side has is skipped, and the copy fills its own extra columns as COPY does for unlisted
        // ones.
        for (const auto& [column, type] : oldColumns) {
            const auto match = std::find_if(newColumns.cbegin(), newColumns.cend(),
                                            [&](const auto& candidate) { return candidate.first == column; });
            if (match == newColumns.cend())
                continue;
            columns.append(column);
            // A single differing type among the shared columns is enough to fall back to text
            // format, where the server converts values.
            sameTypes = sameTypes && match->second == type;
        }
        const QString name = pg::quoteIdentifier(table);
        // Kept tables lose no template rows and keep their triggers firing, so the old rows are
        // added to what the template holds.
        const bool kept = KeptTables.contains(table);
        // The triggered table is emptied like the others but keeps its triggers on; every other
        // emptied table has its user triggers off while rows arrive, while constraint triggers
        // stay on.
        const bool quiet = !kept && table != TriggeredTable;
        if (!kept)
            m_copy.execute(QStringLiteral("DELETE FROM %1").arg(name));
        if (quiet)
            m_copy.execute(QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER USER").arg(name));
        // The gauge needs no exact count: the planner's estimate costs nothing.
        const qint64 estimate =
            m_old.query(QStringLiteral("SELECT reltuples::bigint AS n FROM pg_class WHERE oid = $1::regclass"), {name})
                .integer(0, u"n");
        // Columns of the same types travel in COPY's binary form, which neither side has to parse.
        const QString format = sameTypes ? QStringLiteral(" WITH (FORMAT binary)") : QString();
        // The same list on both sides keeps the two streams' column order aligned, which binary
        // format depends on.
        const QString list = columnList(columns);
        log(m_observer, QStringLiteral("COPY %1 (%2)%3").arg(name, list, format));
        // The COPY into the copy is opened before the old set starts streaming, so each row is put
        // as soon as it arrives.
        pg::CopyIn into = m_copy.copyIn(QStringLiteral("COPY %1 (%2) FROM STDIN%3").arg(name, list, format));
        qint64 done = 0;
        m_old.copyOut(QStringLiteral("COPY %1 (%2) TO STDOUT%3").arg(name, list, format), [&](QByteArrayView row) {
            into.put(row);
            // The estimate can be below the real count, or negative for a table never analysed;
            // std::max keeps the total at least done, e.g. estimate -1 after 3000 rows is reported
            // as 3000 of 3000.
            if (++done % RowsPerProgressStep == 0)
                notify(m_observer.rowsProgressed, done, std::max(estimate, done));
        });
        // Ends the COPY on the copy's connection before any further statement runs on it.
        into.finish();
        // Reports the table as complete with its real count, whatever the estimate was.
        notify(m_observer.rowsProgressed, done, done);
        // Triggers come back on only after all rows are in, still within the transaction.
        if (quiet)
            m_copy.execute(QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER USER").arg(name));
        // Runs after the rows, since the sequences are set from the copied maximums.
        realignIdentities(m_copy, table);
    }

    // Each old rights row updates the copy's row of the same user (any letter case) and node.
    void copyRights()
    {
        const QString table = QStringLiteral("b_usermodelright");
        // Either side lacking the table leaves the copy's rights as the template made them.
        if (columnsOf(m_old, table).isEmpty() || columnsOf(m_copy, table).isEmpty())
            return;
        // The right columns come from the schema description rather than the live table: those
        // whose names begin with R_, lowered to match the catalogue.
        const schema::Table* rights = schema::findTable(schema::accountSetTables(), table);
        QStringList rightColumns;
        for (const schema::Column& column : rights->columns) {
            if (column.name.startsWith(QLatin1String("R_")))
                rightColumns.append(column.name.toLower());
        }
        // user_id and inode form the match key; e.g. with right columns R_A and R_B in the schema,
        // the temp table holds user_id, inode, r_a, r_b.
        const QStringList keyed = QStringList{QStringLiteral("user_id"), QStringLiteral("inode")} + rightColumns;
        // WITH NO DATA takes only the column shapes from the copy's table; ON COMMIT DROP removes
        // it when run commits the transaction.
        m_copy.execute(QStringLiteral("CREATE TEMP TABLE old_rights ON COMMIT DROP AS SELECT %1 FROM b_usermodelright "
                                      "WITH NO DATA")
                           .arg(columnList(keyed)));
        // Text format here, so old values are converted to the copy's column types by the server.
        pg::CopyIn into = m_copy.copyIn(QStringLiteral("COPY old_rights (%1) FROM STDIN").arg(columnList(keyed)));
        m_old.copyOut(QStringLiteral("COPY b_usermodelright (%1) TO STDOUT").arg(columnList(keyed)),
                      [&](QByteArrayView row) { into.put(row); });
        into.finish();
        QStringList assignments;
        for (const QString& column : rightColumns)
            assignments.append(QStringLiteral("%1 = o.%1").arg(pg::quoteIdentifier(column)));
        // Only rows the copy already has are changed: an old row with no matching user and node
        // adds nothing, and copy rows with no old match keep their template rights.
        m_copy.execute(QStringLiteral("UPDATE b_usermodelright n SET %1 FROM old_rights o "
                                      "WHERE lower(n.user_id) = lower(o.user_id) AND n.inode = o.inode")
                           .arg(assignments.join(QStringLiteral(", "))));
    }

    // Opened before m_copy in the constructor, in declaration order.
    pg::Connection m_old;
    pg::Connection m_copy;
    const server::RepairObserver& m_observer;
    // The listed table being copied, or B_UserModelRight during rights; read by repairLocked after
    // a failure.
    QString m_table;
};

// Records a drop failure in the exception log instead of throwing, so the caller's own result and
// message stand.
void dropQuietly(const AccountSets& sets, const QString& database)
{
    try {
        sets.dropDatabase(database);
    } catch (const pg::PgError& error) {
        server::ExceptionLog::record(error.message());
    }
}

// Puts the copy in the set's place in one transaction: the old set aside, the copy into its name.
// A session that comes in meanwhile makes the renames fail, and the set stays as it was.
void swapIn(const AccountSets& sets, const QString& database, const QString& copyName, const QString& asideName)
{
    // Both databases' sessions are ended first, since a database with other sessions cannot be
    // renamed.
    sets.endSessions(database);
    sets.endSessions(copyName);
    // Connects to postgres because a session cannot rename the database it is connected to.
    pg::Connection maintenance = sets.connect(QStringLiteral("postgres"));
    pg::Transaction transaction(maintenance);
    maintenance.execute(
        QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(pg::quoteIdentifier(database), pg::quoteIdentifier(asideName)));
    maintenance.execute(
        QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(pg::quoteIdentifier(copyName), pg::quoteIdentifier(database)));
    transaction.commit();
}

// Calls the test hook, if set, once a step's work is stored.
void reached(const RepairRequest& request, RepairStep step)
{
    if (request.stepReached)
        request.stepReached(step);
}

void recountStock(const AccountSets& sets, const QString& database, const QDate& today)
{
    QStringList sizes;
    QStringList sums;
    // Builds s1…s15 and fs1…fs15, so size column k of s_storegoodssum takes fk from the recount;
    // 15 sizes in all.
    for (int size = 1; size <= 15; ++size) {
        sizes << QStringLiteral("s%1").arg(size);
        sums << QStringLiteral("fs%1").arg(size);
    }
    pg::Connection set = sets.connect(database);
    pg::Transaction transaction(set);
    // The sums are taken before the rows they come from are replaced.
    const qint64 rows = set.execute(QStringLiteral("CREATE TEMP TABLE recounted ON COMMIT DROP AS "
                                                   "SELECT * FROM fn_after($1, $2) WHERE famount <> 0"),
                                    {QDate(2000, 1, 1), today});
    // When the recount finds no nonzero rows, s_storegoodssum is left as it was rather than
    // emptied.
    if (rows > 0) {
        set.execute(QStringLiteral("DELETE FROM s_storegoodssum"));
        set.execute(QStringLiteral("INSERT INTO s_storegoodssum (storeid, g_id, ccolor, s_sum, %1) "
                                   "SELECT storeid, g_id, ccolor, famount, %2 FROM recounted")
                        .arg(sizes.join(QStringLiteral(", ")), sums.join(QStringLiteral(", "))));
        // Fills the descriptive columns from b_goods by g_id; stock rows whose goods are absent
        // there keep those columns as the insert left them.
        set.execute(QStringLiteral(
            "UPDATE s_storegoodssum s SET g_barcode = i.g_barcode, g_name = i.g_name, g_unit = i.g_unit, "
            "g_unitrate = i.g_unitrate, typeid = i.typeid, cclass = i.cclass, mertic = i.mertic, mmark = i.mmark, "
            "season = i.season, v_id = i.v_id, s_id = i.s_id, g_parea = i.g_parea, "
            "g_manufacturer = i.g_manufacturer, price = i.g_price FROM b_goods i WHERE s.g_id = i.g_id"));
    }
    transaction.commit();
    // Closes the session and waits for it to end, after the temp table went with the commit.
    sets.closeSession(std::move(set));
}

// The repair once the set and its copy are locked. Throws PgError only before the copy exists.
MaintenanceResult repairLocked(const AccountSets& sets, const RepairRequest& request, const QString& copyName,
                               const server::RepairObserver& observer)
{
    // Steps run 0 at start, 1 once the copy exists, one per table, and the last after any recount;
    // e.g. 4 tables give a total of 6.
    const int totalSteps = int(request.tables.size()) + 2;
    const QString database = request.set.database;
    // Runs on the maintenance connection, outside the try below: if the copy cannot be created
    // there is nothing to drop, and the PgError goes on to repairAccountSet.
    sets.maintain(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                      .arg(pg::quoteIdentifier(copyName),
                           pg::quoteIdentifier(QString::fromUtf16(schema::AccountSetTemplateName))));
    reached(request, RepairStep::CopyCreated);
    notify(observer.tablesProgressed, 1, totalSteps);
    // Holds the failing table's name only for errors thrown by run; cleared once run succeeds, so
    // closing and swap failures come without a table prefix.
    QString table;
    try {
        // Declared inside the outer try, so its connections close as an error leaves this scope,
        // before dropQuietly drops the copy.
        SetCopy copy(sets, request, copyName, observer);
        try {
            copy.run(request.tables, totalSteps);
        } catch (const pg::PgError&) {
            table = copy.currentTable();
            throw;
        }
        // Closes both sessions and waits for their end, so swapIn finds no session of this repair
        // on either database.
        sets.closeSession(std::move(copy.oldSet()));
        sets.closeSession(std::move(copy.copy()));
        table.clear();
        reached(request, RepairStep::CopyFilled);
        swapIn(sets, database, copyName, replacedSetName(database, request.now));
    } catch (const pg::PgError& error) {
        // E.g. a failure while copying a table named T gives "[T]" followed by the server's
        // message.
        const QString reason = table.isEmpty() ? error.message() : u'[' + table + u']' + error.message();
        log(observer, reason);
        // The copy has not taken the set's name on this path, so dropping it leaves the set as it
        // was.
        dropQuietly(sets, copyName);
        return MaintenanceResult::failure(reason + u'\n' + texts::RepairNotDone);
    }
    reached(request, RepairStep::Swapped);
    // The old set now sits under the aside name; a failure to drop it is only recorded, and the
    // repair still counts as done.
    dropQuietly(sets, replacedSetName(database, request.now));
    reached(request, RepairStep::OldSetDropped);
    notify(observer.tablesProgressed, totalSteps - 1, totalSteps);
    QString message = texts::RepairDone;
    // Runs on the new set after the swap; its failure is put before the success message instead of
    // turning the result into a failure.
    if (request.recountStock) {
        try {
            recountStock(sets, database, request.now.date());
        } catch (const pg::PgError& error) {
            log(observer, error.message());
            message = texts::RecountFailed.arg(error.message()) + u'\n' + message;
        }
    }
    notify(observer.tablesProgressed, totalSteps, totalSteps);
    return MaintenanceResult::success(message);
}

} // namespace

// Opens the file read-only and returns names in ordernum order; an empty table gives an empty
// list.
QStringList readRepairList(const QString& brandingPath)
{
    db::Database branding = db::Database::open(brandingPath, db::OpenMode::ReadOnly);
    db::Statement names = branding.prepare(u"SELECT Name FROM UpGradeTable ORDER BY ordernum");
    QStringList tables;
    while (names.step())
        tables.append(names.value(0).toString());
    return tables;
}

QStringList readRepairList()
{
    // The branding database's path is resolved under the home folder.
    return readRepairList(Home::path(QString::fromUtf16(schema::BrandingDatabaseName)));
}

MaintenanceResult repairAccountSet(const AccountSets& sets, const RepairRequest& request,
                                   const server::RepairObserver& observer)
{
    // Clears the observer's log before anything of this run is written.
    if (observer.logCleared)
        observer.logCleared();
    const int totalSteps = int(request.tables.size()) + 2;
    notify(observer.tablesProgressed, 0, totalSteps);
    const QString database = request.set.database;
    // The copy's name and, later, the aside name both derive from request.now.
    const QString copyName = repairCopyName(request.now);
    // Declared outside the try so the copy's lock lives until this function returns, after
    // repairLocked has finished.
    std::optional<AccountSetLock> copyLock;
    try {
        const AccountSetLock setLock = AccountSetLock::take(sets, database, SetOperation::Repair);
        // Another tool holds the set: its refusal text is returned and nothing is created.
        if (!setLock.held())
            return MaintenanceResult::failure(setLock.refusal());
        // Sessions other than the maintenance connection's own block the repair.
        if (sets.isInUse(database))
            return MaintenanceResult::failure(texts::SetInUse);
        // Held before the copy exists, so no other tool ever takes the copy for one left behind.
        copyLock.emplace(AccountSetLock::takeCopy(sets, copyName));
        if (!copyLock->held())
            return MaintenanceResult::failure(copyLock->refusal() + u'\n' + texts::RepairNotDone);
        // A PgError thrown before the copy exists (taking locks, the in-use check or CREATE
        // DATABASE) lands in the handler below.
        return repairLocked(sets, request, copyName, observer);
    } catch (const pg::PgError& error) {
        log(observer, error.message());
        return MaintenanceResult::failure(error.message() + u'\n' + texts::RepairNotDone);
    }
}

} // namespace kv::accounts
