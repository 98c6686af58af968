#pragma once

#include "engine/core/WalkCounter.h"

#include <juce_core/juce_core.h>

#include <utility>

/**
    The copies of a published structure that a writer has replaced but that walks counted by a
    WalkCounter may still be on. A replaced copy is reachable only from walks that began before it
    was replaced; once no walk runs, every later walk starts at the current copy, so all kept copies
    may go.

    The writer keeps the list under its own lock and never on the audio thread: retire() and
    freeIfIdle() delete. Walkers never touch it. The copies are linked through their own member
    `T* nextRetired`, so keeping one allocates nothing.
*/
template <typename T> class RetiredList
{
public:
    RetiredList() = default;

    /** Frees what is left: by then the owner's walks have ended. */
    ~RetiredList() { freeAll(); }

    /** Keeps a copy that was just replaced, then frees every kept copy if no walk runs. */
    void retire (T* replaced, const WalkCounter& walks) noexcept
    {
        replaced->nextRetired = newest;
        newest = replaced;
        freeIfIdle (walks);
    }

    /** Frees every kept copy when no walk of the counter runs on any thread. */
    void freeIfIdle (const WalkCounter& walks) noexcept
    {
        if (newest != nullptr && walks.isIdle())
            freeAll();
    }

    /** Frees every kept copy. Only when no walk can still be on one. */
    void freeAll() noexcept
    {
        while (newest != nullptr)
            delete std::exchange (newest, newest->nextRetired);
    }

    /** Calls fn with each kept copy, the most recently replaced first. */
    template <typename Function> void forEach (Function&& fn) const
    {
        for (auto* copy = newest; copy != nullptr; copy = copy->nextRetired)
            fn (*copy);
    }

private:
    T* newest = nullptr;

    JUCE_DECLARE_NON_COPYABLE (RetiredList)
};
