#include "pg/ConnectionValues.h"

namespace kv::pg {

ConnectionValues ConnectionValues::withDatabase(const QString& name) const
{
    ConnectionValues copy = *this;
    copy.database = name;
    return copy;
}

QString describe(const ConnectionValues& values)
{
    return QStringLiteral("host=%1 port=%2 user=%3 database=%4")
        .arg(values.host, values.port, values.user, values.database);
}

} // namespace kv::pg
