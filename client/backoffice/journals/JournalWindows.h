#pragma once
// Registers the money journals with KVDesk's main window: partner payments (command 2011), income
// and expense (2013) and member income (2014).
namespace kv {

class TFrmMain;

void registerJournalWindows(TFrmMain& frmMain);

} // namespace kv
