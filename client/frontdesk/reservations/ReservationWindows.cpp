/*
 * Registers the window factories for the reservation part of the front desk: one tile factory for
 * the reservation editor and three command factories on the main window's dispatcher. Each factory
 * builds its window with the session and dm of frmMain when it is invoked.
 */
#include "frontdesk/reservations/ReservationWindows.h"

#include "framework/shell/CommandDispatcher.h"
#include "framework/shell/UMain.h"
#include "frontdesk/TileWindows.h"
#include "frontdesk/reservations/UBaseRoomOrder.h"
#include "frontdesk/reservations/UBaseRoomOrderEdit.h"
#include "frontdesk/workday/UBaseRoomJSEmp.h"
#include "frontdesk/workday/UBaseYYKS.h"

namespace kv {

void registerReservationWindows(TFrmMain& frmMain, TileWindows& tiles)
{
    TCanYinPublic& session = frmMain.session();
    TDM& dm = frmMain.dm();
    // The tile factory passes the request's recordAutId straight to the editor, which opens that
    // reservation on its first show.
    tiles.add(tile::ReservationEditor, [&session, &dm](QWidget* owner, const TileRequest& request) -> TFrmBase* {
        auto* editor = new TFrmBaseRoomOrderEdit(session, dm, owner);
        editor->setEditAutId(request.recordAutId);
        return editor;
    });
    // Unlike the other two command factories, this one ignores the owner and creates the list with
    // no parent.
    frmMain.commands().registerWindow(3010, [&session, &dm](QWidget*) -> TFrmBase* {
        return new TFrmBaseRoomOrder(session, dm);
    });
    frmMain.commands().registerWindow(1005, [&session, &dm](QWidget* owner) -> TFrmBase* {
        return new TFrmBaseYYKS(session, dm, owner);
    });
    frmMain.commands().registerWindow(3012, [&session, &dm](QWidget* owner) -> TFrmBase* {
        return new TFrmBaseRoomJSEmp(session, dm, owner);
    });
}

} // namespace kv
