#pragma once
// When the board reads itself again: on its one-second clock, about every 301 seconds (the count
// passes 300 and starts again at 0), and once more on the very first tick. While a start or an
// end of a service is under way (bPaused) the ticks are not counted.
namespace kv::techboard {

struct ReloadCycle {
    static constexpr int TicksBetweenReloads = 300;
    // So that the first tick reloads at once.
    static constexpr int TicksAtStart = 1798;

    struct Work {
        bool periodicReload = false;   // with the timer stopped, and the company text refreshed
        bool firstReload = false;      // the extra reload of the first tick
    };

    int TimerTicks = TicksAtStart;
    bool bPaused = false;
    bool bFirstTickDone = false;

    // One tick of the clock: what it asks the board to do.
    Work tick();
};

} // namespace kv::techboard
