#pragma once
// Registers the stock windows with KVDesk's main window: the stock-in documents (command 2009),
// the stock-out documents (2010) and the quantity on hand (2012).
namespace kv {

class TFrmMain;

void registerStockWindows(TFrmMain& frmMain);

} // namespace kv
