#pragma once

#include <atomic>

/**
    A change counter that setters increment on every value, name or structure change, so that views
    can tell whether anything changed since they last looked.

    The audio thread counts changes (modulation, smoothing) while views read the count on the
    message thread, so the counter is a relaxed atomic: a reader sees the old or the new count.
    Safe from any thread; allocates nothing.
*/
class Changeable
{
public:
    Changeable() = default;
    virtual ~Changeable() = default;

    /** The number of changes so far. */
    int getChangeCount() const noexcept { return changeCount.load (std::memory_order_relaxed); }

    /** Counts one change. */
    void incrementChangeCount() noexcept { changeCount.fetch_add (1, std::memory_order_relaxed); }

private:
    std::atomic<int> changeCount{0};

    Changeable (const Changeable&) = delete;
    Changeable& operator= (const Changeable&) = delete;
};
