#pragma once

#include "engine/params/EnumParam.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

class DmxUniverse;

/**
    One DMX channel as a module parameter: its level 0..1 (1 is DMX 255) with 256 value names, the
    fixture that covers it, its function text (the label), and the state of a preset crossfade (see
    beginFade()).

    While the channel's modifier has its fixed value switched on, the value readers report that value
    instead of the parameter's own.

    Not exposed, not smoothed. Every value change is notified with ChangeCode::valueChanged, whatever
    code the caller gives.
*/
class DmxChannelParam : public EnumParam
{
public:
    /**
        A channel parameter with the given 1-based absolute channel number and value names (normally
        256 of them). Pass the array from defaultValueNames() to make construction cheap: every
        channel then holds that one list instead of a copy. Message thread.
    */
    DmxChannelParam (float sampleRate, int channel, ADspModule* owner, const juce::String& name,
                     const juce::StringArray& valueNames);

    ~DmxChannelParam() override;

    /**
        Channels come by the thousand (a universe has 8192): they are made in bulk storage of their
        own rather than one by one on the heap (see BulkStorage). Plain new and delete use it.
    */
    static void* operator new (std::size_t size);
    static void operator delete (void* block, std::size_t size) noexcept;

    /** The names "0" .. "255", built once and shared by every channel. */
    static const juce::StringArray& defaultValueNames();

    /**
        Replaces the value names and notifies ChangeCode::itemsReplaced. The array from
        defaultValueNames() is held, not copied. Message thread.
    */
    void setItems (const juce::StringArray& valueNames);

    //==============================================================================
    /** Sets the name shown for the channel and notifies ChangeCode::dmxNameChanged. */
    void setChannelName (const juce::String& name);
    const juce::String& getChannelName() const noexcept { return channelName; }

    /** Sets the display name of the covering fixture and notifies ChangeCode::dmxNameChanged. */
    void setFixtureName (const juce::String& name);
    const juce::String& getFixtureName() const noexcept { return fixtureName; }

    /** Sets the library file of the covering fixture; nothing is notified. */
    void setFixtureFile (const juce::String& file);
    const juce::String& getFixtureFile() const noexcept { return fixtureFile; }

    /** The owning universe, or null when the owner is some other module. */
    DmxUniverse* getUniverse() const noexcept { return universe; }

    //==============================================================================
    /**
        While a crossfade is pending and the value differs from the current one, records the current
        value as the fade's start and the value as its target, and changes nothing else. Otherwise
        ends any pending crossfade and sets the value with ChangeCode::valueChanged (the given code is
        ignored). Any thread: when the crossfade ends while the target is recorded, the value still
        reaches the target.
    */
    void setValue (float newValue, int code) override;

    /** True: a channel of the universe, edited in groups and always listed in the text view. */
    bool isOutputChannel() const noexcept override { return true; }

    /**
        Sets the value through the plain parameter path with ChangeCode::valueChanged, bypassing the
        crossfade recording of setValue(). The universe's crossfade step uses it. Any thread.
    */
    void setValueDirect (float newValue);

    //==============================================================================
    /**
        Arms a preset crossfade from start to target over the given number of samples; a snapping
        fade jumps to the target half-way instead of gliding. The universe's state reader calls it
        under the universe's channel-state lock.
    */
    void beginFade (float start, float target, float lengthInSamples, bool snap) noexcept;

    /**
        Advances a pending crossfade by the given number of samples and sets the value it reaches
        (setValueDirect()); at the end the crossfade is no longer pending. The universe's computation
        calls it under the channel-state lock (audio thread). Allocates nothing.
    */
    void advanceFade (int numSamples) noexcept;

    /** Whether a crossfade is armed and not finished. Any thread. */
    bool isFadePending() const noexcept { return fadePending.load (std::memory_order_seq_cst); }

    /** The value the crossfade starts from. Any thread. */
    float getFadeStart() const noexcept { return unpackEnds (fadeEnds.load (std::memory_order_seq_cst)).first; }

    /** The value the crossfade goes to. Any thread. */
    float getFadeTarget() const noexcept { return unpackEnds (fadeEnds.load (std::memory_order_seq_cst)).second; }

    bool isFadeSnap() const noexcept { return fadeSnap.load (std::memory_order_relaxed); }

    /** The crossfade's length in samples. */
    float getFadeLength() const noexcept { return fadeLength.load (std::memory_order_relaxed); }

    /** The share of the crossfade done (elapsed / length). */
    float getFadeFraction() const noexcept { return fadeFraction.load (std::memory_order_relaxed); }

    /** The samples of the crossfade done so far. */
    std::uint32_t getFadeElapsed() const noexcept { return fadeElapsed.load (std::memory_order_relaxed); }

    //==============================================================================
    /** The modifier's fixed value / 255 while its override is on, else the parameter's value. */
    float getValue() const noexcept override;

    /** The modifier's fixed value / 255 while its override is on, else the value at the sample index. */
    float getValueAt (int sampleIndex) const noexcept override;

    /** The modifier's fixed value / 255 while its override is on, else getValueAt() mapped over the range. */
    float getNormalisedAt (int sampleIndex) const noexcept override;

    /**
        True while the channel's modifier overrides; the fixed value (0..255) goes to overrideValue.
        Reads the two fields of the modifier table entry without the channel-table lock. Any thread.
    */
    bool getOverride (int& overrideValue) const noexcept;

    //==============================================================================
    /** Function tests on the label (case ignored) and the dimmable flag, used to classify fixture channels. */
    bool isPan() const;
    bool isTilt() const;
    bool isDimmer() const;
    bool isColour() const;
    bool isRed() const;
    bool isGreen() const;
    bool isBlue() const;
    bool isAmber() const;
    bool isWhite() const;

    //==============================================================================
    /** 1-based absolute channel number, 1 .. universes × 512. */
    const std::int32_t channel;

    /** The channel's value names come from a named range of its fixture file. */
    bool namedValues = false;

    const float sampleRate;

    /** The last value range of the channel in its fixture file is dimmable ("D"). */
    bool dimmable = false;

private:
    static std::uint64_t packEnds (float start, float target) noexcept;
    static std::pair<float, float> unpackEnds (std::uint64_t ends) noexcept;

    DmxUniverse* const universe;

    // Crossfade state. Start and target travel together in one word, so that the computation never
    // glides from one recording's start to another's target; setValue() writes them from any
    // thread. The rest is written by the state reader and the computation, both under the
    // universe's channel-state lock, and read anywhere.
    std::atomic<std::uint64_t> fadeEnds{0};
    std::atomic<bool> fadePending{false};
    std::atomic<bool> fadeSnap{false};
    std::atomic<float> fadeLength{0.0f};
    std::atomic<float> fadeFraction{0.0f};
    std::atomic<std::uint32_t> fadeElapsed{0};
    juce::String channelName;
    juce::String fixtureName;
    juce::String fixtureFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DmxChannelParam)
};

/**
    The byte that a channel shows: 0 for null, the modifier's fixed value while its override is on,
    else trunc(x × 255) of the value at sample 0 (1 − x when the channel's invert flag is set).
*/
int getDmxValue (const DmxChannelParam* param) noexcept;
