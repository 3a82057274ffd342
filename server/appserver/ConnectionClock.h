#pragma once
// The time connection threads judge idleness by: the wall clock, which tests may move forward so
// that a time-out of whole minutes can be checked without waiting for it.
#include <QDateTime>

namespace kv::server::ConnectionClock {

QDateTime now();

// Moves the clock forward for every connection of the process; reset() puts it back.
void advance(qint64 seconds);
void reset();

} // namespace kv::server::ConnectionClock
