#pragma once
// The rooms of the board's benchmarks: room n is coded R001.. and its bill XF0001..
#include <QString>

namespace kv::bench {

inline QString roomCode(int room)
{
    return QStringLiteral("R%1").arg(room, 3, 10, QLatin1Char('0'));
}

inline QString billOf(int room)
{
    return QStringLiteral("XF%1").arg(room, 4, 10, QLatin1Char('0'));
}

} // namespace kv::bench
