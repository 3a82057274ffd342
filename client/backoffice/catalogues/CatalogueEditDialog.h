#pragma once
// What the catalogue editors share beyond the master edit dialog: each field is made, named and
// bound in one step and laid out beside its label, two a line; every list box offers its first
// entry to a new record; OK (Ctrl+Enter) and Close sit below the form.
#include "framework/grids/MasterEditDialog.h"
#include "framework/widgets/DialogButtons.h"
#include "schema/TypeKinds.h"

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace kv {

class CatalogueEditDialog : public MasterEditDialog {
    Q_OBJECT
public:
    CatalogueEditDialog(TCanYinPublic& session, TDM& dm, Config config, QWidget* parent = nullptr);

protected:
    // A field and its label at the next place of the form; a wide field takes a whole line.
    QLineEdit* addText(const char* label, const QString& caption, const QString& field, bool wide = false);
    // Amounts: up to four decimals, never negative.
    QLineEdit* addAmount(const char* label, const QString& caption, const QString& field);
    QLineEdit* addWholeNumber(const char* label, const QString& caption, const QString& field);
    // The entries of one kind of the type dictionary, by the name the caption file gives it.
    QComboBox* addTypeList(const char* label, const QString& caption, const QString& field, schema::TypeKind kind);
    // The titles of one list of the field dictionary.
    QComboBox* addDictionaryList(const char* label, const QString& caption, const QString& field,
                                 const QString& listKey);
    QCheckBox* addCheck(const char* name, const QString& caption, const QString& field);
    // A button beside OK and Close.
    QPushButton* addButton(const char* name, const QString& caption);

    // The frame around the fields (captioned with the kind in the type dictionary).
    QGroupBox* page() const { return m_page; }

    void fillNewRecord() override;

private:
    void place(const char* label, const QString& caption, QWidget* field, bool wide);
    QComboBox* addList(const char* label, const QString& caption, const QString& field, int tag,
                       const QString& listKey);

    QGroupBox* m_page = nullptr;
    QGridLayout* m_form = nullptr;
    int m_nextSlot = 0;   // two slots a line
    QList<std::pair<QComboBox*, QString>> m_lists;
    std::optional<DialogButtons> m_buttons;
};

// The editor a catalogue list opens on a row by its key, -1 for a new record.
template <typename Editor, typename... Arguments>
std::unique_ptr<TFrmBase> editorOfRecord(const QVariant& key, Arguments&&... arguments)
{
    auto editor = std::make_unique<Editor>(std::forward<Arguments>(arguments)...);
    editor->setEditAutId(key.toLongLong());
    return editor;
}

} // namespace kv
