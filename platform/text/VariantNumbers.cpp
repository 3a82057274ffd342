/*
 * Classifies QVariant type ids as integer or floating point, and reads an integer variant as a
 * qint64, refusing other types and any unsigned value that qint64 cannot hold.
 */
#include "text/VariantNumbers.h"

#include <limits>

namespace kv {

bool isIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatingType(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

std::optional<qint64> wholeNumberOf(const QVariant& value)
{
    const int type = value.typeId();
    if (!isIntegerType(type))
        return std::nullopt;
    // Only these two unsigned types can exceed qint64; every narrower type converts without loss.
    // A ULongLong of 2^63 is refused, and one of 2^63 - 1 passes.
    const bool unsignedWide = type == QMetaType::ULongLong || type == QMetaType::ULong;
    if (unsignedWide && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return value.toLongLong();
}

} // namespace kv
