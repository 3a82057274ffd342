#pragma once
// The settings of the C library and of SQLite that suit programs moving large results, made once
// at start, and the one rule for freed memory.

namespace kv {

// Call first thing in main(), before any thread runs (it may set the TZ environment variable)
// and before SQLite is used:
// - Freed memory is kept for the next large result instead of being handed back to the system
//   and faulted in again; returnExcessFreedMemory() bounds what the whole process keeps.
// - SQLite keeps no memory statistics: they take one lock of the whole process for every
//   allocation and free of every connection, which serialised the server's connection threads.
// - The local time zone is read once instead of at every conversion of a local date-time (glibc
//   checks the zone file each time TZ is unset); a change of the system's zone takes effect when
//   the program next starts.
void tuneProcess();

// Call right after tuneProcess() in a program that serves clients: its requests build no large
// results in one piece (an open travels in parts), while its many threads would each keep freed
// memory at the top of their own arena, so freed memory goes back to the system soon (above
// 1 MiB per arena), returnExcessFreedMemory() keeps none once the server is idle, and there are
// at most two arenas per core however many threads serve. The 1 MiB is more than the cache a
// save's connection drops: SQLite drops a connection's cached pages whenever another connection
// has written, and handing them back at once cost every save a flush of every core's address
// translations and the page faults of taking the memory again.
void tuneServerProcess();

// The freed memory a process keeps for the next large result, all its threads together.
inline constexpr long long KeptFreedBytes = 64LL * 1024 * 1024;
inline constexpr int ServerTrimThresholdBytes = 1024 * 1024;

// Returns freed memory to the system when more than keptBytes is free: for idle moments (no
// large result being built or read) after work, since it walks every allocation arena. True when
// memory went back.
bool returnExcessFreedMemory(long long keptBytes);
// The same with what this process keeps: KeptFreedBytes, or nothing in a server.
bool returnExcessFreedMemory();

} // namespace kv
