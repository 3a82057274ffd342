/*
 * Builds the statements that read a grouping tree's values, fills a QTreeWidget with a root item
 * followed by one item per value, and stores on the tree, as a dynamic property, the field those
 * items filter, which treeHint reads back.
 */
#include "framework/grids/DictTree.h"

#include "text/SqlText.h"

#include <QApplication>
#include <QStyle>
#include <QTreeWidget>

namespace kv {

namespace {

constexpr char HintProperty[] = "kvHint";

// A node's picture by what it is (the root, a value); any node while selected shows the open folder.
QIcon nodeIcon(QStyle::StandardPixmap normal)
{
    const QStyle* style = QApplication::style();
    QIcon icon;
    icon.addPixmap(style->standardIcon(normal).pixmap(16), QIcon::Normal);
    icon.addPixmap(style->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16), QIcon::Selected);
    return icon;
}

} // namespace

QString dictTreeStatement(int mode, const QString& prefix, const QString& table, const QString& textColumn,
                          const QString& value, const QString& keyColumn)
{
    // Mode 0 quotes value itself; any other mode splices prefix and value in as given, so the
    // caller must supply the SQL literal.
    if (mode == 0)
        return QStringLiteral("Select * from S_Dit where ") + keyColumn + u'=' + sql::quote(value)
               + QStringLiteral(" order by Aut_ID");
    return QStringLiteral("Select ") + keyColumn + u',' + textColumn + QStringLiteral(" from ") + table
           + QStringLiteral(" where ") + prefix + value + QStringLiteral(" order by Aut_ID");
}

void fillDictTree(QTreeWidget& tree, const QString& rootTitle, const QStringList& texts, const QString& hint)
{
    tree.setProperty(HintProperty, hint);
    tree.setHeaderHidden(true);
    tree.setRootIsDecorated(false);
    tree.clear();
    auto* root = new QTreeWidgetItem(&tree, {rootTitle});
    root->setIcon(0, nodeIcon(QStyle::SP_DirClosedIcon));
    const QIcon valueIcon = nodeIcon(QStyle::SP_FileIcon);
    // Values are top-level siblings of the root, not its children, so no branch marks are needed
    // and root decoration is off above.
    for (const QString& text : texts) {
        auto* node = new QTreeWidgetItem(&tree, {text});
        node->setIcon(0, valueIcon);
    }
}

QString treeHint(const QTreeWidget& tree)
{
    return tree.property(HintProperty).toString();
}

} // namespace kv
