#pragma once
// The board's four state colours (free, in use, reserved, out of service), kept in RoomColor.ini
// beside the program, section "RoomColor", keys P1-P4, as decimal integers with blue in the high
// byte: 0x00BBGGRR, as the files of existing sites hold them.
#include <QColor>

#include <array>

namespace kv {

class TCanYinPublic;

using RoomColors = std::array<QColor, 4>;

// What a new home shows before anyone chose a colour.
RoomColors defaultRoomColors();

// 0x00BBGGRR and back. Negative values name system colours of a desktop; they read as invalid
// colours.
int toStoredColor(const QColor& color);
QColor fromStoredColor(int stored);

// A missing key or a system colour gives that state's default colour, an empty value black (as
// "0").
RoomColors readRoomColors(TCanYinPublic& session);
// Each key is written only when its value differs.
void writeRoomColors(TCanYinPublic& session, const RoomColors& colors);

} // namespace kv
