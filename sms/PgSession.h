#pragma once
// What the main-database kinds 1 and 3 need of PostgreSQL: a session opened from keyword and
// value arrays (never a connection string pasted together from settings), and one statement run
// in a read-only transaction with its rows as text.
#include "pg/ConnectionValues.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kv::sms {

// Each value goes to libpq as its own keyword; empty ones are left to libpq's defaults (no host:
// the local socket).
using PgConnectionValues = pg::ConnectionValues;

// A result: column names as the server gives them (unquoted names come back in lower case),
// values as text, NULL as an empty value.
struct PgRows {
    QStringList columns;
    QList<QStringList> rows;

    // The value of a column (any letter case) in a row; nullopt when there is no such column.
    std::optional<QString> value(qsizetype row, const QString& column) const;
};

class PgSession {
public:
    virtual ~PgSession() = default;
    // Throws std::exception with the server's reason.
    virtual PgRows queryReadOnly(const QString& sql) = 0;
};

} // namespace kv::sms
