#pragma once

#include "engine/core/Changeable.h"
#include "engine/core/Observable.h"

#include <juce_core/juce_core.h>

#include <atomic>

class ADspModule;

/**
    Base of every pin and parameter: its name, help key, owning module, exposed flag and whether
    the output that drives it is currently sending.

    Names and help keys change on the message thread (they allocate); the input-active flag is set
    by the driving output pin on the audio thread. The two flags are relaxed atomics: other threads
    read them while they change.
*/
class ADspConnectable : public Observable, public Changeable
{
public:
    /** The owner is the module that owns and deletes this pin or parameter; never null. */
    ADspConnectable (ADspModule* owner, const juce::String& name, bool exposed);
    ~ADspConnectable() override = default;

    /** Replaces the name, counts a change and notifies ChangeCode::nameChanged (even when equal). */
    void setName (const juce::String& newName);

    /** A copy of the name. */
    juce::String getName() const { return name; }

    /** The name without a copy. */
    const juce::String& getNameRef() const noexcept { return name; }

    /** Replaces the help key; counts nothing and notifies nobody. */
    void setHelpKey (const juce::String& newHelpKey) { helpKey = newHelpKey; }

    const juce::String& getHelpKey() const noexcept { return helpKey; }

    /** The module that owns this pin or parameter. */
    ADspModule* getOwner() const noexcept { return owner; }

    /** Whether a compound lists this pin or parameter among its own. */
    bool isExposed() const noexcept { return exposed.load (std::memory_order_relaxed); }

    /** A compound clears it on the pins and parameters of a nested compound it takes over. */
    void setExposed (bool isNowExposed) noexcept { exposed.store (isNowExposed, std::memory_order_relaxed); }

    /** True while the output that drives this pin or parameter is sending blocks. */
    bool isInputActive() const noexcept { return inputActive.load (std::memory_order_relaxed); }

    /** Set by the driving output pin: true while it sends blocks, false when it is silent. */
    void setInputActive (bool isActive) noexcept { inputActive.store (isActive, std::memory_order_relaxed); }

protected:
    /** A latency answer of this size or more from a sink counts as no sink reached, like -1. */
    static constexpr int noSinkLatency = 1000000;

private:
    juce::String name;
    juce::String helpKey;
    ADspModule* owner;
    std::atomic<bool> exposed;
    std::atomic<bool> inputActive{false};

    JUCE_DECLARE_NON_COPYABLE (ADspConnectable)
};
