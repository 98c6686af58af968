#include "engine/GlobalClock.h"

GlobalClock& GlobalClock::instance() noexcept
{
    // Created on first use and never destroyed, so that no reader can outlive it.
    static GlobalClock* const clock = new GlobalClock();
    return *clock;
}

void GlobalClock::resetInstance() noexcept
{
    instance().setSamplePosition (0);
}
