#pragma once
// The client statements of one connection, translated and prepared once per client text: the
// windows send the same texts again and again, and translating and preparing them took a fifth
// of the server's time for a small open. The entries go when the schema changes. What is kept
// is bounded by count and by the size of the texts (a prepared statement grows with its text: a
// long IN list costs megabytes), and a text longer than the windows ever send is not kept.
#include "appserver/PacketReader.h"
#include "db/Database.h"

#include <QHash>

#include <list>
#include <memory>

namespace kv::server {

struct ClientStatement {
    db::Statement statement;
    QList<db::ResultColumn> columns;   // of a statement that returns rows
    RowLayout layout;                  // its rows' fields, built once
    bool readOnly = false;
    bool changesData = false;          // one INSERT, UPDATE or DELETE
    int reprepares = 0;                // SQLite's count when last checked
    // A crosstab, whose statement is written again when its pivot's values change.
    std::shared_ptr<const db::TranslatedStatement> crosstab;
    // A make-table query: the statement is its SELECT alone; makeTable() runs it.
    std::shared_ptr<const db::TranslatedStatement> madeTable;
};

struct StatementCacheLimits {
    std::size_t count = 256;
    qsizetype textBytes = 8 * 1024 * 1024;       // of all kept texts together
    qsizetype statementBytes = 64 * 1024;        // a longer text is prepared for its use only
};

class ClientStatements {
public:
    explicit ClientStatements(StatementCacheLimits limits = {}) : m_limits(limits) {}

    // The statement for the Jet text, translated and prepared under the guard the first time;
    // throws db::DbError (or JetSyntaxError) as preparing does. The reference stays valid until
    // the next call. A crosstab reads its pivot's values with the parameters each time: the one
    // extra pass that tells its columns.
    ClientStatement& prepare(db::Database& database, const QString& jetSql, const QVariantList& params = {});

    // Creates and fills the table of a make-table query, under the guard; the rows written.
    int makeTable(db::Database& database, const ClientStatement& entry, const QVariantList& params);

    // Whether the statement was compiled again by SQLite for a changed schema since it was
    // prepared or last checked; then the next prepare() drops every statement, so that the texts
    // are translated again for the new schema. Called after a statement has stepped.
    bool schemaChanged(db::Database& database, ClientStatement& entry);

    void clear();
    std::size_t size() const { return m_entries.size(); }
    qsizetype textBytes() const { return m_textBytes; }

    // The memory a text counts for.
    static qsizetype bytesOf(const QString& jetSql) { return jetSql.size() * qsizetype(sizeof(QChar)); }

private:
    struct Entry {
        QString jetSql;
        std::unique_ptr<ClientStatement> statement;
    };
    void dropLeastRecentlyUsed();

    std::list<Entry> m_entries;   // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
    std::unique_ptr<ClientStatement> m_unkept;   // the last statement too long to keep
    StatementCacheLimits m_limits;
    qsizetype m_textBytes = 0;
    int m_schemaVersion = -1;     // the schema the entries were translated for
    bool m_stale = false;
};

// A kept statement lent for one use: reset when the use ends, so that no read stays open in the
// connection between requests, nor while an apply writes and releases its savepoints.
class StatementUse {
public:
    explicit StatementUse(db::Statement& statement) : m_statement(statement) {}
    ~StatementUse() { m_statement.reset(); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    db::Statement* operator->() const { return &m_statement; }
    db::Statement& operator*() const { return m_statement; }

private:
    db::Statement& m_statement;
};

} // namespace kv::server
