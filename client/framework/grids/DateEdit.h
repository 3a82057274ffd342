#pragma once
// A date field that may also be empty, as the date edits of lists and filter panels are: typed as
// YYYY-MM-DD behind a mask, empty when no digit is typed.
#include <QDate>
#include <QLineEdit>

namespace kv {

class DateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);

    // Invalid when the field is empty or its text is not a date that exists.
    QDate date() const;
    void setDate(QDate date);   // an invalid date empties the field
    // No digit typed.
    bool isBlank() const;
};

} // namespace kv
