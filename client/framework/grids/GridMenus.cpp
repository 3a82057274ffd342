/*
 * Creates the period menu behind a tool button and opens a grid's menu on a right click. Both
 * menus open as pop-ups at a screen position, and picking a period passes it to the caller's
 * function.
 */
#include "framework/grids/GridMenus.h"

#include "framework/grids/DataGrid.h"

#include <QCursor>
#include <QMenu>
#include <QToolButton>

namespace kv {

QMenu* addPeriodMenu(QWidget& owner, QToolButton& button, std::function<void(Period)> chosen)
{
    auto* menu = new QMenu(QStringLiteral("时段"), &owner);
    menu->setObjectName(QStringLiteral("PMTime"));
    for (const PeriodItem& item : periodItems()) {
        QAction* action = menu->addAction(item.text);
        action->setObjectName(QString::fromLatin1(item.name));
        const Period period = item.period;
        // Each action keeps its own copy of the period and of chosen. With owner as the context,
        // the connection ends when owner is destroyed.
        QObject::connect(action, &QAction::triggered, &owner, [chosen, period] { chosen(period); });
    }
    QObject::connect(&button, &QToolButton::clicked, menu, [menu] { menu->popup(QCursor::pos()); });
    return menu;
}

void popUpOnRightClick(DataGrid& grid, QMenu& menu)
{
    QTableView* view = grid.view();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // A table view reports the click in viewport coordinates, so the point is mapped from the
    // viewport to the screen. With the menu as the context, the connection ends when the menu is
    // destroyed.
    QObject::connect(view, &QWidget::customContextMenuRequested, &menu,
                     [view, &menu](const QPoint& at) { menu.popup(view->viewport()->mapToGlobal(at)); });
}

} // namespace kv
