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

// Jet's functions and operators are registered as jet_...; the aggregates, and rank() for TOP n
// with its ties, are SQLite's own.
bool isAllowedFunction(const char* name)
{
    if (startsWith(name, "jet_"))
        return true;
    for (const char* aggregate : {"count", "sum", "avg", "min", "max", "rank"}) {
        if (sameName(name, aggregate))
            return true;
    }
    return false;
}

// Tables that show the connection itself: the database file's path (pragma_database_list), its
// pages (dbstat), the statements being run (sqlite_stmt).
bool isConnectionTable(const char* table)
{
    return startsWith(table, "pragma_") || sameName(table, "dbstat") || sameName(table, "sqlite_stmt");
}

QString text(const char* name)
{
    return QString::fromUtf8(name ? name : "");
}

// The refusal for an action, or empty when it is allowed.
QString refusalFor(int action, const char* first, const char* second)
{
    switch (action) {
    case SQLITE_ATTACH:
        return QStringLiteral("ATTACH is not allowed in client SQL");
    case SQLITE_DETACH:
        return QStringLiteral("DETACH is not allowed in client SQL");
    case SQLITE_PRAGMA:
        return QStringLiteral("PRAGMA is not allowed in client SQL");
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return QStringLiteral("transaction control is not allowed in client SQL; use DBTran, DBComit and DBRoll");
    case SQLITE_FUNCTION:
        return isAllowedFunction(second) ? QString()
                                         : QStringLiteral("the function %1 is not allowed in client SQL").arg(text(second));
    case SQLITE_READ:
        return isConnectionTable(first) ? QStringLiteral("%1 is not allowed in client SQL").arg(text(first)) : QString();
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        return sameName(first, "sqlite_sequence") ? QStringLiteral("client SQL may not change sqlite_sequence") : QString();
    default:
        return {};
    }
}

} // namespace

ClientSqlGuard::ClientSqlGuard(sqlite3* db) : m_db(db)
{
    sqlite3_set_authorizer(m_db, &ClientSqlGuard::authorize, this);
}

ClientSqlGuard::~ClientSqlGuard()
{
    sqlite3_set_authorizer(m_db, nullptr, nullptr);
}

int ClientSqlGuard::authorize(void* self, int action, const char* first, const char* second,
                              const char* /*database*/, const char* trigger)
{
    // What the schema's own triggers and views do was written by us, not by the client.
    if (trigger)
        return SQLITE_OK;
    const QString refusal = refusalFor(action, first, second);
    if (refusal.isEmpty())
        return SQLITE_OK;
    static_cast<ClientSqlGuard*>(self)->m_refusal = refusal;
    return SQLITE_DENY;
}

} // namespace kv::server
