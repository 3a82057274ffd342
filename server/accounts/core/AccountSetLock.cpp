/*
 * Takes PostgreSQL session advisory locks keyed by a kind and the hashtext of a name, on a
 * catalogue connection whose application_name records the host and the tool. A granted lock keeps
 * its connection inside the object, so the lock lasts as long as that object or the one it is
 * moved into. A refused lock reads the holder's session to build the operator's text.
 */
#include "AccountSetLock.h"

#include "AccountSetRecovery.h"
#include "AccountSets.h"
#include "AccountTexts.h"

#include "schema/AccountSetSchema.h"

#include <QSysInfo>

namespace kv::accounts {

namespace {

// The first key of an advisory lock says what is locked; the second is hashtext of its name.
constexpr int SetLockKind = 0x4B5601;
// Distinct first keys keep a set's lock and a repair copy's lock from ever conflicting.
constexpr int CopyLockKind = 0x4B5602;
const QString HolderPrefix = QStringLiteral("kv-accounts");
constexpr qsizetype ApplicationNameBytes = 63;

// application_name keeps printable ASCII only: the host's name as far as it is ASCII, the tool
// by its number.
QString holderName(SetOperation operation)
{
    QString host = QSysInfo::machineHostName();
    for (QChar& c : host) {
        // Every character that is not an ASCII letter, digit, "-" or "." becomes "_", spaces
        // included, so the holder splits into exactly three parts. For example, a Backup on host
        // "前台 PC" gives "kv-accounts 3 ___PC". Because the text is pure ASCII, 63 characters are
        // also 63 bytes.
        if (c.unicode() >= 0x80 || !(c.isLetterOrNumber() || c == u'-' || c == u'.'))
            c = u'_';
    }
    return QStringLiteral("%1 %2 %3").arg(HolderPrefix).arg(int(operation)).arg(host).left(ApplicationNameBytes);
}

// "该帐套正在由 <host> 的“<tool>”使用（<time> 开始）…", from the holding session.
QString heldBy(pg::Connection& catalogue, int kind, const QString& name)
{
    // Two-key advisory locks appear in pg_locks with objsubid 2, the first key as classid and the
    // second as objid. The current database is matched because advisory locks belong to one
    // database.
    const pg::Result holders = catalogue.query(
        QStringLiteral("SELECT a.application_name AS holder, coalesce(host(a.client_addr), '') AS address, "
                       "to_char(a.backend_start, 'HH24:MI:SS') AS since FROM pg_locks l "
                       "JOIN pg_stat_activity a ON a.pid = l.pid "
                       "WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 2 "
                       "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                       "AND l.classid = $1::oid AND l.objid = hashtext($2)::oid"),
        {kind, name});
    if (holders.rowCount() == 0)
        return texts::SetHeldByAnother;
    const QStringList holder = holders.text(0, u"holder").split(u' ');
    // A holder not written by holderName, or one naming an unknown tool, gets the generic text.
    if (holder.size() != 3 || holder.at(0) != HolderPrefix)
        return texts::SetHeldByAnother;
    bool numeric = false;
    const int operation = holder.at(1).toInt(&numeric);
    if (!numeric || operation < int(SetOperation::Create) || operation > int(SetOperation::NumberRules))
        return texts::SetHeldByAnother;
    QString host = holder.at(2);
    if (!holders.text(0, u"address").isEmpty())
        host += QStringLiteral("（%1）").arg(holders.text(0, u"address"));
    return texts::SetHeldBy.arg(host, operationName(SetOperation(operation)), holders.text(0, u"since"));
}

} // namespace

QString operationName(SetOperation operation)
{
    switch (operation) {
    case SetOperation::Create: return texts::NewCommand;
    case SetOperation::Delete: return texts::DeleteCommand;
    case SetOperation::Clear: return texts::ClearCommand;
    case SetOperation::Backup: return texts::BackupCommand;
    case SetOperation::Restore: return texts::RestoreCommand;
    case SetOperation::Repair: return texts::RepairCommand;
    case SetOperation::NumberRules: return texts::NumberRulesCommand;
    }
    // Reached only for a value outside the enum, and gives an empty name.
    return {};
}

AccountSetLock AccountSetLock::tryTake(const AccountSets& sets, int kind, const QString& name, const QString& holder)
{
    pg::Connection catalogue = sets.connect(QString::fromUtf16(schema::AccountCatalogueName));
    // The name is set before the attempt and at session level, so a granted lock is already
    // labelled for other consoles.
    catalogue.query(QStringLiteral("SELECT set_config('application_name', $1, false)"), {holder});
    AccountSetLock lock;
    // On success the connection moves into the lock and keeps it held. Otherwise the connection
    // only serves to look up the holder and closes when it leaves scope.
    if (catalogue.query(QStringLiteral("SELECT pg_try_advisory_lock($1, hashtext($2)) AS taken"), {kind, name})
            .boolean(0, u"taken"))
        lock.m_connection.emplace(std::move(catalogue));
    else
        lock.m_refusal = heldBy(catalogue, kind, name);
    return lock;
}

AccountSetLock AccountSetLock::take(const AccountSets& sets, const QString& database, SetOperation operation)
{
    AccountSetLock lock = tryTake(sets, SetLockKind, database, holderName(operation));
    // No tool of this set runs now: what an interrupted one left is cleared up before this one starts.
    if (lock.held())
        recoverSet(sets, database);
    return lock;
}

AccountSetLock AccountSetLock::takeCopy(const AccountSets& sets, const QString& copyName)
{
    return tryTake(sets, CopyLockKind, copyName, holderName(SetOperation::Repair));
}

} // namespace kv::accounts
