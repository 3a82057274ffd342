#pragma once
// A failed PostgreSQL call, with the SQLSTATE the server gave ("42P04" for a database that
// exists, "55006" for one other sessions are using); connection failures carry "08001".
#include <QString>

#include <stdexcept>

namespace kv::pg {

class PgError : public std::runtime_error {
public:
    PgError(QString sqlState, const QString& message);
    QString sqlState() const { return m_sqlState; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    QString m_sqlState;
};

// SQLSTATEs the callers tell apart.
namespace sqlstate {
inline constexpr char ConnectionFailure[] = "08001";
inline constexpr char DuplicateDatabase[] = "42P04";
inline constexpr char ObjectInUse[] = "55006";
inline constexpr char QueryCanceled[] = "57014";
inline constexpr char UndefinedTable[] = "42P01";
inline constexpr char UniqueViolation[] = "23505";
} // namespace sqlstate

} // namespace kv::pg
