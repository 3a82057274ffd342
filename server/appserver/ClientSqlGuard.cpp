#include "appserver/ClientSqlGuard.h"

#include <sqlite3.h>

#include <cstring>

namespace kv::server {

namespace {

bool startsWith(const char* text, const char* prefix)
{
    return text && sqlite3_strnicmp(text, prefix, int(std::strlen(prefix))) == 0;
}

bool sameName(const char* text, const char* name)
{
    return text && sqlite3_stricmp(text, name) == 0;
}

// Jet's functions and operators are registered as jet_...; the aggregates, rank() for TOP n with
// its ties, and like() for the system catalogue's table list are SQLite's own.
bool isAllowedFunction(const char* name)
{
    if (startsWith(name, "jet_"))
        return true;
    for (const char* aggregate : {"count", "sum", "avg", "min", "max", "rank", "like"}) {
        if (sameName(name, aggregate))
            return true;
    }
    return false;
}

// What the storage rules of a table's definition call: the type check of dates, the rounding of
// money and integers.
bool isStorageFunction(const char* name)
{
    return sameName(name, "typeof") || sameName(name, "round") || sameName(name, "abs");
}

// Tables that show the connection itself: the database file's path (pragma_database_list), its
// pages (dbstat), the statements being run (sqlite_stmt).
bool isConnectionTable(const char* table)
{
    return startsWith(table, "pragma_") || sameName(table, "dbstat") || sameName(table, "sqlite_stmt");
}

// SQLite's own tables, and Jet's system tables, which the translator answers MSysObjects from.
bool isSystemTableName(const char* table)
{
    return startsWith(table, "sqlite_") || startsWith(table, "MSys");
}

// The server's record of the saves it kept: what it holds decides what a workstation is told
// after a lost answer, so no client reads or writes it.
bool isServersOwnTable(const char* table)
{
    return sameName(table, "S_SaveLog");
}

QString text(const char* name)
{
    return QString::fromUtf8(name ? name : "");
}

} // namespace

ClientSqlGuard::ClientSqlGuard(sqlite3* db, Purpose purpose) : m_db(db), m_purpose(purpose)
{
    sqlite3_set_authorizer(m_db, &ClientSqlGuard::authorize, this);
}

ClientSqlGuard::~ClientSqlGuard()
{
    sqlite3_set_authorizer(m_db, nullptr, nullptr);
}

// The refusal for an action, or empty when it is allowed.
QString ClientSqlGuard::refusalFor(int action, const char* first, const char* second)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return {};
    case SQLITE_READ:
        return isConnectionTable(first) || isServersOwnTable(first)
            ? QStringLiteral("%1 is not allowed in client SQL").arg(text(first))
            : QString();
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (isServersOwnTable(first))
            return QStringLiteral("client SQL may not change %1").arg(text(first));
        return sameName(first, "sqlite_sequence") ? QStringLiteral("client SQL may not change sqlite_sequence") : QString();
    case SQLITE_FUNCTION:
        if (m_purpose == Purpose::TableDefinition && isStorageFunction(second))
            return {};
        return isAllowedFunction(second) ? QString()
                                         : QStringLiteral("the function %1 is not allowed in client SQL").arg(text(second));
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
        if (m_purpose == Purpose::TableDefinition)
            return definitionRefusal(action, first, second);
        return QStringLiteral("client SQL may not create %1").arg(text(first));
    case SQLITE_ATTACH:
        return QStringLiteral("ATTACH is not allowed in client SQL");
    case SQLITE_DETACH:
        return QStringLiteral("DETACH is not allowed in client SQL");
    case SQLITE_PRAGMA:
        return QStringLiteral("PRAGMA is not allowed in client SQL");
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return QStringLiteral("transaction control is not allowed in client SQL; use DBTran, DBComit and DBRoll");
    default:
        // Dropping, altering or indexing tables, views, virtual tables and whatever SQLite adds.
        return QStringLiteral("this statement is not allowed in client SQL (action %1)").arg(action);
    }
}

// A make-table query's table, never under a system name, and the triggers of that table, whose
// storage rules use SQLite's typeof, round and abs.
QString ClientSqlGuard::definitionRefusal(int action, const char* first, const char* second)
{
    if (action == SQLITE_CREATE_TABLE) {
        if (isSystemTableName(first) || isServersOwnTable(first))
            return QStringLiteral("client SQL may not create the table %1").arg(text(first));
        m_createdTables.append(text(first));
        return {};
    }
    if (m_createdTables.contains(text(second), Qt::CaseInsensitive))
        return {};
    return QStringLiteral("client SQL may not create the trigger %1").arg(text(first));
}

int ClientSqlGuard::authorize(void* self, int action, const char* first, const char* second,
                              const char* /*database*/, const char* trigger)
{
    // What the schema's own triggers and views do was written by us, not by the client.
    if (trigger)
        return SQLITE_OK;
    auto* guard = static_cast<ClientSqlGuard*>(self);
    const QString refusal = guard->refusalFor(action, first, second);
    if (refusal.isEmpty())
        return SQLITE_OK;
    guard->m_refusal = refusal;
    return SQLITE_DENY;
}

} // namespace kv::server
