/*
 * Binds three stock window classes to the main window's command numbers 2009, 2010 and 2012
 * through registerSessionWindow.
 */
#include "stock/StockWindows.h"

#include "framework/shell/WindowRegistration.h"
#include "stock/UBaseStock.h"
#include "stock/UFindStoreSum.h"

namespace kv {

void registerStockWindows(TFrmMain& frmMain)
{
    registerSessionWindow<TFrmBaseStock>(frmMain, 2009);
    registerSessionWindow<TFrmBaseStore>(frmMain, 2010);
    registerSessionWindow<TFrmFindStoreSum>(frmMain, 2012);
}

} // namespace kv
