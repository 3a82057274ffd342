#pragma once
// The input an editor takes for a column: a text no longer than the column's width (or than the
// value the editor holds already, so that nothing stored is cut), a number only for number and
// money columns. The branch server stores a longer text whole, so widths are kept here, where
// staff type.
#include "framework/rules/NumberBounds.h"

#include <QtGlobal>

class QDoubleSpinBox;
class QLineEdit;
class QWidget;
class QObject;
class QValidator;

namespace kv {

namespace remote {
struct FieldDef;
}

// Sets the bounds of field on editor; a validator the window set itself stays. A text past the
// field's width is refused as boundText refuses it, naming the field by caption.
void boundEditorToField(QLineEdit& editor, const remote::FieldDef& field, qsizetype shownLength = 0,
                        const QString& caption = {});

// Number texts: an optional minus sign, at most integerDigits digits, and at most decimals
// decimals. A sign or a point without a digit is not yet a number.
QValidator* numberValidator(int integerDigits, int decimals, QObject* parent);
// Amounts of money as the Money type holds them (four decimals).
QValidator* moneyValidator(QObject* parent);
// A number of kind: no more digits than its bound has, four decimals. With an editor for parent,
// a sign or a digit past the bound typed into it is refused with a message that names the bound,
// and the editor goes back to what it held before the typing. A box that never takes a sign
// refuses one even where the kind allows it.
QValidator* boundedNumberValidator(NumberKind kind, QObject* parent, bool signAllowed = true);
// A money spin box (two decimals) from nothing to the bound of kind, refusing as the editors do.
QDoubleSpinBox* boundedMoneyBox(NumberKind kind, QWidget* parent);
// A text of at most width characters; what is typed or pasted past it is refused, once per slip,
// with a message that names the field and the width, and the box keeps the head it took. The field
// is named by caption, or without one by the label beside the box. Every text box that stops at a
// width stops through here; calling it again only changes the width (and a given caption).
void boundText(QLineEdit& editor, int width, const QString& caption = {});
// The bounded validator of a money column's kind; rates keep moneyValidator.
QValidator* boundedMoneyValidator(const QString& column, QObject* parent);

} // namespace kv
