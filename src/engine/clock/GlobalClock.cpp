#include "engine/clock/GlobalClock.h"

GlobalClock& GlobalClock::instance() noexcept
{
    // Constant-initialised and trivially destructible: it exists before any reader and is never
    // destroyed, and making it neither allocates nor registers anything for the process's exit.
    static constinit GlobalClock clock;
    return clock;
}

void GlobalClock::resetInstance() noexcept
{
    instance().setSamplePosition (0);
}
