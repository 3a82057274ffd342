/*
 * Registers the five bill-move windows with the room board's tile registry. Each factory creates a
 * window of one type, parented to the requesting owner.
 */
#include "frontdesk/billmoves/BillMoveWindows.h"

#include "frontdesk/TileWindows.h"
#include "frontdesk/billmoves/UBaseRoomBillChange.h"
#include "frontdesk/billmoves/UBaseRoomBillInf.h"
#include "frontdesk/billmoves/UBaseRoomCFBill.h"
#include "frontdesk/billmoves/UBaseRoomChange.h"
#include "frontdesk/billmoves/UBaseRoomHBBill.h"

namespace kv::frontdesk {

namespace {

template <typename Window>
TileWindows::Factory factoryOf(TCanYinPublic& session, TDM& dm)
{
    // Session and dm are captured by reference, so both must outlive the registry. The TileRequest
    // is ignored here.
    return [&session, &dm](QWidget* owner, const TileRequest&) -> TFrmBase* { return new Window(session, dm, owner); };
}

} // namespace

void registerBillMoveWindows(TileWindows& tiles, TCanYinPublic& session, TDM& dm)
{
    tiles.add(tile::BillInformation, factoryOf<TFrmBaseRoomBillInf>(session, dm));
    tiles.add(tile::ChangeRoom, factoryOf<TFrmBaseRoomChange>(session, dm));
    tiles.add(tile::BillChange, factoryOf<TFrmBaseRoomBillChange>(session, dm));
    tiles.add(tile::MergeBills, factoryOf<TFrmBaseRoomHBBill>(session, dm));
    tiles.add(tile::SplitBill, factoryOf<TFrmBaseRoomCFBill>(session, dm));
}

} // namespace kv::frontdesk
