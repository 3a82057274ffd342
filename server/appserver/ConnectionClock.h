#pragma once
// The time connection threads judge idleness by: the wall clock, which tests may move forward so
// that a time-out of whole minutes can be checked without waiting for it. Read as milliseconds
// since the epoch, which needs no time zone and so takes no lock shared by the threads.
#include <QDateTime>

namespace kv::server::ConnectionClock {

qint64 nowMs();
QDateTime now();   // nowMs() as a local date-time, for display

// Moves the clock forward for every connection of the process; reset() puts it back.
void advance(qint64 seconds);
void reset();

} // namespace kv::server::ConnectionClock
