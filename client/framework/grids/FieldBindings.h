#pragma once
// Data-aware controls of editor dialogs: each control shows one field of the dataset's current
// row, and its value goes back into the row only where it differs, so a dialog closed or saved
// without a change leaves the row unchanged. Line edits, combo boxes (their text), check boxes and
// date edits are bound; a combo box shows a value its list lacks as an item of its own, and line
// edits and editable combo boxes take only what their field can hold.
#include <QList>
#include <QString>

class QComboBox;
class QWidget;

namespace kv {

class ClientDataset;

// Shows text in a combo box: its entry, or for a value its list no longer offers (an entry deleted
// or renamed) an item of its own, so saving the record does not lose it; empty text selects
// nothing.
void showComboText(QComboBox& combo, const QString& text);

class FieldBindings {
public:
    void bind(QWidget* control, const QString& field);
    // The control bound to the field, or null.
    QWidget* controlOf(const QString& field) const;

    // The current row's values into the controls (empty controls without a current row).
    void show(const ClientDataset& rows) const;
    // The controls' values into the current row, which is put into Edit state for the first value
    // that differs. Throws FieldConversionError for a value the field cannot take.
    void store(ClientDataset& rows) const;

private:
    struct Binding {
        QWidget* control = nullptr;
        QString field;
    };
    static void boundInput(const ClientDataset& rows, const Binding& binding);

    QList<Binding> m_bindings;
};

} // namespace kv
