#pragma once
// Keeps client SQL from reaching beyond the company's tables while it is prepared and run: no
// ATTACH or DETACH (which would read or write any file), no PRAGMA in any form, no transaction
// control of its own (that belongs to DBTran, DBComit and DBRoll), no function but Jet's and the
// aggregates the translator writes, no look into SQLite's own tables of the connection (dbstat,
// sqlite_stmt) and no write to the AUTOINCREMENT counters. The list of what is allowed is closed:
// whatever SQLite adds later stays refused.
#include <QString>

struct sqlite3;

namespace kv::server {

class ClientSqlGuard {
public:
    explicit ClientSqlGuard(sqlite3* db);   // installs the authorizer
    ~ClientSqlGuard();                      // removes it
    ClientSqlGuard(const ClientSqlGuard&) = delete;
    ClientSqlGuard& operator=(const ClientSqlGuard&) = delete;

    // Why the last refused statement was refused; empty when nothing was refused.
    QString refusal() const { return m_refusal; }

private:
    static int authorize(void* self, int action, const char* first, const char* second, const char* database,
                         const char* trigger);
    sqlite3* m_db = nullptr;
    QString m_refusal;
};

} // namespace kv::server
