/*
 * Reads one steady clock and gives it out in milliseconds, in a wrapping 32-bit form and in
 * nanosecond ticks.
 */
#include "platform/Clock.h"

#include <chrono>

namespace platform
{

using Steady = std::chrono::steady_clock;

std::uint64_t steadyMilliseconds() noexcept
{
    const auto sinceEpoch = Steady::now().time_since_epoch();
    return (std::uint64_t) std::chrono::duration_cast<std::chrono::milliseconds> (sinceEpoch).count();
}

std::uint32_t millisecondCounter() noexcept
{
    // A reading of 4294967301 ms becomes 5; 5 minus an earlier 4294967295 is 6 in unsigned
    // arithmetic, the true gap.
    return (std::uint32_t) (steadyMilliseconds() & 0xFFFFFFFFu);
}

std::int64_t highResolutionTicks() noexcept
{
    const auto sinceEpoch = Steady::now().time_since_epoch();
    return (std::int64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (sinceEpoch).count();
}

std::int64_t highResolutionTicksPerSecond() noexcept
{
    // Must match the nanosecond cast in highResolutionTicks().
    return 1000000000;
}

} // namespace platform
