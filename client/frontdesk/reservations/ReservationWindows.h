#pragma once
// Registers the reservations (command 3010), the start of business (1005), the technician state
// board (3012) and the reservation editor that the board opens for a tile or a reminder.
namespace kv {

class TFrmMain;
class TileWindows;

void registerReservationWindows(TFrmMain& frmMain, TileWindows& tiles);

} // namespace kv
