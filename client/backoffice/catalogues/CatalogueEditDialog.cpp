/*
 * Builds the form shared by the catalogue editors: a group box holds a four-column grid of label,
 * field, label and field, with the button row beneath it. Each add method creates a widget, names
 * it after its field, binds it to the dataset field and hands it to place, which moves a slot
 * counter forward. Fields therefore appear in the order a subclass adds them. List boxes are also
 * remembered, so fillNewRecord can later give a new record each list's first entry.
 */
#include "catalogues/CatalogueEditDialog.h"

#include "framework/widgets/Captions.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kv {

namespace {

QLineEdit* withPattern(QLineEdit* edit, const QString& pattern)
{
    // The validator is parented to the edit, so it is destroyed with it; it limits what can be
    // typed to text the pattern matches.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    return edit;
}

} // namespace

CatalogueEditDialog::CatalogueEditDialog(TCanYinPublic& session, TDM& dm, Config config, QWidget* parent)
    : MasterEditDialog(session, dm, std::move(config), parent)
{
    m_page = new QGroupBox(this);
    m_form = new QGridLayout(m_page);
    // Columns 1 and 3 hold the fields and share the extra width; label columns 0 and 2 keep their
    // natural size.
    m_form->setColumnStretch(1, 1);
    m_form->setColumnStretch(3, 1);

    // The buttons are emplaced here because they need the dialog itself and a callback into ok().
    m_buttons.emplace(*this, [this] { ok(); }, okText(QStringLiteral("确定(Ctrl+Enter)")));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_page);
    layout->addLayout(m_buttons->row());
}

void CatalogueEditDialog::place(const char* label, const QString& caption, QWidget* field, bool wide)
{
    // A wide field must start in column 0, so an odd slot (a right half) is skipped and left
    // empty; for example, slot 3 becomes 4.
    if (wide && m_nextSlot % 2 != 0)
        ++m_nextSlot;
    const int line = m_nextSlot / 2;
    const int column = (m_nextSlot % 2) * 2;
    if (label)
        m_form->addWidget(named(new QLabel(caption, m_page), label), line, column);
    // A wide field spans columns 1 to 3, which covers the right-hand label column as well.
    m_form->addWidget(field, line, column + 1, 1, wide ? 3 : 1);
    m_nextSlot += wide ? 2 : 1;
}

QLineEdit* CatalogueEditDialog::addText(const char* label, const QString& caption, const QString& field, bool wide)
{
    auto* edit = new QLineEdit(m_page);
    edit->setObjectName(QStringLiteral("edt") + field);
    bindField(edit, field);
    place(label, caption, edit, wide);
    return edit;
}

QLineEdit* CatalogueEditDialog::addAmount(const char* label, const QString& caption, const QString& field)
{
    // Up to ten whole digits and an optional part of up to four decimals; no sign is accepted, and
    // empty text passes.
    return withPattern(addText(label, caption, field), QStringLiteral("\\d{0,10}(\\.\\d{0,4})?"));
}

QLineEdit* CatalogueEditDialog::addWholeNumber(const char* label, const QString& caption, const QString& field)
{
    // Up to nine digits with no sign; empty text passes.
    return withPattern(addText(label, caption, field), QStringLiteral("\\d{0,9}"));
}

QComboBox* CatalogueEditDialog::addList(const char* label, const QString& caption, const QString& field, int tag,
                                        const QString& listKey)
{
    auto* combo = new QComboBox(m_page);
    combo->setObjectName(QStringLiteral("cb") + field);
    markCombo(*combo, tag, listKey);
    bindField(combo, field);
    place(label, caption, combo, false);
    // Remembered in the order added, for fillNewRecord.
    m_lists << std::pair{combo, field};
    return combo;
}

QComboBox* CatalogueEditDialog::addTypeList(const char* label, const QString& caption, const QString& field,
                                            schema::TypeKind kind)
{
    return addList(label, caption, field, TypeComboTag, typeKindName(m_session, kind));
}

QComboBox* CatalogueEditDialog::addDictionaryList(const char* label, const QString& caption, const QString& field,
                                                  const QString& listKey)
{
    return addList(label, caption, field, DictionaryComboTag, listKey);
}

QCheckBox* CatalogueEditDialog::addCheck(const char* name, const QString& caption, const QString& field)
{
    auto* box = named(new QCheckBox(caption, m_page), name);
    bindField(box, field);
    // A check box carries its own caption, so no label is placed, but it still takes one slot.
    place(nullptr, {}, box, false);
    return box;
}

QPushButton* CatalogueEditDialog::addButton(const char* name, const QString& caption)
{
    QPushButton* button = namedButton(name, caption, this);
    // Goes into the button row, not the form, so it takes no slot.
    m_buttons->addBeforeOk(button);
    return button;
}

void CatalogueEditDialog::fillNewRecord()
{
    for (const auto& [combo, field] : std::as_const(m_lists)) {
        // An empty list leaves its field as it was; otherwise the first item's text is written as
        // a string.
        if (combo->count() > 0)
            dataset().field(field).setAsString(combo->itemText(0));
    }
}

} // namespace kv
