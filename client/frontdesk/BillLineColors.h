#pragma once
// How the front desk's grids draw a bill line: a return (negative amount) red, a line not saved yet
// (no Aut_ID) blue, a stored line black. A return not saved yet is red: what it takes back matters
// more than that it waits for the save.
#include "framework/grids/DataGrid.h"

namespace kv {

DataGridRowColors billLineColors(const RowView& line);

} // namespace kv
