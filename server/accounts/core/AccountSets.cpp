/*
 * Manages account sets on one PostgreSQL server: a catalogue database lists the sets, and each set
 * lives in its own database created from a template. Statements on the server as a whole go
 * through one cached connection to postgres, reopened when it drops, while work inside a set or
 * the catalogue opens its own connection. Operations that change a set run through underLock,
 * which takes the set's AccountSetLock for the length of the work and turns a PgError into a
 * failure result with a prefix. closeSession closes a connection and waits until the server has
 * ended its session, so a later rename or drop does not meet it.
 */
#include "AccountSets.h"

#include "AccountSetNames.h"
#include "AccountTexts.h"
#include "BackupFile.h"

#include "core/ExceptionLog.h"
#include "core/MaintenanceTexts.h"

#include "pg/ClientPrograms.h"
#include "pg/Identifiers.h"
#include "pg/PgError.h"
#include "schema/AccountSetSchema.h"
#include "scramble/Scramble.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <libpq-fe.h>

namespace kv::accounts {

namespace {

using server::MaintenanceResult;

// Upper bound on closeSession's wait; once it passes, the wait ends silently and the session may
// still be there.
constexpr int SessionEndWaitMs = 5000;

const QString Catalogue = QString::fromUtf16(schema::AccountCatalogueName);
// Must match the columns setsOf reads; is_pos marks the main set.
const QString SetColumns = QStringLiteral("a_id, a_name, company, dbname, is_pos");
// "_" is a wildcard of LIKE: the prefix is matched literally.
const QString SetFilter = QStringLiteral("dbname LIKE 'tovcrm\\_%' ESCAPE '\\'");

// Reads each row in the order of AccountSet's fields: id, name, company, database, main flag.
QList<AccountSet> setsOf(const pg::Result& rows)
{
    QList<AccountSet> sets;
    for (int row = 0; row < rows.rowCount(); ++row)
        sets.append({rows.integer(row, u"a_id"), rows.text(row, u"a_name"), rows.text(row, u"company"),
                     rows.text(row, u"dbname"), rows.boolean(row, u"is_pos")});
    return sets;
}

QString withReason(const QString& prefix, const QString& reason)
{
    // E.g. a prefix and a non-empty reason come back on two lines; an empty reason leaves the
    // prefix alone.
    return reason.isEmpty() ? prefix : prefix + u'\n' + reason;
}

// The tables pg_restore --list names, in lower case.
QStringList archivedTables(const QString& listing)
{
    // Captures the name after the schema on TABLE lines; e.g. "12; 1259 3456 TABLE public B_User
    // owner" gives "b_user".
    static const QRegularExpression table(QStringLiteral("^\\d+; \\d+ \\d+ TABLE \\S+ (\\S+) "),
                                          QRegularExpression::MultilineOption);
    QStringList names;
    for (auto match = table.globalMatch(listing); match.hasNext();)
        names.append(match.next().captured(1).toLower());
    return names;
}

} // namespace

// An empty string means the name passes; the last return covers values outside the enum.
QString nameCheckMessage(const QString& name, const QString& missing, const QString& invalid)
{
    switch (checkSetName(name)) {
    case NameCheck::Valid: return {};
    case NameCheck::Empty: return missing;
    case NameCheck::Invalid: return invalid;
    case NameCheck::TooLong: return texts::SetNameTooLong;
    }
    return invalid;
}

AccountSets::AccountSets(pg::ConnectionValues server) : m_server(std::move(server)) {}

pg::Connection AccountSets::connect(const QString& database) const
{
    // Each call opens a new connection, which the caller then owns.
    return pg::Connection::open(m_server.withDatabase(database));
}

pg::Connection& AccountSets::maintenance() const
{
    // Reopened lazily when absent or no longer in CONNECTION_OK status; the method is const, so
    // this cache is state shared by every caller of the object.
    if (!m_maintenance || PQstatus(m_maintenance->handle()) != CONNECTION_OK)
        m_maintenance = std::make_shared<pg::Connection>(connect(QStringLiteral("postgres")));
    return *m_maintenance;
}

pg::Result AccountSets::maintain(const QString& sql, const QVariantList& parameters) const
{
    return maintenance().query(sql, parameters);
}

void AccountSets::closeSession(pg::Connection connection) const
{
    // The pid must be read before the connection closes.
    const int pid = connection.backendPid();
    { const pg::Connection closing = std::move(connection); }
    const QDeadlineTimer deadline(SessionEndWaitMs);
    // Polls every 2 ms until pg_stat_activity no longer lists the pid or 5 s have passed.
    while (maintain(QStringLiteral("SELECT count(*) AS n FROM pg_stat_activity WHERE pid = $1"), {pid}).integer(0, u"n") > 0
           && !deadline.hasExpired())
        QThread::msleep(2);
}

bool AccountSets::isInUse(const QString& database) const
{
    // pg_backend_pid here is the maintenance connection's own pid, so only other sessions count.
    const pg::Result others = maintain(
        QStringLiteral("SELECT count(*) AS n FROM pg_stat_activity WHERE datname = $1 AND pid <> pg_backend_pid()"),
        {database});
    return others.integer(0, u"n") > 0;
}

void AccountSets::endSessions(const QString& database) const
{
    // Requests termination and returns without waiting for the sessions to go.
    maintain(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1 "
                            "AND pid <> pg_backend_pid()"),
             {database});
}

void AccountSets::dropDatabase(const QString& database) const
{
    endSessions(database);
    // IF EXISTS: a database already gone is not an error.
    maintain(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(pg::quoteIdentifier(database)));
}

void AccountSets::renameDatabase(const QString& from, const QString& to) const
{
    endSessions(from);
    // Sessions on the old name are ended first, since a database in use cannot be renamed.
    maintain(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(pg::quoteIdentifier(from), pg::quoteIdentifier(to)));
}

bool AccountSets::databaseExists(const QString& database) const
{
    return maintain(QStringLiteral("SELECT count(*) AS n FROM pg_database WHERE datname = $1"), {database}).integer(0, u"n") > 0;
}

bool AccountSets::isCatalogued(const QString& database) const
{
    // Opens a fresh catalogue connection for this one count.
    return connect(Catalogue)
               .query(QStringLiteral("SELECT count(*) AS n FROM account WHERE dbname = $1"), {database})
               .integer(0, u"n")
           > 0;
}

// A PgError thrown while taking the lock or by work becomes a failure under failurePrefix; other
// exceptions pass through. The lock object is in scope for the whole of work.
MaintenanceResult AccountSets::underLock(const QString& database, SetOperation operation, const QString& failurePrefix,
                                         const std::function<MaintenanceResult()>& work) const
{
    try {
        const AccountSetLock lock = AccountSetLock::take(*this, database, operation);
        if (!lock.held())
            return MaintenanceResult::failure(withReason(failurePrefix, lock.refusal()));
        return work();
    } catch (const pg::PgError& error) {
        return MaintenanceResult::failure(withReason(failurePrefix, error.message()));
    }
}

QList<AccountSet> AccountSets::list() const
{
    // Only catalogue rows whose dbname passes SetFilter, ordered by id.
    return setsOf(connect(Catalogue).query(
        QStringLiteral("SELECT %1 FROM account WHERE %2 ORDER BY a_id").arg(SetColumns, SetFilter)));
}

std::optional<AccountSet> AccountSets::mainSet() const
{
    const QList<AccountSet> sets = setsOf(connect(Catalogue).query(
        QStringLiteral("SELECT %1 FROM account WHERE is_pos = 1 AND %2").arg(SetColumns, SetFilter)));
    // No main set, or more than one, gives no answer rather than a guess.
    if (sets.size() != 1)
        return std::nullopt;
    return sets.first();
}

// Checks run in order and the first failing one's message is returned; an empty string means all
// passed, and a company or administrator of only whitespace counts as missing.
QString AccountSets::refusedNames(const NewAccountSet& set)
{
    const QString fileName = nameCheckMessage(set.fileName, texts::FileNameMissing, texts::FileNameInvalid);
    if (!fileName.isEmpty())
        return fileName;
    const QString name = nameCheckMessage(set.name, texts::SetNameMissing, texts::SetNameInvalid);
    if (!name.isEmpty())
        return name;
    if (set.company.trimmed().isEmpty())
        return texts::CompanyMissing;
    if (set.administrator.trimmed().isEmpty())
        return texts::AdministratorMissing;
    return {};
}

MaintenanceResult AccountSets::create(const NewAccountSet& set) const
{
    const QString refused = refusedNames(set);
    if (!refused.isEmpty())
        return MaintenanceResult::failure(refused);
    // A set whose administrator has no password could never be confirmed again.
    if (set.password.isEmpty())
        return MaintenanceResult::failure(server::texts::AdministratorPasswordMissing);
    // A password that cannot be scrambled is refused before any database is made.
    const std::optional<QString> scrambled = scramblePassword(set.password);
    if (!scrambled)
        return MaintenanceResult::failure(texts::PasswordNotStorable);
    // The database name derives from the set's name, and that database name is what gets locked.
    const QString database = setDatabaseName(set.name);
    return underLock(database, SetOperation::Create, texts::CreateFailed, [&] { return createLocked(set, database, *scrambled); });
}

MaintenanceResult AccountSets::createLocked(const NewAccountSet& set, const QString& database, const QString& scrambled) const
{
    try {
        // Kept in its own try: if creation fails, e.g. because a database of that name exists, the
        // drop below must not run against it.
        maintain(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                     .arg(pg::quoteIdentifier(database),
                          pg::quoteIdentifier(QString::fromUtf16(schema::AccountSetTemplateName))));
    } catch (const pg::PgError& error) {
        return MaintenanceResult::failure(withReason(texts::CreateFailed, error.message()));
    }
    try {
        pg::Connection created = connect(database);
        // The default data and the administrator row commit together or not at all.
        pg::Transaction transaction(created);
        created.execute(QStringLiteral("CALL mp_createdefalut()"));
        // The administrator gets code '00' and the scrambled password; checkAdministrator later
        // looks it up by code.
        created.execute(QStringLiteral("INSERT INTO b_user (u_id, username, pwd, is_admin, u_group) "
                                       "VALUES ('00', $1, $2, 1, 0)"),
                        {set.administrator.trimmed(), scrambled});
        transaction.commit();
        // The session ends before the catalogue insert, so a drop after a failed insert finds no
        // session of ours.
        closeSession(std::move(created));
        // Registered with is_pos 0, so a new set starts as not main; a failure here drops the
        // set's database too.
        connect(Catalogue).execute(
            QStringLiteral("INSERT INTO account (a_name, company, dbname, is_pos) VALUES ($1, $2, $3, 0)"),
            {set.name, set.company.trimmed(), database});
    } catch (const pg::PgError& error) {
        try {
            // A failed drop is only recorded; the original error is still what is returned.
            dropDatabase(database);
        } catch (const pg::PgError& dropError) {
            server::ExceptionLog::record(dropError.message());
        }
        return MaintenanceResult::failure(withReason(texts::CreateFailed, error.message()));
    }
    return MaintenanceResult::success({});
}

// Runs without a set lock; a PgError here, including the one for an unknown id, reaches the
// caller.
MaintenanceResult AccountSets::setMain(qint64 id) const
{
    pg::Connection catalogue = connect(Catalogue);
    pg::Transaction transaction(catalogue);
    if (catalogue.query(QStringLiteral("SELECT count(*) AS n FROM account WHERE a_id = $1"), {id}).integer(0, u"n") != 1)
        throw pg::PgError(QString(), QStringLiteral("the catalogue has no set %1").arg(id));
    // One statement sets the chosen row to 1 and every other catalogue row to 0, including rows
    // outside SetFilter.
    catalogue.execute(QStringLiteral("UPDATE account SET is_pos = CASE WHEN a_id = $1 THEN 1 ELSE 0 END"), {id});
    transaction.commit();
    return MaintenanceResult::success(texts::RestartNeeded);
}

MaintenanceResult AccountSets::remove(const AccountSet& set) const
{
    // A set flagged main in the passed record is refused before any lock.
    if (set.isMain)
        return MaintenanceResult::failure(texts::MainCannotBeDeleted);
    // Only databases with the set prefix may be dropped, so a catalogue row naming another
    // database is refused.
    if (!set.database.startsWith(QString::fromUtf16(schema::AccountSetDatabasePrefix)))
        return MaintenanceResult::failure(withReason(texts::DeleteFailed, set.database));
    return underLock(set.database, SetOperation::Delete, texts::DeleteFailed, [&] {
        // The row stays locked until the database is gone, and comes back if it cannot go.
        pg::Connection catalogue = connect(Catalogue);
        pg::Transaction transaction(catalogue);
        catalogue.execute(QStringLiteral("DELETE FROM account WHERE a_id = $1"), {set.id});
        // dropDatabase ends the set's sessions first; a PgError from it skips the commit.
        dropDatabase(set.database);
        transaction.commit();
        return MaintenanceResult::success({});
    });
}

MaintenanceResult AccountSets::backup(const QString& database, const QString& file) const
{
    if (file.isEmpty())
        return MaintenanceResult::failure(texts::NoBackupFile);
    return underLock(database, SetOperation::Backup, texts::BackupFailed, [&] {
        // Private from its first byte, and under its name only once complete: a failure or a kill
        // never spoils an earlier backup of that name or leaves a readable piece.
        PrivateBackupFile output(file);
        QString error;
        if (!output.open(&error))
            return MaintenanceResult::failure(withReason(texts::BackupFailed, error));
        // Custom format is what pg_restore reads, both for --list and for the restore below.
        const pg::ProgramResult dumped = pg::runClientProgram(
            QStringLiteral("pg_dump"), {QStringLiteral("--format=custom"), QStringLiteral("--file=") + output.writePath()},
            m_server.withDatabase(database));
        if (!dumped.succeeded)
            return MaintenanceResult::failure(withReason(texts::BackupFailed, dumped.error));
        if (!output.commit(&error))
            return MaintenanceResult::failure(withReason(texts::BackupFailed, error));
        return MaintenanceResult::success(texts::BackupDone);
    });
}

MaintenanceResult AccountSets::restore(const QString& database, const QString& file) const
{
    if (file.isEmpty())
        return MaintenanceResult::failure(texts::NoBackupFile);
    // Checked before pg_restore so that a missing path gets its own message.
    if (!QFileInfo(file).isFile())
        return MaintenanceResult::failure(withReason(texts::RestoreFailed, texts::BackupFileMissing.arg(file)));
    // Listing reads the file only; it connects nowhere.
    const pg::ProgramResult listed =
        pg::runClientProgram(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file}, pg::ConnectionValues{});
    if (!listed.succeeded)
        return MaintenanceResult::failure(withReason(texts::RestoreFailed, listed.error));
    // Every table of the set schema must appear in the archive; if one is missing, the file is
    // refused before any lock is taken.
    const QStringList tables = archivedTables(listed.output);
    for (const schema::Table& table : schema::accountSetTables()) {
        if (!tables.contains(table.name.toLower()))
            return MaintenanceResult::failure(withReason(texts::RestoreFailed, texts::NotASetArchive));
    }
    return underLock(database, SetOperation::Restore, texts::RestoreFailed, [&] {
        // Other sessions are ended so they do not block pg_restore's drops.
        endSessions(database);
        // --clean --if-exists drops each archived object before recreating it,
        // --single-transaction with --exit-on-error makes the first error undo the whole restore,
        // and --no-owner leaves ownership to the connecting user.
        const pg::ProgramResult restored = pg::runClientProgram(
            QStringLiteral("pg_restore"),
            {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--single-transaction"),
             QStringLiteral("--exit-on-error"), QStringLiteral("--no-owner"), file},
            m_server.withDatabase(database));
        if (!restored.succeeded)
            return MaintenanceResult::failure(withReason(texts::RestoreFailed, restored.error));
        return MaintenanceResult::success(texts::RestoreDone);
    });
}

MaintenanceResult AccountSets::clear(const QString& database, bool withBaseData) const
{
    return underLock(database, SetOperation::Clear, texts::ClearFailed, [&] {
        pg::Connection set = connect(database);
        // The argument runs opposite to the flag: true passes 0, false passes 1.
        set.execute(withBaseData ? QStringLiteral("CALL mp_clearaccount(0)") : QStringLiteral("CALL mp_clearaccount(1)"));
        closeSession(std::move(set));
        return MaintenanceResult::success(texts::ClearDone);
    });
}

MaintenanceResult AccountSets::saveNumberRules(const QString& database, const QList<BillNumberRule>& changed,
                                               const QList<qint64>& removed) const
{
    return underLock(database, SetOperation::NumberRules, texts::NotSaved, [&] {
        pg::Connection set = connect(database);
        // Rules are saved on the set's own connection; closeSession then waits for it to end
        // before the result returns.
        saveBillNumberRules(set, changed, removed);
        closeSession(std::move(set));
        return MaintenanceResult::success(texts::Saved);
    });
}

server::AdministratorCheck AccountSets::checkAdministrator(const QString& database, const QString& code,
                                                          const QString& password) const
{
    using server::AdministratorCheck;
    // An empty code or password is answered without connecting.
    if (code.isEmpty())
        return AdministratorCheck::CodeMissing;
    if (password.isEmpty())
        return AdministratorCheck::PasswordMissing;
    pg::Connection set = connect(database);
    const pg::Result administrators =
        set.query(QStringLiteral("SELECT pwd FROM b_user WHERE u_id = $1 AND is_admin = 1"), {code});
    // The session ends before the password is compared, since only the fetched rows are needed.
    closeSession(std::move(set));
    // Exactly one administrator row with that code must exist, and its unscrambled pwd must equal
    // the password; anything else is Wrong.
    if (administrators.rowCount() == 1 && unscramblePassword(administrators.text(0, u"pwd")) == password)
        return AdministratorCheck::Confirmed;
    return AdministratorCheck::Wrong;
}

} // namespace kv::accounts
