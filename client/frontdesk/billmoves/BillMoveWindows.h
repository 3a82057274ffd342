#pragma once
// Lets the room board open bill information, change room, line moves, merge and split for a tile.
namespace kv {

class TCanYinPublic;
class TDM;
class TileWindows;

namespace frontdesk {

void registerBillMoveWindows(TileWindows& tiles, TCanYinPublic& session, TDM& dm);

} // namespace frontdesk
} // namespace kv
