/*
 * Advances one process-wide 32-bit state by compare-and-swap; a failed exchange reloads the state
 * and steps again.
 */
#include "platform/Random.h"

#include <atomic>

namespace platform
{

namespace
{
std::atomic<std::uint32_t> randomState{1};

constexpr std::uint32_t step (std::uint32_t x) noexcept
{
    return x * 214013u + 2531011u;
}
} // namespace

int nextRandom() noexcept
{
    auto current = randomState.load (std::memory_order_relaxed);
    std::uint32_t next;

    do
    {
        next = step (current);
    } while (!randomState.compare_exchange_weak (current, next, std::memory_order_relaxed));

    // From state 1 the next state is 2745024, which gives 41.
    return (int) ((next >> 16) & 0x7FFFu);
}

void seedRandom (std::uint32_t seed) noexcept
{
    randomState.store (seed, std::memory_order_relaxed);
}

} // namespace platform
