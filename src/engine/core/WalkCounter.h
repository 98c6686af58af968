#pragma once

#include "platform/ThreadLocal.h"

#include <juce_core/juce_core.h>

#include <atomic>

/**
    Counts the walks over a published structure (an observer array, a target list) so that a
    writer on another thread knows when no walk can still see what it unpublished.

    A walker opens a Walk for as long as it reads: two atomic increments and a thread_local link,
    no lock and no allocation, so the audio thread may walk. A writer first unpublishes (empties a
    slot, publishes a new list), then calls waitForOtherWalks(): every walk that began after the
    unpublishing sees the new state, and the call returns once every walk that began before it, on
    other threads, has ended. The calling thread's own walks of this counter are left out, so a
    walker may unpublish from inside its walk (its own walk simply goes on).

    Walks are counted in two halves chosen by an epoch. A waiter watches each half in turn until it
    holds no walk of another thread, keeping the epoch on the other half meanwhile, so that new
    walks cannot keep it waiting however often they start, and a walk counted in either half
    (other waiters move the epoch too) is waited for. A waiter sleeps between looks (never on the
    audio thread).

    isIdle() tells a writer (under its own lock) that no walk runs at all: what was unpublished
    before may be freed (a RetiredList keeps it until then), and what a walk holds indices into may
    be reordered.
*/
class WalkCounter
{
public:
    WalkCounter() = default;

    /** One walk: counted from construction to destruction. Never blocks, never allocates. */
    class Walk
    {
    public:
        explicit Walk (WalkCounter& counter) noexcept;
        ~Walk();

    private:
        friend class WalkCounter;

        WalkCounter& owner;
        const int half;
        Walk* const previous;

        JUCE_DECLARE_NON_COPYABLE (Walk)
    };

    /** True when no walk runs on any thread (this one included). */
    bool isIdle() const noexcept;

    /**
        Returns once every walk that other threads began before the call has ended. Sleeps
        between looks; never call it on the audio thread.
    */
    void waitForOtherWalks() const noexcept;

private:
    /** The calling thread's innermost walk of any counter. */
    static thread_local Walk* innermost LUMORA_STATIC_TLS;

    mutable std::atomic<int> walks[2] = {0, 0};
    mutable std::atomic<unsigned> epoch{0};

    JUCE_DECLARE_NON_COPYABLE (WalkCounter)
};
