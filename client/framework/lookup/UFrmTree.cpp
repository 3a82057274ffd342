/*
 * A frameless popup that lists a dataset's coded rows as a tree under a combo box and waits for a
 * choice. ShowFor resets Chosen, then places the window, fills it and serves events until it is
 * hidden. chooseSelected records CurrentText and ChosenKey, sets Chosen and closes it. Set DS, the
 * field names, TreeLen and CurrentText before ShowFor, and read Chosen, CurrentText and ChosenKey
 * after it returns.
 */
#include "framework/lookup/UFrmTree.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

// Each item stores its row key under this role; chooseSelected reads it back into ChosenKey.
constexpr int KeyRole = Qt::UserRole;

} // namespace

TFrmTree::TFrmTree(QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint)
    , m_tree(new QTreeWidget(this))
    , m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("FrmTree"));
    resize(248, 223);
    m_tree->setObjectName(QStringLiteral("TV"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_menu->setObjectName(QStringLiteral("PM"));
    m_menu->addAction(QStringLiteral("展开..."), m_tree, &QTreeWidget::expandAll);
    m_menu->addAction(QStringLiteral("收拢..."), m_tree, &QTreeWidget::collapseAll);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_tree);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { chooseSelected(); });
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(m_tree->viewport()->mapToGlobal(at)); });
}

void TFrmTree::ShowFor(QWidget& combo)
{
    Chosen = false;
    PlaceUnder(combo);
    FillTree();
    show();
    m_tree->setFocus();
    QEventLoop loop;
    // Quits the loop when the window is destroyed, but the while condition checks only visibility.
    connect(this, &TFrmTree::destroyed, &loop, &QEventLoop::quit);
    // Blocks the caller until the popup is hidden; events are still served meanwhile, so the tree
    // stays usable.
    while (isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

void TFrmTree::PlaceUnder(QWidget& combo)
{
    const QScreen* screen = combo.screen();
    // Without a screen, positions are computed against a 1024 by 768 area.
    const QRect available = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QRect comboOnScreen(combo.mapToGlobal(QPoint(0, 0)), combo.size());
    move(lookup::PlaceUnder(comboOnScreen, size(), available));
}

void TFrmTree::FillTree()
{
    m_tree->clear();
    // With no dataset the tree stays empty, and Enter or a double click then chooses nothing.
    if (!DS)
        return;
    const lookup::TreeNodes nodes = lookup::FillTreeNodes(*DS, KeyField, TreeField, ListField, TreeLen, CurrentText);
    QList<QTreeWidgetItem*> items;
    const QIcon firstLevel = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon deeper = style()->standardIcon(QStyle::SP_FileIcon);
    for (const lookup::TreeNode& node : nodes.nodes) {
        // A node names its parent by its position in nodes, so every parent must come before its
        // children; a negative parent makes a top-level item.
        auto* item = node.parent < 0 ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(items[node.parent]);
        item->setText(0, node.text);
        item->setData(0, KeyRole, node.key);
        // Level-one nodes get a folder icon and every deeper node a file icon.
        item->setIcon(0, node.level == 1 ? firstLevel : deeper);
        items.append(item);
    }
    // The node matching CurrentText, if FillTreeNodes found one, is selected and scrolled into
    // view.
    if (nodes.selected >= 0) {
        m_tree->setCurrentItem(items[nodes.selected]);
        m_tree->scrollToItem(items[nodes.selected]);
    }
}

void TFrmTree::chooseSelected()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // Nothing happens without a current item or while the tree is disabled, and Chosen stays
    // false.
    if (!item || !m_tree->isEnabled())
        return;
    CurrentText = item->text(0);
    ChosenKey = item->data(0, KeyRole);
    Chosen = true;
    close();
}

void TFrmTree::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        chooseSelected();
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace kv
