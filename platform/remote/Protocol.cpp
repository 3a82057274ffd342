#include "remote/Protocol.h"

namespace kv::remote {

bool FieldDef::operator==(const FieldDef& other) const
{
    return name == other.name && type == other.type && width == other.width && flags == other.flags
        && baseTable == other.baseTable && baseColumn == other.baseColumn && detailFields == other.detailFields;
}

int DataPacket::fieldIndex(QStringView name) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (name.compare(fields[i].name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace kv::remote
