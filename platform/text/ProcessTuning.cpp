#include "text/ProcessTuning.h"

#include <QtGlobal>

#include <malloc.h>
#include <algorithm>
#include <atomic>
#include <thread>
#include <sqlite3.h>

namespace kv {

namespace {

// glibc's upper limit: every smaller block comes from the heap, where freed memory is reused.
constexpr int LargestHeapBlock = 32 * 1024 * 1024;
// The same zone glibc reads when TZ is unset, named so that it is read only once.
constexpr char SystemZone[] = ":/etc/localtime";

std::atomic<long long> keptFreedBytes{KeptFreedBytes};

} // namespace

void tuneProcess()
{
    mallopt(M_MMAP_THRESHOLD, LargestHeapBlock);
    // Per arena, so each thread's arena keeps at most this much at its top; what all arenas keep
    // together is bounded by returnExcessFreedMemory().
    mallopt(M_TRIM_THRESHOLD, int(KeptFreedBytes));
    // Refused once SQLite has started: this must come before any database is opened.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", SystemZone);
}

void tuneServerProcess()
{
    mallopt(M_TRIM_THRESHOLD, ServerTrimThresholdBytes);
    // Threads beyond this share arenas: each arena keeps memory of its own.
    mallopt(M_ARENA_MAX, std::max(2, 2 * int(std::thread::hardware_concurrency())));
    keptFreedBytes = 0;
}

bool returnExcessFreedMemory()
{
    return returnExcessFreedMemory(keptFreedBytes);
}

bool returnExcessFreedMemory(long long keptBytes)
{
    // Free memory already handed back still counts here, so callers ask only after work that may
    // have used it again.
    if (mallinfo2().fordblks <= size_t(keptBytes))
        return false;
    return malloc_trim(size_t(keptBytes)) != 0;
}

} // namespace kv
