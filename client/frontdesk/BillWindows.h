#pragma once
// Registers the windows that move money between bills and shifts with KVDesk's main window: the
// tile windows of bill information, change room, line moves, merge and split, the business bill
// list (command 3011) and the cashier shift (command 3008).
namespace kv {

class TFrmMain;
class TileWindows;

void registerBillWindows(TFrmMain& frmMain, TileWindows& tiles);

} // namespace kv
