#include "db/JetSqlTypes.h"

namespace kv::db::jetsql {

ValueType valueTypeOf(JetKind kind)
{
    switch (kind) {
    case JetKind::AutoNumber:
    case JetKind::Byte:
    case JetKind::Integer:
    case JetKind::Long:
        return ValueType::Integer;
    case JetKind::Single:
    case JetKind::Double:
        return ValueType::Real;
    case JetKind::Currency:
        return ValueType::Currency;
    case JetKind::DateTime:
        return ValueType::DateTime;
    case JetKind::YesNo:
        return ValueType::Boolean;
    case JetKind::Text:
    case JetKind::Memo:
        return ValueType::Text;
    case JetKind::Binary:
        return ValueType::Binary;
    case JetKind::Unknown:
        break;
    }
    return ValueType::Unknown;
}

bool isNumber(ValueType type)
{
    return type == ValueType::Boolean || type == ValueType::Integer || type == ValueType::Real
        || type == ValueType::Currency;
}

namespace {

// Whole numbers widen to money, and everything to doubles.
ValueType widerNumber(ValueType left, ValueType right)
{
    using enum JetValueType;
    if (left == Real || right == Real)
        return Real;
    if (left == Currency || right == Currency)
        return Currency;
    return Integer;
}

ValueType sumType(ValueType left, ValueType right)
{
    using enum JetValueType;
    if (left == DateTime && right == DateTime)
        return DateTime;   // a day plus a time of day
    if ((left == DateTime && isNumber(right)) || (isNumber(left) && right == DateTime))
        return DateTime;
    if (left == Currency || right == Currency)
        return isNumber(left) && isNumber(right) ? Currency : Unknown;
    return isNumber(left) && isNumber(right) ? widerNumber(left, right) : Unknown;
}

ValueType differenceType(ValueType left, ValueType right)
{
    using enum JetValueType;
    if (left == DateTime && right == DateTime)
        return Real;
    if (left == DateTime && isNumber(right))
        return DateTime;
    return sumType(left, right) == DateTime ? Real : sumType(left, right);
}

// A date taken as a number of days gives a double.
ValueType productType(ValueType left, ValueType right)
{
    using enum JetValueType;
    if (isNumber(left) && isNumber(right))
        return left == Currency || right == Currency ? Currency : widerNumber(left, right);
    const auto isDays = [](ValueType t) { return isNumber(t) || t == DateTime; };
    return isDays(left) && isDays(right) ? Real : Unknown;
}

} // namespace

ValueType arithmeticType(BinaryOp op, ValueType left, ValueType right)
{
    using enum JetValueType;
    const bool anyNull = left == Null || right == Null;
    switch (op) {
    case BinaryOp::Add:
        if (left == Text && right == Text)
            return Text;
        return anyNull ? Null : sumType(left, right);
    case BinaryOp::Subtract:
        return anyNull ? Null : differenceType(left, right);
    case BinaryOp::Multiply:
        return anyNull ? Null : productType(left, right);
    case BinaryOp::Divide:
        return anyNull ? Null : Real;
    case BinaryOp::IntDivide:
    case BinaryOp::Mod:
        return anyNull ? Null : Integer;
    default:
        return Boolean;
    }
}

ValueType commonType(std::initializer_list<ValueType> types)
{
    using enum JetValueType;
    ValueType common = Null;
    for (const ValueType type : types) {
        if (type == Null || type == common)
            continue;
        if (common == Null)
            common = type;
        else if (isNumber(common) && isNumber(type))
            common = widerNumber(common, type);
        else
            return Unknown;
    }
    return common;
}

ColumnType reportedTypeOf(ValueType type)
{
    switch (type) {
    case ValueType::Currency:
        return ColumnType{JetKind::Currency};
    case ValueType::DateTime:
        return ColumnType{JetKind::DateTime};
    default:
        return {};
    }
}

} // namespace kv::db::jetsql
