/*
 * Registers command 3002, so the shell can create a member sale window on the main window's
 * session and data module whenever the command runs.
 */
#include "sales/SaleWindows.h"

#include "framework/shell/CommandDispatcher.h"
#include "framework/shell/UMain.h"
#include "sales/UBaseSale.h"

namespace kv::sales {

void registerSaleWindows(TFrmMain& frmMain)
{
    TCanYinPublic& session = frmMain.session();
    TDM& dm = frmMain.dm();
    frmMain.commands().registerWindow(3002, [&session, &dm](QWidget*) -> TFrmBase* { return new TFrmBaseSale(session, dm); });
}

} // namespace kv::sales
