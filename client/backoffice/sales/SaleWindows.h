#pragma once
// Registers the member sale window (command 3002) with KVDesk's main window; its New opens the
// full-screen cashier when the workstation works in cashier mode.
namespace kv {

class TFrmMain;

namespace sales {

void registerSaleWindows(TFrmMain& frmMain);

} // namespace sales
} // namespace kv
