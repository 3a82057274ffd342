/*
 * Keeps, for one connection, the SQLite statement compiled from each client Jet text, in a list
 * ordered most recently used first with a hash from text to list node, so a hit costs one lookup
 * and is moved to the front in place. Every compile runs inside guarded(), which installs a
 * ClientSqlGuard for the call and, when SQLite fails because the guard denied an action, rethrows
 * with the guard's reason. A new schema seen by schemaChanged() only marks the cache stale, and
 * the next prepare() empties it before looking anything up.
 */
#include "appserver/ClientStatements.h"

#include "appserver/ClientSqlGuard.h"

#include <sqlite3.h>

namespace kv::server {

namespace {

// Matches a whole leading keyword, ignoring case and outer white space: "insert into t" matches
// INSERT, "INSERTED" does not, because the character after the word must not be a letter or digit.
bool startsWithWord(const QString& sql, QStringView word)
{
    const QString text = sql.trimmed();
    return text.startsWith(word, Qt::CaseInsensitive)
        && (text.size() == word.size() || !text.at(word.size()).isLetterOrNumber());
}

// Judged by the first word alone.
bool isDataChange(const QString& sql)
{
    return startsWithWord(sql, u"INSERT") || startsWithWord(sql, u"UPDATE") || startsWithWord(sql, u"DELETE");
}

// SQLite's running count of times this statement was compiled again; describe() stores it so a
// later difference reveals a recompile.
int reprepareCount(const db::Statement& statement)
{
    return sqlite3_stmt_status(statement.handle(), SQLITE_STMTSTATUS_REPREPARE, 0);
}

// Client SQL is translated by our own code (which reads the catalog through PRAGMAs), then
// compiled and run under the guard, so nothing it may not do is ever compiled, let alone run.
template <typename Work>
auto guarded(db::Database& database, Work work, ClientSqlGuard::Purpose purpose = ClientSqlGuard::Purpose::Statement)
{
    // The authorizer stands for the guard's lifetime and is removed when the guard leaves scope,
    // on return and on throw alike.
    ClientSqlGuard guard(database.handle(), purpose);
    try {
        return work();
    } catch (const db::DbError& error) {
        // A denial makes SQLite fail with its generic error; the guard's refusal tells the client
        // which action was refused. Other errors pass through unchanged.
        if (!guard.refusal().isEmpty())
            throw db::DbError(error.code(), guard.refusal());
        throw;
    }
}

void describe(ClientStatement& entry)
{
    db::Statement& statement = entry.statement;
    // Columns only for a statement that returns rows; the layout is built from them here once, so
    // each use of the kept entry reuses it.
    entry.columns = statement.returnsRows() ? statement.columns() : QList<db::ResultColumn>();
    entry.layout = RowLayout::of(entry.columns);
    entry.readOnly = sqlite3_stmt_readonly(statement.handle()) != 0;
    entry.changesData = !statement.returnsRows() && isDataChange(statement.sql());
    // Records the count as of now, so schemaChanged() reacts only to recompiles after this point.
    entry.reprepares = reprepareCount(statement);
}

// The crosstab's statement for the values its pivot takes now; kept while they stay the same.
void repivot(db::Database& database, ClientStatement& entry, const QVariantList& params)
{
    const db::TranslatedStatement pivoted = guarded(database, [&] { return database.pivoted(*entry.crosstab, params); });
    // Same text: the compiled statement is kept and no recompile is paid.
    if (pivoted.sql == entry.statement.sql())
        return;
    // Other pivot values give other SQL, so the statement is compiled again and its columns
    // described anew.
    entry.statement = guarded(database, [&] { return database.prepare(pivoted); });
    describe(entry);
}

} // namespace

ClientStatement& ClientStatements::prepare(db::Database& database, const QString& jetSql, const QVariantList& params)
{
    // Cleared before the lookup, so no entry translated for the old schema is ever returned.
    if (m_stale)
        clear();
    if (const auto found = m_index.constFind(jetSql); found != m_index.constEnd()) {
        // splice relinks the node to the front; the iterator held in m_index stays valid.
        m_entries.splice(m_entries.begin(), m_entries, found.value());
        ClientStatement& entry = *m_entries.front().statement;
        if (entry.crosstab)
            repivot(database, entry, params);
        return entry;
    }
    // The version is taken only when nothing is held, at the start or after a clear; every entry
    // added later counts as translated for it.
    if (m_entries.empty() && !m_unkept)
        m_schemaVersion = database.schemaVersion();
    // The previous unkept statement is freed here, which is why a returned reference lasts only
    // until the next call.
    m_unkept.reset();
    auto translated = std::make_shared<const db::TranslatedStatement>(database.translateJetStatement(jetSql));
    db::Statement statement = guarded(database, [&] {
        // A crosstab is first compiled from its pivoted text, not from the translation itself.
        return database.prepare(translated->crosstab ? database.pivoted(*translated, params) : *translated);
    });
    auto entry = std::make_unique<ClientStatement>(ClientStatement{std::move(statement), {}, {}, false, false, 0, {}, {}});
    describe(*entry);
    if (translated->crosstab)
        entry->crosstab = translated;
    if (translated->makeTable)
        entry->madeTable = translated;
    const qsizetype bytes = bytesOf(jetSql);
    // With the default 64 KiB limit and two bytes per QChar, a 40,000-character text counts 80,000
    // bytes: it is held only in m_unkept, replacing any earlier one, and never indexed.
    if (bytes > m_limits.statementBytes) {
        m_unkept = std::move(entry);
        return *m_unkept;
    }
    // Evicts from the back until both limits fit: with the default count of 256 and 256 entries
    // held, one is dropped so the new one makes 256 again. The emptiness test ends the loop even
    // when one text alone exceeds textBytes.
    while (!m_entries.empty()
           && (m_entries.size() >= m_limits.count || m_textBytes + bytes > m_limits.textBytes))
        dropLeastRecentlyUsed();
    m_entries.push_front(Entry{jetSql, std::move(entry)});
    m_index.insert(jetSql, m_entries.begin());
    m_textBytes += bytes;
    return *m_entries.front().statement;
}

void ClientStatements::dropLeastRecentlyUsed()
{
    // The byte count and index are updated before the node is erased, since both read its text.
    m_textBytes -= bytesOf(m_entries.back().jetSql);
    m_index.remove(m_entries.back().jetSql);
    m_entries.pop_back();
}

// The table with its triggers first, under a guard that lets only them be created, then its rows.
int ClientStatements::makeTable(db::Database& database, const ClientStatement& entry, const QVariantList& params)
{
    // Each piece is prepared from a copy of the translation with its text swapped and makeTable
    // cleared, so it compiles as a plain statement.
    const auto part = [&](const QString& sql) {
        db::TranslatedStatement statement = *entry.madeTable;
        statement.sql = sql;
        statement.makeTable.reset();
        return database.prepare(statement);
    };
    // The table and all its triggers must be created within one guarded call, since a
    // TableDefinition guard allows a trigger only on a table created while that same guard stands;
    // the insert then runs under an ordinary guard.
    guarded(
        database,
        [&] {
            for (const QString& create : entry.madeTable->makeTable->create)
                part(create).execute();
        },
        ClientSqlGuard::Purpose::TableDefinition);
    return guarded(database, [&] {
        db::Statement insert = part(entry.madeTable->makeTable->insert);
        insert.bindAll(params);
        return insert.execute();
    });
}

bool ClientStatements::schemaChanged(db::Database& database, ClientStatement& entry)
{
    // An unchanged count means no recompile since the last check.
    const int reprepares = reprepareCount(entry.statement);
    if (reprepares == entry.reprepares)
        return false;
    // Stored before the version test, so the same recompile is never examined twice.
    entry.reprepares = reprepares;
    // SQLite also compiles a statement again for reasons of its own; only a new schema matters.
    if (database.schemaVersion() == m_schemaVersion)
        return false;
    // Only marked stale: clearing now would destroy entry, which the caller still holds.
    m_stale = true;
    return true;
}

void ClientStatements::clear()
{
    m_index.clear();
    m_entries.clear();
    m_unkept.reset();
    m_textBytes = 0;
    // -1 lets the next prepare() record the current schema version.
    m_schemaVersion = -1;
    m_stale = false;
}

} // namespace kv::server
