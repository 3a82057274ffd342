#pragma once
// Registers the front desk's windows with KVDesk's main window: the room board (command 3009),
// the windows the board opens for a tile, and the reason picker behind the session's AskReason.
namespace kv {

class TFrmMain;
class TileWindows;

// The tile windows stay registered for the life of the main window; libraries of later windows
// (checkout, moves, reservations) add theirs to the registry returned.
TileWindows& registerFrontDeskWindows(TFrmMain& frmMain);

} // namespace kv
