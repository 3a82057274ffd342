/*
 * Implements the lookup combo box as a line edit and an arrow button, with a drop-down grid
 * created once on first use, or a tree window. The chosen key is kept in m_keyValue. applyKey
 * stores it, writes the bound data field when the user chose it, refreshes the edit text, copies
 * the field pairs and fires changed(). readDataField brings the key back from the bound dataset
 * after scrolling, opening, a reset or a change to the bound field, and m_writingData stops the
 * box's own writes from coming back the same way. While dropped down, the list carries a
 * typed-text filter and possibly an equality filter; closeUp and the destructor remove both.
 */
#include "framework/lookup/LookupComboBox.h"

#include "framework/lookup/LookupDropDown.h"
#include "framework/lookup/LookupLogic.h"
#include "framework/lookup/UFrmTree.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

namespace kv {

LookupComboBox::LookupComboBox(QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_button(new QToolButton(this))
{
    // Focus given to the combo box goes to the edit, which is where key handling happens.
    setFocusProxy(m_edit);
    m_edit->setObjectName(QStringLiteral("Edit"));
    m_button->setArrowType(Qt::DownArrow);
    // Clicking the arrow leaves keyboard focus in the edit.
    m_button->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    layout->addWidget(m_button);
    // Key presses in the edit are routed through eventFilter, which drops the list down and
    // forwards navigation keys.
    m_edit->installEventFilter(this);
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (m_droppedDown)
            closeUp(false);
        else
            dropDown();
    });
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The typed-text search runs only for the grid drop-down; the tree window does its own
        // lookup.
        if (m_droppedDown && !BTree)
            locateByTypedText(text, true);
    });
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        // In DropDownList style, free text typed while closed is replaced by the chosen key's list
        // text, or cleared when nothing is chosen.
        if (!m_droppedDown && m_style == Style::DropDownList)
            showDisplayText();
    });
}

LookupComboBox::~LookupComboBox()
{
    // Only while dropped down are the list's filters still set by this box, so only then are they
    // removed here.
    if (m_list && m_droppedDown) {
        m_list->setFilter({});
        if (DropDownFilted)
            m_list->clearFilter();
    }
}

void LookupComboBox::setDropDownFilter(const QString& expression)
{
    // The expression is parsed before either member is assigned, so a parse exception leaves both
    // the old text and the old filter unchanged.
    m_dropDownEquals = expression.isEmpty() ? lookup::EqualsFilter{} : lookup::ParseDropDownFilter(expression);
    m_dropDownFilter = expression;
}

void LookupComboBox::setListSource(ClientDataset* list)
{
    m_list = list;
}

void LookupComboBox::setDataSource(ClientDataset* dataset, const QString& dataField)
{
    // Drops every connection from the previous dataset so it can no longer change this box's
    // value.
    if (m_data)
        disconnect(m_data, nullptr, this, nullptr);
    m_data = dataset;
    m_dataField = dataField;
    if (!m_data)
        return;
    connect(m_data, &ClientDataset::afterScroll, this, &LookupComboBox::readDataField);
    connect(m_data, &ClientDataset::afterOpen, this, &LookupComboBox::readDataField);
    connect(m_data, &ClientDataset::viewReset, this, &LookupComboBox::readDataField);
    // Only a change to the bound field is read back, and a change made by writeDataField or
    // copyPairs itself is ignored.
    connect(m_data, &ClientDataset::fieldChanged, this, [this](int field) {
        if (!m_writingData && field == m_data->fieldIndex(m_dataField))
            readDataField();
    });
    // The box starts out showing the bound record's current value.
    readDataField();
}

void LookupComboBox::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_edit->setReadOnly(readOnly);
}

QString LookupComboBox::text() const
{
    return m_edit->text();
}

QTableView* LookupComboBox::dropDownGrid() const
{
    return m_dropDown ? m_dropDown->grid() : nullptr;
}

QString LookupComboBox::displayField() const
{
    // "Name;Py;Code" gives Name, the field shown in the edit.
    return m_listField.section(QLatin1Char(';'), 0, 0).trimmed();
}

QString LookupComboBox::textField() const
{
    return lookup::listTextField(m_listField);
}

bool LookupComboBox::listActive() const
{
    // The list is usable only while it is open and has the key field; otherwise the box neither
    // drops down nor shows list text.
    return m_list && m_list->isOpen() && m_list->hasField(m_keyField);
}

bool LookupComboBox::canModify() const
{
    if (m_readOnly)
        return false;
    if (!m_data)
        return true;
    // A browsing dataset needs a current row to be edited; in any other state the bound field may
    // be written at once. With no dataset bound, only read-only mode blocks changes.
    return m_data->isOpen() && m_data->hasField(m_dataField)
        && (m_data->state() != ClientDataset::State::Browse || m_data->currentRow() >= 0);
}

// ---- value ------------------------------------------------------------------------------------------

void LookupComboBox::setKeyValue(const QVariant& key)
{
    applyKey(key, true);
}

bool LookupComboBox::chooseListed(const QVariant& key)
{
    // A successful locate also moves the list's cursor to the key's row.
    const bool listed = key.isValid() && listActive() && m_list->locate(m_keyField, key);
    setKeyValue(listed ? key : QVariant());
    return listed;
}

bool LookupComboBox::locateChosen()
{
    return m_keyValue.isValid() && listActive() && m_list->locate(m_keyField, m_keyValue);
}

void LookupComboBox::applyKey(const QVariant& key, bool byUser)
{
    // Two invalid keys count as the same key without being compared; two valid keys are compared
    // with QVariant equality.
    const bool same = m_keyValue.isValid() == key.isValid() && (!key.isValid() || m_keyValue == key);
    m_keyValue = key;
    // The bound field is written even when the key has not changed, which can put a browsing
    // dataset into Edit state.
    if (byUser && m_data)
        writeDataField();
    // Choosing the same key again only refreshes the text: the pairs are not copied and changed()
    // is not fired.
    if (same && byUser) {
        showDisplayText();
        return;
    }
    // Values read from the dataset (byUser false) still refresh the text and copy the pairs, but
    // they do not fire changed().
    keyValueChanged();
    if (byUser)
        noteChange();
}

void LookupComboBox::writeDataField()
{
    if (!canModify() || !m_data)
        return;
    m_writingData = true;
    try {
        if (m_data->state() == ClientDataset::State::Browse)
            m_data->edit();
        const Field field = m_data->field(m_dataField);
        if (m_keyValue.isValid())
            field.setValue(m_keyValue);
        else
            field.clear();
    } catch (...) {
        m_writingData = false;
        throw;
    }
    m_writingData = false;
}

void LookupComboBox::readDataField()
{
    if (m_writingData || !m_data)
        return;
    QVariant key;
    // A closed dataset or a missing field gives an invalid key, which clears the choice.
    if (m_data->isOpen() && m_data->hasField(m_dataField))
        key = m_data->field(m_dataField).value();
    applyKey(key, false);
}

void LookupComboBox::keyValueChanged()
{
    // When the key is not in the list, DropDown style keeps any typed text unless nothing is
    // chosen.
    if (!listActive() || !m_keyValue.isValid() || !m_list->locate(m_keyField, m_keyValue)) {
        if (m_style == Style::DropDownList || !m_keyValue.isValid())
            m_edit->clear();
        return;
    }
    showDisplayText();
    // locate in the check above left the list on the chosen row, so the copied values come from
    // that row.
    copyPairs();
}

void LookupComboBox::copyPairs()
{
    // The pairs are written only in Edit state; in Browse or any other state nothing is copied.
    if (!m_data || m_data->state() != ClientDataset::State::Edit)
        return;
    const std::pair<const QString*, const QString*> pairs[] = {{&DField, &KField}, {&DField1, &KField1}, {&DField2, &KField2}};
    for (const auto& [dataField, listField] : pairs) {
        if (dataField->isEmpty() || listField->isEmpty())
            continue;
        // The guard keeps a pair whose data field is the bound field from re-reading the key.
        m_writingData = true;
        m_data->field(*dataField).setValue(m_list->field(*listField).value());
        m_writingData = false;
    }
}

void LookupComboBox::showDisplayText()
{
    if (!listActive() || !m_keyValue.isValid()) {
        if (!m_keyValue.isValid())
            m_edit->clear();
        return;
    }
    const int keyIndex = m_list->fieldIndex(m_keyField);
    const int displayIndex = m_list->fieldIndex(displayField());
    // When no row holds the key the edit keeps its text, and when the display field is missing the
    // edit is emptied.
    for (int row = 0; row < m_list->recordCount(); ++row) {
        const RowView view = m_list->row(row);
        if (view.field(keyIndex).value() == m_keyValue) {
            m_edit->setText(displayIndex >= 0 ? view.field(displayIndex).asString() : QString());
            return;
        }
    }
}

void LookupComboBox::holdChanges()
{
    ++m_changesHeld;
}

void LookupComboBox::releaseChanges()
{
    // The holds nest, and the last release fires at most one changed() for everything noted in the
    // meantime.
    if (--m_changesHeld == 0 && m_changePending) {
        m_changePending = false;
        emit changed();
    }
}

void LookupComboBox::noteChange()
{
    if (m_changesHeld > 0)
        m_changePending = true;
    else
        emit changed();
}

// ---- drop-down ---------------------------------------------------------------------------------------

void LookupComboBox::dropDown()
{
    if (m_droppedDown || !listActive())
        return;
    if (BTree) {
        dropDownTree();
        return;
    }
    // The popup is created once and reused; its key presses are filtered by this box.
    if (!m_dropDown) {
        m_dropDown = new lookup::LookupDropDown(this);
        m_dropDown->installEventFilter(this);
        m_dropDown->grid()->installEventFilter(this);
        connect(m_dropDown, &lookup::LookupDropDown::rowChosen, this, [this](int row) {
            m_dropDown->selectRow(row);
            closeUp(true);
        });
        connect(m_dropDown, &lookup::LookupDropDown::closed, this, [this] {
            if (m_droppedDown)
                closeUp(false);
        });
    }
    m_droppedDown = true;
    // The equality filter is applied only when it is switched on and an expression has been set.
    if (DropDownFilted && !m_dropDownFilter.isEmpty())
        m_list->setFilterEquals(m_dropDownEquals.fields, m_dropDownEquals.values);
    const QString field = textField();
    // The predicate captures this, so each evaluation reads the current m_typedText.
    m_list->setFilter([this, field](const RowView& row) {
        return m_typedText.isEmpty() || lookup::matchesTypedText(row.field(field).asString(), m_typedText);
    });
    m_dropDown->setList(m_list, m_listField.split(QLatin1Char(';'), Qt::SkipEmptyParts));
    // Setting 300 and own width 200 gives 300; a setting of 0 or 150 with own width 200 gives 200.
    const int boxWidth = std::max(m_dropDownBoxWidth >= 1 ? m_dropDownBoxWidth : width(), width());
    m_dropDown->resize(boxWidth, 220);
    const QRect comboOnScreen(mapToGlobal(QPoint(0, 0)), size());
    // A fixed 1024×768 area is used when the widget has no screen.
    const QRect screenArea = screen() ? screen()->geometry() : QRect(0, 0, 1024, 768);
    m_dropDown->move(lookup::PlaceUnder(comboOnScreen, m_dropDown->size(), screenArea) + QPoint(2, 2));
    // The row of the current key is preselected when the list holds it.
    if (m_keyValue.isValid() && m_list->locate(m_keyField, m_keyValue))
        m_dropDown->selectRow(m_list->currentRow());
    m_dropDown->show();
}

void LookupComboBox::closeUp(bool accept)
{
    if (!m_droppedDown)
        return;
    // The choice is read while the typed-text filter is still set, so the grid's row number
    // indexes the same rows the grid showed.
    QVariant chosen;
    if (accept && m_dropDown) {
        const int row = m_dropDown->currentRow();
        if (row >= 0 && row < m_list->recordCount())
            chosen = m_list->row(row).field(m_keyField).value();
    }
    // The flag is cleared before hiding, so a closed signal from hiding does not enter closeUp
    // again.
    m_droppedDown = false;
    if (m_dropDown && m_dropDown->isVisible())
        m_dropDown->hide();
    m_typedText.clear();
    m_list->setFilter({});
    if (DropDownFilted)
        m_list->clearFilter();
    // Without a choice, DropDownList style, or a search hit, puts back the text of the key that is
    // kept.
    if (chosen.isValid() && canModify())
        setKeyValue(chosen);
    else if (m_style == Style::DropDownList || !m_foundText.isEmpty())
        showDisplayText();
    m_foundText.clear();
    m_edit->setFocus();
}

void LookupComboBox::dropDownTree()
{
    auto* tree = new TFrmTree(this);
    const int boxWidth = m_dropDownBoxWidth >= 1 ? m_dropDownBoxWidth : width();
    tree->resize(std::max(boxWidth, width()), tree->height());
    tree->DS = m_list;
    tree->KeyField = m_keyField;
    tree->TreeField = TreeField;
    tree->ListField = m_listField;
    tree->TreeLen = TreeLen;
    tree->CurrentText = m_edit->text();
    tree->tree()->setEnabled(!m_readOnly);
    // The box counts as dropped down only while ShowFor runs; the tree's choice is applied after
    // it returns.
    m_droppedDown = true;
    tree->ShowFor(*this);
    m_droppedDown = false;
    if (tree->Chosen && canModify())
        setKeyValue(tree->ChosenKey);
    tree->deleteLater();
    m_edit->selectAll();
}

bool LookupComboBox::locateByTypedText(const QString& search, bool partial)
{
    if (!listActive() || !canModify() || !m_droppedDown || BTree)
        return false;
    m_list->disableControls();
    m_list->setFilter({});
    // The count is taken without the typed-text filter but with any equality filter still in
    // place.
    const int before = m_list->recordCount();
    m_typedText = search;
    const QString field = textField();
    m_list->setFilter([this, field](const RowView& row) {
        return m_typedText.isEmpty() || lookup::matchesTypedText(row.field(field).asString(), m_typedText);
    });
    const int passing = m_list->recordCount();
    m_list->enableControls();
    // With 40 rows and 3 matching the typed text, the first match becomes the hit. When the filter
    // keeps all rows or none, the search by initials runs instead.
    if (passing > 0 && passing != before) {
        m_foundText = m_list->row(0).field(field).asString();
        if (m_dropDown)
            m_dropDown->selectRow(0);
        return true;
    }

    // The changes are held so that the setKeyValue calls below fire changed() only once.
    holdChanges();
    bool located = false;
    try {
        // The search by initials runs on the unfiltered list, and the list stays unfiltered after
        // it.
        m_list->setFilter({});
        const std::optional<QString> found = lookup::FindByInitials(*m_list, field, search);
        m_foundText = found.value_or(QString());
        ClientDataset::LocateOptions options = ClientDataset::CaseInsensitive;
        if (partial)
            options |= ClientDataset::PartialKey;
        located = found && m_list->locate(field, *found, options);
        if (located) {
            setKeyValue(m_list->field(m_keyField).value());
            m_edit->setText(search);
            m_edit->setCursorPosition(int(search.size()));
            if (m_dropDown)
                m_dropDown->selectRow(m_list->currentRow());
        } else if (m_style == Style::DropDownList) {
            // DropDownList style drops the value on a miss but keeps the typed text in the edit.
            setKeyValue(QVariant());
            m_edit->setText(search);
        }
    } catch (const std::exception&) {
        if (m_style == Style::DropDownList)
            setKeyValue(QVariant());
        m_edit->setCursorPosition(int(m_edit->text().size()));
    }
    releaseChanges();
    return located;
}

// ---- keys --------------------------------------------------------------------------------------------

void LookupComboBox::enterPressed()
{
    // Enter puts the text of the last hit into the edit before the list closes.
    if (!m_foundText.isEmpty())
        m_edit->setText(m_foundText);
    if (m_droppedDown)
        closeUp(true);
}

bool LookupComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == m_edit) {
        if (enter) {
            // With the list closed and no hit, Enter is passed on to the window.
            if (!m_droppedDown && m_foundText.isEmpty())
                return false;   // the window moves on to the next field
            enterPressed();
            return true;
        }
        const bool navigation = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab
            || key->key() == Qt::Key_Escape || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)
            || key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt;
        // Any other key drops the list down first and is then passed to the edit, whose textEdited
        // signal runs the search.
        if (!navigation && !m_droppedDown && !m_readOnly)
            dropDown();
        if (m_droppedDown && !BTree && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            // Up and Down move the grid's selection while focus stays in the edit.
            QApplication::sendEvent(m_dropDown->grid(), event);
            return true;
        }
        return false;
    }
    if (m_dropDown && (watched == m_dropDown || watched == m_dropDown->grid())) {
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Paging keys pressed on the popup frame are sent on to the grid; on the grid itself
            // they are passed through to it.
            return watched == m_dropDown->grid() ? false : QApplication::sendEvent(m_dropDown->grid(), event);
        case Qt::Key_Return:
        case Qt::Key_Enter:
            enterPressed();
            return true;
        case Qt::Key_Escape:
            closeUp(false);
            return true;
        default:
            // Other keys typed in the popup go to the edit, so typing there continues the search.
            QApplication::sendEvent(m_edit, event);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LookupComboBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The button is kept square, as wide as the box is high.
    m_button->setFixedWidth(height());
}

} // namespace kv
