#pragma once
// Which QVariant types hold numbers, and a variant's whole number: the one reading of a value's
// number for the wire, the database and the client dataset.
#include <QVariant>

#include <optional>

namespace kv {

// The C++ integer types, signed and unsigned, of any width; bool and QChar are not among them.
bool isIntegerType(int typeId);
// double and float.
bool isFloatingType(int typeId);

// The value of a variant of an integer type; nullopt for another type and for an unsigned value
// beyond the range of qint64, which no column or message can hold.
std::optional<qint64> wholeNumberOf(const QVariant& value);

} // namespace kv
