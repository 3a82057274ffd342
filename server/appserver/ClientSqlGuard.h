#pragma once
// Keeps client SQL from reaching beyond the company's tables while it is prepared and run: no
// ATTACH or DETACH (which would read or write any file), no PRAGMA in any form, no transaction
// control of its own (that belongs to DBTran, DBComit and DBRoll), no function but Jet's and the
// aggregates the translator writes, no look into SQLite's own tables of the connection (dbstat,
// sqlite_stmt), no write to the AUTOINCREMENT counters, and no table created, dropped, altered or
// indexed - except the table of a make-table query, under no system name, with its triggers, while
// a guard for that definition stands. The list of what is allowed is closed: whatever SQLite adds
// later stays refused.
#include <QString>
#include <QStringList>

struct sqlite3;

namespace kv::server {

class ClientSqlGuard {
public:
    enum class Purpose {
        Statement,         // a statement of the client's
        TableDefinition,   // the CREATE TABLE and triggers a make-table query was translated to
    };

    explicit ClientSqlGuard(sqlite3* db, Purpose purpose = Purpose::Statement);   // installs the authorizer
    ~ClientSqlGuard();                      // removes it
    ClientSqlGuard(const ClientSqlGuard&) = delete;
    ClientSqlGuard& operator=(const ClientSqlGuard&) = delete;

    // Why the last refused statement was refused; empty when nothing was refused.
    QString refusal() const { return m_refusal; }

private:
    QString refusalFor(int action, const char* first, const char* second);
    static int authorize(void* self, int action, const char* first, const char* second, const char* database,
                         const char* trigger);
    QString definitionRefusal(int action, const char* first, const char* second);
    sqlite3* m_db = nullptr;
    Purpose m_purpose = Purpose::Statement;
    QString m_refusal;
    QStringList m_createdTables;
};

} // namespace kv::server
