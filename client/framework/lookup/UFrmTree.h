#pragma once
// The tree drop-down of the lookup combo box: the rows of a coded hierarchy (type codes whose
// length gives the level) as a tree under the combo box; Enter or a double click chooses a node,
// Esc or leaving the window closes it.
#include "framework/lookup/LookupLogic.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class TFrmTree : public QWidget {
    Q_OBJECT
public:
    explicit TFrmTree(QWidget* owner);

    QString TreeField;
    QString KeyField;
    QString ListField;
    QString CurrentText;
    int TreeLen = 0;
    bool Chosen = false;
    QVariant ChosenKey;
    QPointer<ClientDataset> DS;

    // Places the window under combo, fills the tree, shows it and waits (serving events) until it
    // is hidden again.
    void ShowFor(QWidget& combo);
    void PlaceUnder(QWidget& combo);
    void FillTree();

    // The selected node becomes the choice and the window closes.
    void chooseSelected();

    QTreeWidget* tree() const { return m_tree; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidget* m_tree = nullptr;
    QMenu* m_menu = nullptr;
};

} // namespace kv
