#include "framework/grids/ColumnEditorMenu.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/GridMenus.h"

#include <QMenu>

namespace kv {

// Attaches a right-click menu to the grid with a single item, "编辑显示列". The grid owns the menu. The
// saved column settings for key are applied again only when the editor returns true. The lambda
// keeps the session by reference, so the session must outlive the grid.
QMenu* addColumnEditorMenu(DataGrid& grid, TCanYinPublic& session, const QString& key)
{
    auto* menu = new QMenu(QStringLiteral("表格菜单"), &grid);
    menu->setObjectName(QStringLiteral("GridPM"));
    QAction* edit = menu->addAction(QStringLiteral("编辑显示列"));
    edit->setObjectName(QStringLiteral("pmField"));
    QObject::connect(edit, &QAction::triggered, &grid, [&grid, &session, key] {
        if (session.EditGridColumns(key))
            session.ApplyGridSettings(grid, key);
    });
    popUpOnRightClick(grid, *menu);
    return menu;
}

} // namespace kv
