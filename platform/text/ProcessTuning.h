#pragma once
// Settings of the C library that suit programs moving large result sets, made once at start.

namespace kv {

// Keeps the memory freed after one large packet for the next one, instead of handing it back to
// the system and faulting it in again, and has the local time zone read once instead of at
// every conversion of a local date-time (glibc checks the zone file each time TZ is unset). A
// change of the system's time zone then takes effect when the program next starts.
// Call first thing in main(), before any thread runs: it may set the TZ environment variable.
void tuneProcess();

} // namespace kv
