/*
 * Counts clock ticks towards the next periodic reload. Because TimerTicks starts above 300, the
 * first tick reports both reloads.
 */
#include "techboard/ReloadCycle.h"

namespace kv::techboard {

ReloadCycle::Work ReloadCycle::tick()
{
    Work work;
    if (!bPaused)
        ++TimerTicks;
    // The test runs even while paused, so a count already past 300 still triggers a reload.
    if (TimerTicks > TicksBetweenReloads) {
        TimerTicks = 0;
        work.periodicReload = true;
    }
    if (!bFirstTickDone) {
        work.firstReload = true;
        bFirstTickDone = true;
    }
    return work;
}

} // namespace kv::techboard
