#pragma once
// The translator's rules for the type of a Jet expression from the types of its parts.
#include "db/JetKind.h"
#include "db/JetSqlTree.h"
#include "db/JetValueType.h"

#include <initializer_list>

namespace kv::db::jetsql {

using ValueType = JetValueType;

ValueType valueTypeOf(JetKind kind);

bool isNumber(ValueType type);

// The type of a +, -, *, /, \ or Mod of two values; Boolean for the comparisons. Money with any
// number stays money, as Jet's Currency does; a date plus or minus a number is a date, the
// difference of two dates a number of days.
ValueType arithmeticType(BinaryOp op, ValueType left, ValueType right);

// The one type of values that may each come from one of several expressions (IIf, Nz, Switch):
// Null goes with anything, whole numbers widen to money or doubles; Unknown when they differ.
ValueType commonType(std::initializer_list<ValueType> types);

// The column type a result of that type is reported with, where the type says how the client
// must show it: money and date-times. Others stay Unknown, so their values decide.
ColumnType reportedTypeOf(ValueType type);

} // namespace kv::db::jetsql
