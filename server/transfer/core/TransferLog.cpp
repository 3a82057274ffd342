/*
 * Holds the log's lines in order and emits a signal after each change.
 */
#include "transfer/core/TransferLog.h"

namespace kv::server::transfer {

void TransferLog::append(const QString& line)
{
    m_lines.append(line);
    emit appended(line);
}

void TransferLog::clear()
{
    m_lines.clear();
    emit cleared();
}

} // namespace kv::server::transfer
