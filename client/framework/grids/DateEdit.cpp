/*
 * Keeps an optional date in a masked line edit, read and written as yyyy-MM-dd; the mask leaves
 * its dashes and blanks in an empty field's text, so blankness is judged by digits and date()
 * trims first.
 */
#include "framework/grids/DateEdit.h"

namespace kv {

namespace {

const QString DateFormat = QStringLiteral("yyyy-MM-dd");

} // namespace

DateEdit::DateEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setInputMask(QStringLiteral("9999-99-99; "));
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 16);
}

QDate DateEdit::date() const
{
    return QDate::fromString(text().trimmed(), DateFormat);
}

void DateEdit::setDate(QDate date)
{
    setText(date.isValid() ? date.toString(DateFormat) : QString());
}

bool DateEdit::isBlank() const
{
    for (const QChar c : text()) {
        if (c.isDigit())
            return false;
    }
    return true;
}

} // namespace kv
