/*
 * Converts the four board state colours between QColor and the integer form kept in the ini file.
 * Reading falls back to the defaults key by key, and writing sends every key back through the
 * session.
 */
#include "frontdesk/board/RoomColors.h"

#include "framework/session/UCanYinPublic.h"
#include "text/IniFile.h"

namespace kv {

namespace {

const QString ColorFile = QStringLiteral("RoomColor.ini");
const QString ColorSection = QStringLiteral("RoomColor");

// State 0 becomes key P1 and state 3 becomes P4; the legend labels use the same pattern for their
// names.
QString keyOf(int state)
{
    return QStringLiteral("P%1").arg(state + 1);
}

} // namespace

RoomColors defaultRoomColors()
{
    return {QColor(0x9c, 0xd8, 0x8c), QColor(0xf2, 0x8c, 0x6e), QColor(0xf5, 0xd0, 0x5a), QColor(0xb4, 0xb4, 0xb4)};
}

int toStoredColor(const QColor& color)
{
    // Red goes into the low byte, so QColor(0x10, 0x20, 0x30) is stored as 0x302010.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

QColor fromStoredColor(int stored)
{
    if (stored < 0)
        return {};
    return QColor(stored & 0xff, (stored >> 8) & 0xff, (stored >> 16) & 0xff);
}

RoomColors readRoomColors(TCanYinPublic& session)
{
    const IniFile file(session.iniPath(ColorFile));
    const QStringList keys = file.keys(ColorSection);
    RoomColors colors = defaultRoomColors();
    for (int state = 0; state < int(colors.size()); ++state) {
        // Keys are matched case-insensitively, and only a key that is present can replace the
        // default colour.
        if (!keys.contains(keyOf(state), Qt::CaseInsensitive))
            continue;
        const QColor stored = fromStoredColor(file.readInteger(ColorSection, keyOf(state)));
        if (stored.isValid())
            colors.at(state) = stored;
    }
    return colors;
}

void writeRoomColors(TCanYinPublic& session, const RoomColors& colors)
{
    for (int state = 0; state < int(colors.size()); ++state)
        session.WriteIniText(ColorFile, ColorSection, keyOf(state), QString::number(toStoredColor(colors.at(state))));
}

} // namespace kv
