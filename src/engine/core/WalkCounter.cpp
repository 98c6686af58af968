#include "engine/core/WalkCounter.h"

#include <chrono>
#include <thread>

LUMORA_STATIC_TLS thread_local WalkCounter::Walk* WalkCounter::innermost = nullptr;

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
    // Every walk that began before this call counts in one of the two halves until it ends (which
    // half depends on the epoch it saw, and other waiters move the epoch too). So the call waits
    // until each half has once been seen holding no walk of another thread. While it watches a
    // half, it keeps the epoch on the other one, so that new walks do not keep the watched half busy.
    const int first = (int) (epoch.fetch_add (1, std::memory_order_seq_cst) & 1u);

    for (const int half : {first, first ^ 1})
    {
        int own = 0;

        for (auto* walk = innermost; walk != nullptr; walk = walk->previous)
            if (&walk->owner == this && walk->half == half)
                ++own;

        for (int tries = 0; walks[half].load (std::memory_order_seq_cst) > own; ++tries)
        {
            if ((int) (epoch.load (std::memory_order_seq_cst) & 1u) == half)
                epoch.fetch_add (1, std::memory_order_seq_cst);

            // A walk is short: a few yields usually see it end; then sleep between looks.
            if (tries < 64)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
}
