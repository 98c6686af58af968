#include "engine/WalkCounter.h"

#include <chrono>
#include <thread>

thread_local WalkCounter::Walk* WalkCounter::innermost = nullptr;

WalkCounter::Walk::Walk (WalkCounter& counter) noexcept
    : owner (counter), half ((int) (counter.epoch.load (std::memory_order_seq_cst) & 1u)), previous (innermost)
{
    // Counted before the walker reads anything: a writer that then finds the half empty has
    // unpublished before this walk's reads, which therefore see the new state.
    owner.walks[half].fetch_add (1, std::memory_order_seq_cst);
    innermost = this;
}

WalkCounter::Walk::~Walk()
{
    innermost = previous;
    owner.walks[half].fetch_sub (1, std::memory_order_seq_cst);
}

bool WalkCounter::isIdle() const noexcept
{
    return walks[0].load (std::memory_order_seq_cst) == 0 && walks[1].load (std::memory_order_seq_cst) == 0;
}

void WalkCounter::waitForOtherWalks() const noexcept
{
    // Walks that begin from now on count in the other half.
    const int old = (int) (epoch.fetch_add (1, std::memory_order_seq_cst) & 1u);

    int own = 0;

    for (auto* walk = innermost; walk != nullptr; walk = walk->previous)
        if (&walk->owner == this && walk->half == old)
            ++own;

    for (int tries = 0; walks[old].load (std::memory_order_seq_cst) > own; ++tries)
    {
        // Another waiter may have flipped the epoch back to this half: flip it away again so that
        // new walks do not keep it busy.
        if ((int) (epoch.load (std::memory_order_seq_cst) & 1u) == old)
            epoch.fetch_add (1, std::memory_order_seq_cst);

        // A walk is short: a few yields usually see it end; then sleep between looks.
        if (tries < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}
