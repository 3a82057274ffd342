/*
 * Wraps a pg::Connection as a PgSession that runs each statement in its own read-only transaction
 * and copies the result into PgRows as text. connectPostgres opens the connection from the keyword
 * values and hands it to the session.
 */
#include "sms/PostgresLink.h"

#include "pg/Connection.h"

#include <QScopeGuard>

namespace kv::sms {

namespace {

class PostgresSession : public PgSession {
public:
    explicit PostgresSession(pg::Connection connection) : m_connection(std::move(connection)) {}

    PgRows queryReadOnly(const QString& sql) override
    {
        m_connection.query(QStringLiteral("begin transaction read only"));
        // The guard rolls back on each exit after begin, on a normal return and on a throwing
        // query alike. A failed rollback is swallowed, so it cannot replace the query's own error.
        const auto rollBack = qScopeGuard([this] {
            try {
                m_connection.query(QStringLiteral("rollback"));
            } catch (const std::exception&) {
                // The session is gone; nothing of the transaction is left.
            }
        });
        const pg::Result result = m_connection.query(sql);
        PgRows rows;
        for (int column = 0; column < result.columnCount(); ++column)
            rows.columns << result.columnName(column);
        for (int row = 0; row < result.rowCount(); ++row) {
            QStringList values;
            for (int column = 0; column < result.columnCount(); ++column)
                values << result.text(row, column);
            rows.rows << values;
        }
        return rows;
    }

private:
    pg::Connection m_connection;
};

} // namespace

std::unique_ptr<PgSession> connectPostgres(const PgConnectionValues& values)
{
    return std::make_unique<PostgresSession>(pg::Connection::open(values));
}

} // namespace kv::sms
