/*
 * Quotes one SQL name, refusing empty names and names holding a NUL character.
 */
#include "pg/Identifiers.h"

#include <stdexcept>

namespace kv::pg {

QString quoteIdentifier(QStringView name)
{
    if (name.isEmpty() || name.contains(QChar(0)))
        throw std::invalid_argument("an SQL name may be neither empty nor hold a NUL character");
    QString quoted = name.toString();
    // Each double quote inside becomes two: a"b comes out as "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace kv::pg
