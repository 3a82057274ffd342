#pragma once
// The exceptions of the dataset layer. All three are programming errors (a wrong field name, a
// value that is not of the field's kind, a call the dataset's state does not allow): the top level
// logs them; windows check what the user typed before they write it into a field.
#include <QString>

#include <stdexcept>

namespace kv {

// A field name the dataset does not have; the message names the field.
class UnknownFieldError : public std::out_of_range {
public:
    explicit UnknownFieldError(const QString& field)
        : std::out_of_range(QStringLiteral("unknown field \"%1\"").arg(field).toStdString())
    {
    }
};

// A value that cannot be read or written as the kind asked for ("12x" as a number, a date-time
// as money, a number out of range); the message names the field and the value.
class FieldConversionError : public std::invalid_argument {
public:
    explicit FieldConversionError(const QString& message) : std::invalid_argument(message.toStdString()) {}
};

// A call the dataset's state does not allow: writing a field outside Insert or Edit, writing a
// read-only field, opening a nested dataset by itself, refreshing with unsaved changes, and so on.
class DatasetStateError : public std::logic_error {
public:
    explicit DatasetStateError(const QString& message) : std::logic_error(message.toStdString()) {}
};

} // namespace kv
