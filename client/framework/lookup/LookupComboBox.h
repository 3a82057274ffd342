#pragma once
// The lookup combo box: picks the key of a row of a list dataset (key field, shown fields, a
// drop-down grid), optionally bound to a field of an edited dataset. Typing while the list is
// dropped down filters it by text or by the initial letters of the entries' readings (JS finds
// 酒水); a coded hierarchy can drop down as a tree; a fixed filter can hold while dropped down;
// up to three list columns are copied into the edited record when a row is chosen.
#include "dataset/ClientDataset.h"
#include "framework/lookup/LookupLogic.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

class QLineEdit;
class QTableView;
class QToolButton;

namespace kv {

namespace lookup {
class LookupDropDown;
}

class LookupComboBox : public QWidget {
    Q_OBJECT
public:
    enum class Style {
        DropDownList,   // the value must come from the list; a failed search leaves no value
        DropDown,       // editable: a failed search keeps the typed text
    };

    explicit LookupComboBox(QWidget* parent = nullptr);
    ~LookupComboBox() override;

    // ---- the list ---------------------------------------------------------------------------------
    void setListSource(ClientDataset* list);
    ClientDataset* listSource() const { return m_list; }
    void setKeyField(const QString& field) { m_keyField = field; }
    QString keyField() const { return m_keyField; }
    // One field, or several separated by ";": the grid shows them all, the edit the first, and
    // the typed text searches the one after the first ";".
    void setListField(const QString& fields) { m_listField = fields; }
    QString listField() const { return m_listField; }

    // ---- binding to the edited record ---------------------------------------------------------------
    void setDataSource(ClientDataset* dataset, const QString& dataField);

    void setStyle(Style style) { m_style = style; }
    Style style() const { return m_style; }
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    // Width of the drop-down; below 1 the combo box's own width (never narrower than that).
    void setDropDownBoxWidth(int width) { m_dropDownBoxWidth = width; }

    // ---- extensions -------------------------------------------------------------------------------------
    bool BTree = false;             // drop down a tree of TreeField codes instead of the grid
    QString TreeField;              // the code whose length gives a row's level
    int TreeLen = 0;                // characters per level; 0 counts as 2
    bool DropDownFilted = false;    // switches the drop-down filter on
    // Field='text' [and Field=number ...], held while dropped down; any other form is refused here
    // (std::invalid_argument) and the filter stays as it was.
    void setDropDownFilter(const QString& expression);
    QString dropDownFilter() const { return m_dropDownFilter; }
    // Pairs of an edited-record field and a list column copied into it when a key is chosen.
    QString DField, DField1, DField2;
    QString KField, KField1, KField2;

    // ---- value ----------------------------------------------------------------------------------------
    QVariant keyValue() const { return m_keyValue; }
    // Chooses a key as the user would: writes the bound field, copies the pairs, fires changed().
    void setKeyValue(const QVariant& key);
    // Chooses key as setKeyValue does when the list holds it, else clears the choice; true when
    // chosen. A code from a finder that the list does not offer leaves nothing chosen.
    bool chooseListed(const QVariant& key);
    // Moves the list to the row of the chosen key; false when no row of the list is chosen.
    bool locateChosen();
    QString text() const;
    // The list text of the last search hit; Enter puts it into the edit.
    QString foundText() const { return m_foundText; }
    // The text typed while dropped down, which filters the list.
    QString typedText() const { return m_typedText; }
    bool canModify() const;

    // ---- drop-down ----------------------------------------------------------------------------------
    void dropDown();
    // Closes the list; with accept the grid's current row becomes the value.
    void closeUp(bool accept);
    bool isDroppedDown() const { return m_droppedDown; }
    // The search that runs on every typed character while dropped down; true when found.
    bool locateByTypedText(const QString& search, bool partial = true);

    QLineEdit* editor() const { return m_edit; }
    QTableView* dropDownGrid() const;

signals:
    // The value changed by the user (once per typed character at most).
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString displayField() const;
    QString textField() const;
    bool listActive() const;
    void dropDownTree();
    void applyKey(const QVariant& key, bool byUser);
    void keyValueChanged();
    void copyPairs();
    void writeDataField();
    void readDataField();
    void showDisplayText();
    void enterPressed();
    void holdChanges();
    void releaseChanges();
    void noteChange();

    QLineEdit* m_edit = nullptr;
    QToolButton* m_button = nullptr;
    lookup::LookupDropDown* m_dropDown = nullptr;

    QString m_dropDownFilter;
    lookup::EqualsFilter m_dropDownEquals;
    QPointer<ClientDataset> m_list;
    QString m_keyField;
    QString m_listField;
    QPointer<ClientDataset> m_data;
    QString m_dataField;
    Style m_style = Style::DropDownList;
    bool m_readOnly = false;
    int m_dropDownBoxWidth = 0;

    QVariant m_keyValue;
    QString m_typedText;
    QString m_foundText;
    bool m_droppedDown = false;
    bool m_writingData = false;
    int m_changesHeld = 0;
    bool m_changePending = false;
};

} // namespace kv
