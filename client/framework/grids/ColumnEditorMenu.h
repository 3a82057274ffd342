#pragma once
// The pop-up menu "编辑显示列" of a grid whose columns follow the workstation's settings: it opens
// the column editor for the grid's key and shows the grid by the settings again when they were
// saved.
#include <QString>

class QMenu;

namespace kv {

class DataGrid;
class TCanYinPublic;

QMenu* addColumnEditorMenu(DataGrid& grid, TCanYinPublic& session, const QString& key);

} // namespace kv
