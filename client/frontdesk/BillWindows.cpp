/*
 * Adds the bill-move tile windows to the registry, then registers factories for commands 3011 and
 * 3008 with the main window's dispatcher. Each lambda captures session and dm by reference, so
 * both must outlive the dispatcher that keeps the lambdas.
 */
#include "frontdesk/BillWindows.h"

#include "framework/shell/CommandDispatcher.h"
#include "framework/shell/UMain.h"
#include "frontdesk/billlist/UBaseRoomYYBill.h"
#include "frontdesk/billmoves/BillMoveWindows.h"
#include "frontdesk/checkout/CheckoutWindows.h"
#include "frontdesk/shift/UBasePosBC.h"

#include <QApplication>

namespace kv {

void registerBillWindows(TFrmMain& frmMain, TileWindows& tiles)
{
    TCanYinPublic& session = frmMain.session();
    TDM& dm = frmMain.dm();
    frontdesk::registerBillMoveWindows(tiles, session, dm);
    frmMain.commands().registerWindow(3011, [&session, &dm](QWidget*) -> TFrmBase* {
        auto* list = new frontdesk::TFrmBaseRoomYYBill(session, dm);
        // Captures the list itself and passes it as the last argument to openCheckout, so a
        // checkout opened from a row is tied to this list window.
        list->openCheckout = [&session, &dm, list](const QString& roomId, const QString& billNo) {
            return frontdesk::openCheckout(session, dm, roomId, billNo, list);
        };
        // The list uses the sign-off function taken from the checkout dialogs.
        list->signOff = frontdesk::checkoutDialogs(session, dm).signOff;
        return list;
    });
    frmMain.commands().registerWindow(3008, [&session, &dm](QWidget* owner) -> TFrmBase* {
        return new frontdesk::TFrmBasePosBC(session, dm, owner);
    });
}

} // namespace kv
