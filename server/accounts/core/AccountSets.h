#pragma once
// The account sets of one PostgreSQL server without a screen: the catalogue's list, creating a
// set from the template, the main set, deleting, the lock check, backup and restore through
// pg_dump and pg_restore, clearing, the bill-number rules, and the check of a set's
// administrator. Each call opens the connections it needs and closes them (waiting until the
// server has ended their sessions), so no connection of the tools ever counts as another program
// using a set. Every tool that changes a set holds the set's lock while it works (see
// AccountSetLock.h): a second console is refused and told who holds it.
#include "AccountSetLock.h"
#include "BillNumberRules.h"

#include "core/ClearData.h"
#include "core/MaintenanceResult.h"

#include "pg/Connection.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kv::accounts {

using server::MaintenanceResult;

// One row of the catalogue's Account.
struct AccountSet {
    qint64 id = 0;
    QString name;
    QString company;
    QString database;
    bool isMain = false;
};

struct NewAccountSet {
    QString fileName;   // the set's data file name, asked for and checked; PostgreSQL keeps a set's files itself
    QString name;
    QString company;
    QString administrator;
    QString password;
};

class AccountSets {
public:
    explicit AccountSets(pg::ConnectionValues server);

    const pg::ConnectionValues& server() const { return m_server; }

    // The catalogue's sets ("tovcrm_" databases), by A_ID. Throws PgError.
    QList<AccountSet> list() const;
    // The one main set; nullopt when there is none or more than one.
    std::optional<AccountSet> mainSet() const;

    // Checks the names (the text to show when one is refused, else empty).
    static QString refusedNames(const NewAccountSet& set);
    // A database from the template, its defaults (mp_createdefalut) and administrator "00" with
    // the password scrambled, and the catalogue's row; a failure leaves nothing behind.
    MaintenanceResult create(const NewAccountSet& set) const;
    // Exactly this row carries is_Pos afterwards.
    MaintenanceResult setMain(qint64 id) const;
    // The main set is refused. Other sessions end, the database is dropped, then the row goes;
    // a failure changes nothing.
    MaintenanceResult remove(const AccountSet& set) const;

    // Whether another session is connected to the database.
    bool isInUse(const QString& database) const;
    // Ends every other session of the database.
    void endSessions(const QString& database) const;

    MaintenanceResult backup(const QString& database, const QString& file) const;
    // The file must be an archive of a set (pg_restore --list names the set's tables) before any
    // session ends; the restore runs in one transaction, so a failure leaves the set as it was.
    MaintenanceResult restore(const QString& database, const QString& file) const;
    // mp_clearaccount(0) with the base data, else mp_clearaccount(1).
    MaintenanceResult clear(const QString& database, bool withBaseData) const;
    // "编号管理"'s save: the changed rules and the removed ones, all or nothing.
    MaintenanceResult saveNumberRules(const QString& database, const QList<BillNumberRule>& changed,
                                      const QList<qint64>& removed) const;

    // The set's administrator: a B_User row with is_Admin, the password stored scrambled.
    server::AdministratorCheck checkAdministrator(const QString& database, const QString& code,
                                                  const QString& password) const;

    pg::Connection connect(const QString& database) const;
    // Closes a connection to a set and waits until the server has ended its session.
    void closeSession(pg::Connection connection) const;
    // Runs a statement on the maintenance database ("postgres"), outside any transaction.
    pg::Result maintain(const QString& sql, const QVariantList& parameters = {}) const;
    // Drops a database after ending its sessions; nothing when it does not exist.
    void dropDatabase(const QString& database) const;
    // Renames a database after ending its sessions.
    void renameDatabase(const QString& from, const QString& to) const;
    bool databaseExists(const QString& database) const;
    // Whether a row of the catalogue names the database.
    bool isCatalogued(const QString& database) const;

private:
    MaintenanceResult createLocked(const NewAccountSet& set, const QString& database, const QString& scrambled) const;
    // work() under the set's lock; a refusal or a database error fails with failurePrefix and the reason.
    MaintenanceResult underLock(const QString& database, SetOperation operation, const QString& failurePrefix,
                                const std::function<MaintenanceResult()>& work) const;

    // The connection to "postgres" for the statements on databases, opened once (copies share it).
    pg::Connection& maintenance() const;

    pg::ConnectionValues m_server;
    mutable std::shared_ptr<pg::Connection> m_maintenance;
};

// The text of a refused name check; empty for a valid name.
QString nameCheckMessage(const QString& name, const QString& missing, const QString& invalid);

} // namespace kv::accounts
