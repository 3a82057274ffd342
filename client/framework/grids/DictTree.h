#pragma once
// The grouping tree at the left of a list: a first node that stands for "all" (the field
// dictionary's root title) and one node per value of the grouping, all at the top level. The tree
// carries the field its nodes filter.
#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

// Mode 0: the S_Dit rows whose keyColumn holds value (quoted here); mode 1: keyColumn and
// textColumn of table where prefix + value, value being an SQL literal the caller made with
// kv::sql. Both in Aut_ID order.
QString dictTreeStatement(int mode, const QString& prefix, const QString& table, const QString& textColumn,
                          const QString& value, const QString& keyColumn);

void fillDictTree(QTreeWidget& tree, const QString& rootTitle, const QStringList& texts, const QString& hint);

// The field the tree's nodes filter.
QString treeHint(const QTreeWidget& tree);

} // namespace kv
