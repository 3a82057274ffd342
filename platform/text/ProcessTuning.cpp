#include "text/ProcessTuning.h"

#include <QtGlobal>

#include <malloc.h>

namespace kv {

namespace {

// The most glibc itself keeps once it has seen large blocks freed; ten thousand bill lines take
// some 15 MiB of it, decoded and encoded. Per arena, so per busy connection thread.
constexpr int KeptFreeBytes = 64 * 1024 * 1024;
// glibc's upper limit: every smaller block comes from the heap, where freed memory is reused.
constexpr int LargestHeapBlock = 32 * 1024 * 1024;
// The same zone glibc reads when TZ is unset, named so that it is read only once.
constexpr char SystemZone[] = ":/etc/localtime";

} // namespace

void tuneProcess()
{
    mallopt(M_MMAP_THRESHOLD, LargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, KeptFreeBytes);
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", SystemZone);
}

} // namespace kv
