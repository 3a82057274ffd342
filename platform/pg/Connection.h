#pragma once
// An RAII connection to one PostgreSQL database through libpq. Statements take their values as
// bound parameters ($1, $2, ...): an invalid QVariant is NULL, a QString is text (an empty one
// is empty text, not NULL), Money is numeric, QDateTime a timestamp, bool 1 or 0 (our yes/no
// columns are smallint), QByteArray bytea. Every failure throws PgError with the SQLSTATE.
#include "pg/ConnectionValues.h"
#include "pg/Result.h"

#include <QByteArrayView>
#include <QVariantList>

#include <functional>
#include <memory>

struct pg_conn;
struct pg_cancel;

namespace kv::pg {

// Stops the statement a connection is running; usable from any thread while the connection
// lives.
class CancelHandle {
public:
    explicit CancelHandle(pg_conn* connection);
    // False with the reason when the request could not be sent (a statement that already ended
    // is no failure).
    bool cancel(QString* error = nullptr) const;

private:
    std::shared_ptr<pg_cancel> m_cancel;
};

class CopyIn;

class Connection {
public:
    // Connects; throws PgError (SQLSTATE 08001) with libpq's reason, which never holds the
    // password.
    static Connection open(const ConnectionValues& values);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    pg_conn* handle() const { return m_connection; }
    const ConnectionValues& values() const { return m_values; }
    int backendPid() const;
    bool inTransaction() const;
    // The server ended the connection, or it broke: every further statement fails.
    bool isBroken() const;

    // One statement with its parameters.
    Result query(const QString& sql, const QVariantList& parameters = {});
    // One statement; the rows it changed.
    qint64 execute(const QString& sql, const QVariantList& parameters = {}) { return query(sql, parameters).affectedRows(); }
    // Statements without parameters separated by semicolons, run in one go (PL/pgSQL bodies,
    // generated DDL). Outside a transaction they commit together or not at all.
    void executeScript(const QString& sql);

    // COPY ... FROM STDIN: the rows are handed to the returned writer.
    CopyIn copyIn(const QString& copySql);
    // COPY ... TO STDOUT: hands each row, in COPY's format, to sink; returns the rows copied.
    qint64 copyOut(const QString& copySql, const std::function<void(QByteArrayView row)>& sink);

    CancelHandle cancelHandle() const { return CancelHandle(m_connection); }

private:
    Connection(pg_conn* connection, ConnectionValues values);
    Result finish(pg_result* result);

    pg_conn* m_connection = nullptr;
    ConnectionValues m_values;
};

// Writes the rows of a COPY ... FROM STDIN. A writer dropped before finish() ends the COPY with
// an error, so nothing of it is stored.
class CopyIn {
public:
    CopyIn(CopyIn&& other) noexcept;
    CopyIn& operator=(CopyIn&&) = delete;
    ~CopyIn();

    // Rows in COPY's format, in pieces of any size.
    void put(QByteArrayView data);
    // Ends the COPY; the rows stored.
    qint64 finish();

private:
    friend class Connection;
    explicit CopyIn(Connection& connection) : m_connection(&connection) {}
    void end(const char* error);

    Connection* m_connection = nullptr;
};

// BEGIN at once; ROLLBACK when it goes without commit().
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& m_connection;
    bool m_open = true;
};

} // namespace kv::pg
