/*
 * Creates the tile-window registry and fills it with the factories for opening a bill,
 * consumption, room state and the room editor. It then registers commands 2008 and 3009, installs
 * the reason picker and adds the reservation windows. The registry is returned so later libraries
 * can add their own tile windows.
 */
#include "frontdesk/FrontDeskWindows.h"

#include "framework/shell/CommandDispatcher.h"
#include "framework/shell/UMain.h"
#include "frontdesk/TileWindows.h"
#include "frontdesk/board/UBaseRoomStatus.h"
#include "frontdesk/consumption/UBaseRoomXF.h"
#include "frontdesk/consumption/UBaseRoomXFZS.h"
#include "frontdesk/openbill/UBaseRoomOpenBill.h"
#include "frontdesk/reservations/ReservationWindows.h"
#include "frontdesk/rooms/UBaseRoom.h"
#include "frontdesk/rooms/UBaseRoomChangeStatus.h"
#include "frontdesk/rooms/UBaseRoomEdit.h"

#include <memory>

namespace kv {

TileWindows& registerFrontDeskWindows(TFrmMain& frmMain)
{
    TCanYinPublic& session = frmMain.session();
    TDM& dm = frmMain.dm();
    // Held by the board's factory, which lives as long as the main window's dispatcher.
    auto tiles = std::make_shared<TileWindows>(session);
    tiles->add(tile::OpenBill, [&session, &dm](QWidget* owner, const TileRequest& request) -> TFrmBase* {
        auto* window = new TFrmBaseRoomOpenBill(session, dm, owner);
        // Maps the request's edit flag to the window's EditMode: 0 edits the open bill, -1 does
        // not.
        window->EditMode = request.editMode ? 0 : -1;
        return window;
    });
    tiles->add(tile::Consumption, [&session, &dm](QWidget* owner, const TileRequest&) -> TFrmBase* {
        return new TFrmBaseRoomXF(session, dm, owner);
    });
    tiles->add(tile::RoomState, [&session, &dm](QWidget* owner, const TileRequest&) -> TFrmBase* {
        return new TFrmBaseRoomChangeStatus(session, dm, owner);
    });
    tiles->add(tile::RoomEditor, [&session, &dm](QWidget* owner, const TileRequest& request) -> TFrmBase* {
        auto* editor = new TFrmBaseRoomEdit(session, dm, owner);
        editor->setEditAutId(request.recordAutId);
        // An editor opened from a tile shows the record named by recordAutId and is view-only.
        editor->ViewOnly = true;
        return editor;
    });

    frmMain.commands().registerWindow(2008, [&session, &dm](QWidget*) -> TFrmBase* {
        return new TFrmBaseRoom(session, dm);
    });
    // The factory holds a copy of the shared pointer, so the registry lives as long as the
    // dispatcher keeps this factory.
    frmMain.commands().registerWindow(3009, [&session, &dm, tiles](QWidget* owner) -> TFrmBase* {
        return new TFrmBaseRoomStatus(session, dm, *tiles, owner);
    });
    installReasonPicker(session, dm);
    registerReservationWindows(frmMain, *tiles);
    // The returned reference stays valid only while the 3009 factory's copy of the shared pointer
    // is alive.
    return *tiles;
}

} // namespace kv
