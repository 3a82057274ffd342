/*
 * Keeps the SQLSTATE beside a UTF-8 copy of the message.
 */
#include "pg/PgError.h"

namespace kv::pg {

PgError::PgError(QString sqlState, const QString& message)
    : std::runtime_error(message.toStdString()), m_sqlState(std::move(sqlState))
{
}

} // namespace kv::pg
