/*
 * Finds a cell by column name in any letter case; the first matching column wins, and a row out of
 * range gives an empty value.
 */
#include "sms/PgSession.h"

namespace kv::sms {

std::optional<QString> PgRows::value(qsizetype row, const QString& column) const
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return rows.value(row).value(i);
    }
    return std::nullopt;
}

} // namespace kv::sms
