#pragma once

#include "engine/ChangeCodes.h"
#include "engine/Observer.h"

#include <juce_core/juce_core.h>

#include <vector>

/**
    The subject of change notifications: an ordered list of observers (not owned) and a hold.

    Nothing here is locked: observers are added and removed on the thread that owns the object,
    and a notification runs on the thread that made the change. notify() itself allocates nothing,
    so it may run on the audio thread; addObserver() may allocate.

    Hold protocol: beginHold(), make the changes (each notify() only records its code), then
    endHold(), which delivers the last recorded code once, or nothing when nothing was notified.
*/
class Observable
{
public:
    Observable() = default;
    virtual ~Observable() = default;

    /** Appends an observer. There is no duplicate check: one added twice is called twice. */
    void addObserver (Observer* observer);

    /** Removes the first occurrence of an observer; nothing happens when it is absent. */
    void removeObserver (Observer* observer) noexcept;

    /**
        While held, records the code (only the last recorded code survives). Otherwise calls
        update() with this object and the code on each observer in list order; an observer appended
        during the loop is called in the same loop. Then clears the recorded code.
    */
    void notify (int code);

    /** From now on notify() only records its code. */
    void beginHold() noexcept { held = true; }

    /** Ends the hold and, when a code was recorded during it, notifies that code once. */
    void endHold();

    /** Sets or clears the hold without delivering anything (the caller re-notifies itself). */
    void setHeld (bool shouldHold) noexcept { held = shouldHold; }

    bool isHeld() const noexcept { return held; }

    /** True when a code was recorded while held and not yet delivered. */
    bool isPending() const noexcept { return pending; }

    /** The recorded code; meaningful only while isPending(). */
    int getPendingCode() const noexcept { return pendingCode; }

    /** The number of entries in the observer list (duplicates counted). */
    int getNumObservers() const noexcept { return (int) observers.size(); }

private:
    std::vector<Observer*> observers;
    bool held = false;
    bool pending = false;
    int pendingCode = 0;

    JUCE_DECLARE_NON_COPYABLE (Observable)
};
