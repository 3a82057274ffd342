/*
 * Binds controls to dataset fields by name and moves values both ways. show() first fits each line
 * edit or editable combo to its field, then fills every control from the current row. store()
 * reads each control back, converts the value to the field's type and writes only values that
 * differ. Bindings keep the order in which bind() was called and hold raw control pointers, so
 * each control must outlive its use in show() or store(). Without an open dataset and a current
 * row, show() empties the controls and store() does nothing.
 */
#include "framework/grids/FieldBindings.h"

#include "dataset/ClientDataset.h"
#include "framework/grids/DateEdit.h"
#include "framework/grids/EditorBounds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace kv {

namespace {

// A current row needs an open dataset and a row index of zero or more; show() and store() both
// rely on this test.
bool hasRow(const ClientDataset& rows)
{
    return rows.isOpen() && rows.currentRow() >= 0;
}

// The text a line or combo shows for a field: money without trailing zeros, dates as dates.
QString shownText(const FieldReader& field)
{
    if (field.isNull())
        return {};
    // Date-time fields show only the date part, in yyyy-MM-dd form, so a time stored in the field
    // is not shown.
    if (field.def().type == remote::FieldType::DateTime)
        return field.asDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    return field.asString();
}

QVariant controlValue(const QWidget* control)
{
    // A date edit without a valid date gives an invalid variant, which store() treats like empty
    // text; a valid date is stored as the start of that day.
    if (const auto* date = qobject_cast<const DateEdit*>(control))
        return date->date().isValid() ? QVariant(date->date().startOfDay()) : QVariant();
    if (const auto* check = qobject_cast<const QCheckBox*>(control))
        return check->isChecked();
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    if (const auto* line = qobject_cast<const QLineEdit*>(control))
        return line->text();
    // Controls of any other type give an invalid variant, which store() also handles as empty.
    return {};
}

QLineEdit* lineEditOf(QWidget* control)
{
    // A combo box that is not editable has no line edit, so it gets no input bounds.
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->isEditable() ? combo->lineEdit() : nullptr;
    return qobject_cast<QLineEdit*>(control);
}

} // namespace

void showComboText(QComboBox& combo, const QString& text)
{
    int index = combo.findText(text);
    // Example: with the list A, B and the text C in a combo that is not editable, C is appended at
    // index 2 and selected.
    if (index < 0 && !text.isEmpty() && !combo.isEditable()) {
        combo.addItem(text);
        index = combo.count() - 1;
    }
    // Empty text finds no entry in a list without an empty item and is not added, so index -1
    // clears the selection.
    combo.setCurrentIndex(index);
    // An editable combo also gets the text in its edit field, so a value its list lacks still
    // shows there without a new item.
    if (combo.isEditable())
        combo.setEditText(text);
}

// The field's bounds, and room for the value the row holds, however long it is.
void FieldBindings::boundInput(const ClientDataset& rows, const Binding& binding)
{
    QLineEdit* editor = lineEditOf(binding.control);
    const int field = rows.fieldIndex(binding.field);
    // Controls without a line edit, and field names the dataset lacks, are left without bounds.
    if (!editor || field < 0)
        return;
    // This is the length of the text show() is about to put in, so the editor's limit never falls
    // below it.
    const qsizetype shown = hasRow(rows) ? shownText(rows.field(field)).size() : 0;
    boundEditorToField(*editor, rows.fieldDef(field), shown);
}

void FieldBindings::bind(QWidget* control, const QString& field)
{
    m_bindings << Binding{control, field};
}

QWidget* FieldBindings::controlOf(const QString& field) const
{
    for (const Binding& binding : m_bindings) {
        // The comparison ignores case, and the first binding made for a field is the one returned.
        if (binding.field.compare(field, Qt::CaseInsensitive) == 0)
            return binding.control;
    }
    return nullptr;
}

void FieldBindings::show(const ClientDataset& rows) const
{
    const bool row = hasRow(rows);
    for (const Binding& binding : m_bindings) {
        // Bounds are set before the text because QLineEdit cuts setText to its maximum length; a
        // stored value longer than the column width would otherwise be shown cut, and then stored
        // back cut.
        boundInput(rows, binding);
        if (auto* date = qobject_cast<DateEdit*>(binding.control)) {
            date->setDate(row ? rows.field(binding.field).asDateTime().date() : QDate());
        } else if (auto* check = qobject_cast<QCheckBox*>(binding.control)) {
            // Without a row the box is left unchecked.
            check->setChecked(row && rows.field(binding.field).asBoolean());
        } else if (auto* combo = qobject_cast<QComboBox*>(binding.control)) {
            showComboText(*combo, row ? shownText(rows.field(binding.field)) : QString());
        } else if (auto* line = qobject_cast<QLineEdit*>(binding.control)) {
            line->setText(row ? shownText(rows.field(binding.field)) : QString());
        }
    }
}

void FieldBindings::store(ClientDataset& rows) const
{
    if (!hasRow(rows))
        return;
    for (const Binding& binding : m_bindings) {
        const QVariant value = controlValue(binding.control);
        const FieldReader current = rows.field(binding.field);
        // Empty text counts as no value, so a blank box never turns a null field into an empty
        // string.
        const bool emptyText = value.metaType().id() == QMetaType::QString && value.toString().isEmpty();
        if ((!value.isValid() || emptyText) && current.isNull())
            continue;
        // Empty or invalid values become a null variant, and anything else is converted to the
        // field's type. A throw here leaves the values already written by earlier bindings in the
        // row.
        const QVariant converted = value.isValid() && !emptyText ? convertValue(value, current.def()) : QVariant();
        // Equal values are skipped, so a dialog without changes never puts the row into Edit
        // state.
        if (sameValue(converted, current.value(), current.def().type))
            continue;
        // Edit is entered only from Browse; a row that is already being edited or inserted keeps
        // its state.
        if (rows.state() == ClientDataset::State::Browse)
            rows.edit();
        rows.field(binding.field).setValue(converted);
    }
}

} // namespace kv
