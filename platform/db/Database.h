#pragma once
// An RAII connection to one SQLite file, with the two ways SQL reaches it: our own SQL, run as
// written, and client SQL in the Jet dialect, translated for this database's schema first.
#include "db/Catalog.h"
#include "db/JetTranslator.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace kv {
class Money;
}

namespace kv::db {

// A failed database call. code is SQLite's extended result code (0 for our own checks).
class DbError : public std::runtime_error {
public:
    DbError(int code, const QString& message);
    int code() const { return m_code; }
    QString message() const { return QString::fromUtf8(what()); }
    bool isBusy() const;        // the database stayed locked for the whole busy time-out
    bool isConstraint() const;  // unique index, NOT NULL, CHECK
private:
    int m_code = 0;
};

enum class OpenMode {
    ReadWrite,   // the file must exist: a missing company database is an error, never a new file
    ReadOnly,
    Create,      // creates the file when missing
};

// How a written file keeps its journal. Write-ahead logging lets many readers and one writer work
// side by side; a rollback journal is what a transaction over attached files needs to commit all
// of them or none (with write-ahead logging each file commits on its own).
enum class Journal {
    WriteAheadLog,
    Rollback,
};

// Describes one result column of a statement.
struct ResultColumn {
    QString name;
    // From the base column's declared type; for an expression of translated client SQL, the type
    // the translator gives it (Unknown when its values decide).
    ColumnType type;
    bool nullable = true;
    bool autoIncrement = false;
    bool primaryKey = false;
    QString baseTable;      // empty for expression columns
    QString baseColumn;
};

class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();

    // Parameters are 1-based. An invalid QVariant binds NULL; QString binds text (an empty
    // QString binds empty text, not NULL); QDateTime/QDate/QTime bind Jet day numbers; bool binds
    // Jet's 0/-1; Money binds its REAL value. Binding rewinds a statement that has run, so it can run
    // again with the new value. A type with no SQL form throws DbError.
    Statement& bind(int index, const QVariant& value);
    Statement& bind(int index, const Money& value);
    Statement& bindAll(const QVariantList& values);   // exactly one value per parameter

    // Runs to the next row; false when done. Throws DbError on failure.
    bool step();
    // Runs a statement that returns no rows; returns the number of rows it changed.
    int execute();
    void reset();   // keeps bindings

    int columnCount() const;
    ResultColumn column(int index) const;
    QList<ResultColumn> columns() const;
    // The current row's value as SQLite holds it: invalid QVariant for NULL, qint64, double,
    // QString or QByteArray.
    QVariant value(int index) const;
    bool isNull(int index) const;
    bool returnsRows() const;   // the statement has result columns (a SELECT)
    QString sql() const;        // the text SQLite runs (after translation for Jet text)

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    friend class Database;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    // The connection's last failure; for client SQL in the client's terms.
    DbError lastError() const;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    std::shared_ptr<const TranslatedStatement> m_translation;   // for client SQL only
};

class Database {
public:
    // Opens with the journal asked for (a read-only connection keeps the file's), a busy time-out
    // and the Jet functions registered. Leaving write-ahead logging fails while another connection
    // has the file open.
    static Database open(const QString& path, OpenMode mode = OpenMode::ReadWrite, int busyTimeoutMs = 10000,
                         Journal journal = Journal::WriteAheadLog);

    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    ~Database();

    QString path() const { return m_path; }
    sqlite3* handle() const { return m_db; }

    // Our own SQL, never translated. prepare() takes exactly one statement; exec() runs a script.
    Statement prepare(QStringView sql);
    void exec(QStringView script);

    // Client SQL in the Jet dialect: exactly one statement, translated for this database. A
    // crosstab reads its pivot's values first; a make-table query is no one statement and is
    // refused (the server runs its parts, see TranslatedStatement::makeTable).
    Statement prepareJet(QStringView jetSql);
    QString translateJet(QStringView jetSql);
    TranslatedStatement translateJetStatement(QStringView jetSql);
    // A statement translated before, keeping the translator's result column types.
    Statement prepare(const TranslatedStatement& translated);
    // A crosstab written for the values its pivot takes now, read with the statement's parameters.
    TranslatedStatement pivoted(const TranslatedStatement& crosstab, const QVariantList& params = {});

    // The tables of this database, re-read when the schema changed. The reference stays valid;
    // table and column pointers taken from it do not outlive the next re-read.
    const Catalog& catalog();
    // PRAGMA schema_version, read through one statement prepared once per connection.
    int schemaVersion();

    // Attaches another existing file under schemaName (a name of ours, never outside text) with
    // the journal asked for.
    void attach(const QString& path, const QString& schemaName, Journal journal);

    qint64 lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;
    void setBusyTimeout(int ms);

private:
    Database(sqlite3* db, QString path);   // out of line: the cache type is complete only there
    Statement prepare(QStringView sql, const TranslatedStatement* translation);
    void configure(OpenMode mode, int busyTimeoutMs, Journal journal);
    void switchJournal(const QString& schemaName, Journal journal);
    sqlite3* m_db = nullptr;
    QString m_path;
    struct CatalogCache;
    std::unique_ptr<CatalogCache> m_catalog;
    std::unique_ptr<Statement> m_schemaVersion;
};

// BEGIN IMMEDIATE now; rolled back when destroyed uncommitted.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
private:
    Database& m_db;
    bool m_open = true;
};

// A named savepoint; rolled back (and released) when destroyed unreleased.
class Savepoint {
public:
    Savepoint(Database& db, QString name);
    ~Savepoint();
    void release();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
private:
    Database& m_db;
    QString m_name;
    bool m_open = true;
};

} // namespace kv::db
