#pragma once

#include "engine/core/ChangeCodes.h"
#include "engine/core/Observer.h"
#include "engine/core/RetiredList.h"
#include "engine/core/WalkCounter.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

/**
    The subject of change notifications: an ordered list of observers (not owned) and a hold.

    Threads: a notification runs on the thread that made the change, which may be the audio thread;
    observers are added and removed on any other thread, at the same time. The rules:

    - notify() never blocks and never allocates. It walks the observer slots that are published at
      its start, re-reading the size at each step, and skips emptied slots.
    - addObserver() and removeObserver() take a per-object writer lock and may allocate and wait;
      they never run on the audio thread. An observer appended during a notification on the same
      thread is called in that same notification.
    - removeObserver() empties the observer's slot, so no walk that has not reached it yet calls it
      (an observer removed during a notification, by itself or by another, makes no other observer
      miss that notification). Then it waits for every walk of this object on other threads that
      began before the removal to end. So once it returns on a thread that is not inside a
      notification of this object, no thread calls the removed observer again and its owner may
      delete it. A call made inside a notification waits for the other threads only (its own walk
      carries on and skips the emptied slot).
    - Slots keep their index while a walk may run: a full slot array is copied into a bigger one
      with the same indices and linked from the old one, so that a walk reaching the end of the old
      array carries on in the new one. Old arrays are freed, and emptied slots compacted away, only
      when no walk runs.

    Hold protocol: beginHold(), make the changes (each notify() only records its code), then
    endHold(), which delivers the last recorded code once, or nothing when nothing was notified.
    The hold fields are atomics, but a hold is meant to be used by one thread at a time.

    An object with no observers has no slot array at all: thousands of parameters are Observables.
*/
class Observable
{
public:
    Observable();
    virtual ~Observable();

    /** Appends an observer. There is no duplicate check: one added twice is called twice. Never on the audio thread. */
    void addObserver (Observer* observer);

    /**
        Removes the first occurrence of an observer; nothing happens when it is absent. Waits for the
        walks of other threads that might still call it (see the class notes). Never on the audio
        thread.
    */
    void removeObserver (Observer* observer) noexcept;

    /**
        While held, records the code (only the last recorded code survives). Otherwise calls
        update() with this object and the code on each observer in list order; an observer appended
        during the loop on this thread is called in the same loop. Then clears the recorded code.
        Any thread; never blocks, never allocates.
    */
    void notify (int code);

    /** From now on notify() only records its code. */
    void beginHold() noexcept { held.store (true, std::memory_order_relaxed); }

    /** Ends the hold and, when a code was recorded during it, notifies that code once. */
    void endHold();

    /** Sets or clears the hold without delivering anything (the caller re-notifies itself). */
    void setHeld (bool shouldHold) noexcept { held.store (shouldHold, std::memory_order_relaxed); }

    bool isHeld() const noexcept { return held.load (std::memory_order_relaxed); }

    /** True when a code was recorded while held and not yet delivered. */
    bool isPending() const noexcept { return pending.load (std::memory_order_relaxed); }

    /** The recorded code; meaningful only while isPending(). */
    int getPendingCode() const noexcept { return pendingCode.load (std::memory_order_relaxed); }

    /** The number of observers in the list (duplicates counted). */
    int getNumObservers() const noexcept;

private:
    struct Slots;

    void compactIfIdleLocked();

    /** The slot array that walks start from; null until the first observer comes. */
    std::atomic<Slots*> current{nullptr};

    /** Replaced arrays that a walk may still be on (writer lock). */
    RetiredList<Slots> retired;

    /** The running notifications. */
    WalkCounter walks;

    mutable std::mutex writerLock;

    std::atomic<bool> held{false};
    std::atomic<bool> pending{false};
    std::atomic<int> pendingCode{0};

    JUCE_DECLARE_NON_COPYABLE (Observable)
};
