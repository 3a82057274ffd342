#pragma once
// The rules of the lookup combo box that need no screen: the typed-text match by text or by
// initial letters, the search for the first matching list row, the tree of a coded hierarchy,
// where the tree window goes, and the fixed drop-down filter.
#include "dataset/ClientDataset.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

#include <optional>

namespace kv::lookup {

// The field whose value is a row's list text: the field after the first ";" when the list field
// names several, else the list field itself.
QString listTextField(const QString& listField);

// A list text passes the typed text when the typed text in capitals occurs in the text's initial
// letters, or the typed text as typed occurs in the text. An empty typed text passes everything.
bool matchesTypedText(const QString& listText, const QString& typed);

// The list text of the first row of list that passes the typed text, or nullopt when none does.
// The list is back on its first row afterwards and its views are not disturbed meanwhile.
std::optional<QString> FindByInitials(ClientDataset& list, const QString& textField, const QString& typed);

// One node of the tree drop-down.
struct TreeNode {
    QString text;
    QVariant key;
    int parent = -1;   // index into the node list, -1 at the root
    int level = 1;
};

struct TreeNodes {
    QList<TreeNode> nodes;   // in list order; a parent always comes before its children
    int selected = -1;       // the last node whose text is the current text
};

inline constexpr int MaxTreeLevels = 5;

// The rows of list in order: level = length of the tree field's value div treeLen (0 counts as
// 2), at least 1 and at most MaxTreeLevels; a row goes under the latest node of the level above.
// A row whose level above has no node yet goes under the latest shallower node, or at the root.
// Empty without rows or without key and list field. The list is back on its first row after.
TreeNodes FillTreeNodes(ClientDataset& list, const QString& keyField, const QString& treeField,
                        const QString& listField, int treeLen, const QString& currentText);

// The top-left corner of a window of windowSize dropped down from a combo box at comboOnScreen:
// under the combo box, or above it when it would leave the bottom of the screen, kept inside the
// screen's left and right edges, then 2 pixels left and up.
QPoint PlaceUnder(const QRect& comboOnScreen, const QSize& windowSize, const QRect& screen);

// A drop-down filter of the form  Field='text' [and Field=number ...]  as the fields ("A;B") and
// values a ClientDataset filters on. Throws std::invalid_argument for any other form.
struct EqualsFilter {
    QString fields;
    QVariantList values;
};
EqualsFilter ParseDropDownFilter(const QString& expression);

} // namespace kv::lookup
