/*
 * A process-wide clock: the wall clock plus an atomic shift of whole seconds, which threads may
 * move while others read it.
 */
#include "appserver/ConnectionClock.h"

#include <atomic>

namespace kv::server::ConnectionClock {

namespace {
std::atomic<qint64> shiftSeconds{0};
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch() + shiftSeconds.load(std::memory_order_relaxed) * 1000;
}

QDateTime now()
{
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

void advance(qint64 seconds)
{
    shiftSeconds += seconds;
}

void reset()
{
    shiftSeconds = 0;
}

} // namespace kv::server::ConnectionClock
