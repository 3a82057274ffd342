#pragma once
// Menus that grids and their windows share: the period menu "时段" behind a button, and a grid's
// pop-up menu on a right click.
#include "framework/grids/PeriodPresets.h"

#include <functional>

class QMenu;
class QToolButton;
class QWidget;

namespace kv {

class DataGrid;

// The menu "PMTime" owned by owner, one item per period (named and worded as periodItems() say),
// dropped down by button; chosen is called with the item's period.
QMenu* addPeriodMenu(QWidget& owner, QToolButton& button, std::function<void(Period)> chosen);

// The menu pops up where the grid's rows are right-clicked.
void popUpOnRightClick(DataGrid& grid, QMenu& menu);

} // namespace kv
