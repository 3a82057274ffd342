#include "appserver/ClientSqlGuard.h"

#include <sqlite3.h>

namespace kv::server {

namespace {

// The refusal for an action, or empty when it is allowed.
QString refusalFor(int action, const char* second)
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
        if (second && sqlite3_stricmp(second, "load_extension") == 0)
            return QStringLiteral("load_extension is not allowed in client SQL");
        return {};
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

int ClientSqlGuard::authorize(void* self, int action, const char* /*first*/, const char* second,
                              const char* /*database*/, const char* /*trigger*/)
{
    const QString refusal = refusalFor(action, second);
    if (refusal.isEmpty())
        return SQLITE_OK;
    static_cast<ClientSqlGuard*>(self)->m_refusal = refusal;
    return SQLITE_DENY;
}

} // namespace kv::server
