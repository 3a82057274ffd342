#pragma once
// The one set of conversions between field values and what callers read and write, so that a
// grid, a window and a filter all see the same text for the same value.
//
// Stored values are canonical per field type: Integer qint64, Double double, Money kv::Money,
// Boolean bool, DateTime QDateTime (naive local, whole seconds), Text and Memo QString, Blob
// QByteArray. An invalid QVariant is NULL, which is not the same as empty text.
//
// Reading (the getters of a field; rows = the field's type, columns = the getter):
//
// | field type | asString                 | asInteger       | asMoney         | asDouble      | asDateTime      | asBoolean  |
// |------------|--------------------------|-----------------|-----------------|---------------|-----------------|------------|
// | NULL       | ""                       | 0               | 0               | 0             | invalid         | false      |
// | Integer    | "12"                     | value           | 12              | 12.0          | Jet day number  | non-zero   |
// | Double     | 15 significant digits    | rounded (*)     | 4 decimals (**) | value         | Jet day number  | non-zero   |
// | Money      | Money::toString "12.5"   | rounded (*)     | value           | value         | Jet day number  | non-zero   |
// | Boolean    | "True" / "False"         | 1 / 0           | 1 / 0           | 1 / 0         | error           | value      |
// | DateTime   | "YYYY-MM-DD HH:MM:SS"    | error           | error           | Jet day number| value           | error      |
// | Text, Memo | value                    | integer text    | Money::parse    | number text   | Jet date text   | words (***)|
// | Blob       | error                    | error           | error           | error         | error           | error      |
// | Dataset    | error: use the dataset's detail()                                                                    |
//
// (*) Fractions become integers by banker's rounding (2.5 -> 2, 3.5 -> 4), as Jet stores a
//     fraction written into an integer column.
// (**) Money::fromDouble: the shortest decimal text of the double, rounded half away from zero.
// (***) "true", "t", "yes", "y", "1" read true; "false", "f", "no", "n", "0" read false; any
//     letter case, blanks around ignored.
// Text that is empty or blank reads as NULL for every other type (so as 0, false or an invalid
// date-time), matching a write of empty text into a number or date field, which stores NULL.
// Text that is not a number, date or truth word throws FieldConversionError, as does every
// "error" cell above and a number out of the target's range.
//
// Writing (setValue and the setAs... setters) converts by the same table in the other direction:
// the written value is converted to the field's type; e.g. "12.5" into a Money field parses,
// 12.5 into a Text field stores "12.5", a QDate into a DateTime field stores its midnight, a
// QTime stores day 0 (1899-12-30) with that time, a number into a DateTime field is a Jet day
// number. Text widths are not enforced: they are hints for editors.
#include "remote/Protocol.h"

#include "text/TextOrder.h"

namespace kv {

// value converted to the canonical type of def.type; NULL stays NULL. Throws FieldConversionError
// (naming def.name) when the value has no meaning as that type.
QVariant convertValue(const QVariant& value, const remote::FieldDef& def);

// Readers with the NULL defaults of the table above; each throws FieldConversionError as
// convertValue does.
QString valueAsString(const QVariant& value, const remote::FieldDef& def);
qint64 valueAsInteger(const QVariant& value, const remote::FieldDef& def);
Money valueAsMoney(const QVariant& value, const remote::FieldDef& def);
double valueAsDouble(const QVariant& value, const remote::FieldDef& def);
QDateTime valueAsDateTime(const QVariant& value, const remote::FieldDef& def);
bool valueAsBoolean(const QVariant& value, const remote::FieldDef& def);

// Equality of two canonical values of one field type (NULL equals only NULL; text is
// case-sensitive, since a change of letter case is a change to save).
bool sameValue(const QVariant& a, const QVariant& b, remote::FieldType type);

// Ordering of two canonical values for sorting: NULL first, text by the system's one text order
// (kv::compareText, the server's ORDER BY order), the rest by value. Returns <0, 0 or >0.
int compareValues(const QVariant& a, const QVariant& b, remote::FieldType type);

// valueAsString of a value as a packet's column holds it, without a value object in between.
QString columnValueAsString(const remote::Column& column, qsizetype row, const remote::FieldDef& def);

} // namespace kv
