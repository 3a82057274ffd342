#include "appserver/ClientStatements.h"

#include "appserver/ClientSqlGuard.h"

#include <sqlite3.h>

namespace kv::server {

namespace {

bool startsWithWord(const QString& sql, QStringView word)
{
    const QString text = sql.trimmed();
    return text.startsWith(word, Qt::CaseInsensitive)
        && (text.size() == word.size() || !text.at(word.size()).isLetterOrNumber());
}

bool isDataChange(const QString& sql)
{
    return startsWithWord(sql, u"INSERT") || startsWithWord(sql, u"UPDATE") || startsWithWord(sql, u"DELETE");
}

int reprepareCount(const db::Statement& statement)
{
    return sqlite3_stmt_status(statement.handle(), SQLITE_STMTSTATUS_REPREPARE, 0);
}

// Client SQL is translated by our own code (which reads the catalog through PRAGMAs), then
// compiled under the guard, so nothing it may not do is ever compiled, let alone run.
db::Statement prepareGuarded(db::Database& database, const QString& jetSql)
{
    const db::TranslatedStatement translated = database.translateJetStatement(jetSql);
    ClientSqlGuard guard(database.handle());
    try {
        return database.prepare(translated);
    } catch (const db::DbError& error) {
        if (!guard.refusal().isEmpty())
            throw db::DbError(error.code(), guard.refusal());
        throw;
    }
}

} // namespace

ClientStatement& ClientStatements::prepare(db::Database& database, const QString& jetSql)
{
    if (m_stale)
        clear();
    if (const auto found = m_index.constFind(jetSql); found != m_index.constEnd()) {
        m_entries.splice(m_entries.begin(), m_entries, found.value());
        return *m_entries.front().statement;
    }
    if (m_entries.empty())
        m_schemaVersion = database.schemaVersion();
    auto entry = std::make_unique<ClientStatement>(ClientStatement{prepareGuarded(database, jetSql), {}, false, false, 0});
    db::Statement& statement = entry->statement;
    if (statement.returnsRows())
        entry->columns = statement.columns();
    entry->readOnly = sqlite3_stmt_readonly(statement.handle()) != 0;
    entry->changesData = !statement.returnsRows() && isDataChange(statement.sql());
    entry->reprepares = reprepareCount(statement);
    if (m_entries.size() >= m_capacity) {
        m_index.remove(m_entries.back().jetSql);
        m_entries.pop_back();
    }
    m_entries.push_front(Entry{jetSql, std::move(entry)});
    m_index.insert(jetSql, m_entries.begin());
    return *m_entries.front().statement;
}

bool ClientStatements::schemaChanged(db::Database& database, ClientStatement& entry)
{
    const int reprepares = reprepareCount(entry.statement);
    if (reprepares == entry.reprepares)
        return false;
    entry.reprepares = reprepares;
    // SQLite also compiles a statement again for reasons of its own; only a new schema matters.
    if (database.schemaVersion() == m_schemaVersion)
        return false;
    m_stale = true;
    return true;
}

void ClientStatements::clear()
{
    m_index.clear();
    m_entries.clear();
    m_schemaVersion = -1;
    m_stale = false;
}

} // namespace kv::server
