#include "framework/grids/FieldBindings.h"

#include "dataset/ClientDataset.h"
#include "framework/grids/DateEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace kv {

namespace {

bool hasRow(const ClientDataset& rows)
{
    return rows.isOpen() && rows.currentRow() >= 0;
}

// The text a line or combo shows for a field: money without trailing zeros, dates as dates.
QString shownText(const FieldReader& field)
{
    if (field.isNull())
        return {};
    if (field.def().type == remote::FieldType::DateTime)
        return field.asDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    return field.asString();
}

QVariant controlValue(const QWidget* control)
{
    if (const auto* date = qobject_cast<const DateEdit*>(control))
        return date->date().isValid() ? QVariant(date->date().startOfDay()) : QVariant();
    if (const auto* check = qobject_cast<const QCheckBox*>(control))
        return check->isChecked();
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    if (const auto* line = qobject_cast<const QLineEdit*>(control))
        return line->text();
    return {};
}

} // namespace

void showComboText(QComboBox& combo, const QString& text)
{
    int index = combo.findText(text);
    if (index < 0 && !text.isEmpty() && !combo.isEditable()) {
        combo.addItem(text);
        index = combo.count() - 1;
    }
    combo.setCurrentIndex(index);
    if (combo.isEditable())
        combo.setEditText(text);
}

void FieldBindings::bind(QWidget* control, const QString& field)
{
    m_bindings << Binding{control, field};
}

QWidget* FieldBindings::controlOf(const QString& field) const
{
    for (const Binding& binding : m_bindings) {
        if (binding.field.compare(field, Qt::CaseInsensitive) == 0)
            return binding.control;
    }
    return nullptr;
}

void FieldBindings::show(const ClientDataset& rows) const
{
    const bool row = hasRow(rows);
    for (const Binding& binding : m_bindings) {
        if (auto* date = qobject_cast<DateEdit*>(binding.control)) {
            date->setDate(row ? rows.field(binding.field).asDateTime().date() : QDate());
        } else if (auto* check = qobject_cast<QCheckBox*>(binding.control)) {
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
        const bool emptyText = value.metaType().id() == QMetaType::QString && value.toString().isEmpty();
        if ((!value.isValid() || emptyText) && current.isNull())
            continue;
        const QVariant converted = value.isValid() && !emptyText ? convertValue(value, current.def()) : QVariant();
        if (sameValue(converted, current.value(), current.def().type))
            continue;
        if (rows.state() == ClientDataset::State::Browse)
            rows.edit();
        rows.field(binding.field).setValue(converted);
    }
}

} // namespace kv
