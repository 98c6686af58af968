#pragma once

#include "engine/clock/ParamClock.h"
#include "engine/pins/InputPinM.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

class EngineRoot;

/**
    A module parameter: a named float with a range, a default, a text form, an optional MIDI
    assignment, optional smoothing, and a mono modulation input (it is an InputPinM, so any mono
    output pin can drive it).

    Modules read it per sample with getValueAt() inside their callbacks; the user interface, presets,
    MIDI, scripts and the host set it with setValue() from whatever thread they run on. The value,
    the range and the ramp state are relaxed atomics: a reader on the audio thread sees the old or the
    new value within a slice. Every change is announced to the observers with a change code, on the
    thread that made it.

    The range may be given in either order; every clamp works for both. setMin() and setMax() move
    the range inside the hard range given at construction.

    Smoothing: while it is on, setValue() sets a target and, when the root engine is sample-accurate
    and the step is not tiny, the parameter clock ramps the value towards it once per slice
    (smoothTick()). Otherwise the value jumps at once.
*/
class ADspParam : public InputPinM, public ParamClockSmoothable
{
public:
    /** The number of samples in one slice, and of the modulation and ramp buffers. */
    static constexpr int sliceSize = 64;

    /**
        A parameter of the given module. When smoothed, it registers with the root engine's parameter
        clock. It is not added to the module: the module calls ADspModule::addParam. Message thread.
    */
    ADspParam (ADspModule* owner, const juce::String& name, float minimum, float maximum, float defaultValue,
               bool exposed, bool smoothed);

    /**
        Leaves the parameter clock and the root's MIDI lists, then tells the observers
        ChangeCode::paramDestroyed. Message thread.
    */
    ~ADspParam() override;

    //==============================================================================
    /**
        Drops any previous source, then takes the output as the modulation source: the modulation
        buffer is filled with the current value, the parameter is marked modulated and its module is
        moved to the per-slice list of the parameter clock. A null output only disconnects.
        Message thread.
    */
    void connect (OutputPinM* output) override;

    /**
        When connected, leaves the driving output and tells the owner
        (ADspModule::monoInputDisconnected); in every case the modulation buffer is reset and the
        parameter is no longer modulated. Message thread.
    */
    void disconnect() override;

    /**
        The modulation input, which the driving output calls with every block (latency and silent
        are ignored; returns 0). A smoothing parameter takes the block's last sample as its new value;
        any other copies a block that differs from its buffer, counts a change and notifies
        ChangeCode::valueChanged. Audio thread; allocates nothing itself.
    */
    int modulationInput (const float* samples, int numSamples, int latency, bool silent) noexcept;

    //==============================================================================
    /**
        Clamps the value into the range and stores it (or, while smoothing, its target), counts a
        change and notifies the code. An unchanged value changes and notifies nothing; code 1 stores
        without notifying unless the parameter is smoothing. Any thread.
    */
    virtual void setValue (float newValue, int code);

    /** The value's text as the kind formats it, at the first sample of the current slice. */
    virtual juce::String getCurrentText (bool raw);

    /** The current value's text as the kind formats it. */
    virtual juce::String getText (bool raw);

    /** Parses the text as the kind does and sets the value with ChangeCode::valueChanged. */
    virtual void setFromText (const juce::String& text);

    /** The value of a text: the number at its start, 0 when it does not start with one. */
    virtual float parse (const juce::String& text);

    /** The text of a value: two decimals. Not for the audio thread (it allocates). */
    virtual juce::String format (float value, bool raw);

    /** The smoothing target while smoothing, else the value. Any thread. */
    virtual float getValue() const noexcept;

    /**
        The value at sample index (0 .. 63) of the current slice: the ramp while one runs and the
        engine is sample-accurate, the modulation sample (plus the value when modulation is additive)
        while modulated, else the value; clamped into the range. Audio thread; allocates nothing.
    */
    virtual float getValueAt (int sampleIndex) const noexcept;

    /** getValueAt() mapped to 0..1 over the range. Audio thread. */
    virtual float getNormalisedAt (int sampleIndex) const noexcept;

    /** getValue() mapped to 0..1 over the range. Any thread. */
    float getNormalisedValue() const noexcept;

    /**
        True for a parameter that shows a measurement (a level meter): captured presets and the
        host's parameter list leave it out. False by default.
    */
    virtual bool isMeter() const noexcept { return false; }

    /**
        True for a parameter that drives one output channel of a lighting universe. The compound
        edits the selected ones as a group (a change of one marked for group editing goes to every
        selected parameter), and a text view always lists them, after the parameters it names.
        False by default.
    */
    virtual bool isOutputChannel() const noexcept { return false; }

    //==============================================================================
    /** Sets the value so that the change is counted and notified even when it equals the old one. */
    void forceValue (float newValue);

    /** Moves the range's minimum (pulled into the hard range) and re-applies the value. */
    void setMin (float newMinimum);

    /** Moves the range's maximum (pulled into the hard range; minimum + 1 when equal) and re-applies the value. */
    void setMax (float newMaximum);

    /** setMin(), then setMax(). */
    void setRange (float newMinimum, float newMaximum);

    float getMin() const noexcept { return minValue.load (std::memory_order_relaxed); }
    float getMax() const noexcept { return maxValue.load (std::memory_order_relaxed); }
    float getHardMin() const noexcept { return hardMin; }
    float getHardMax() const noexcept { return hardMax; }
    float getDefaultValue() const noexcept { return defaultValue; }

    /** Marks the parameter modulated (its owner fills the modulation buffer) and notifies ChangeCode::valueChanged. */
    void markModulated();

    bool isModulated() const noexcept { return modulated.load (std::memory_order_relaxed); }

    /** The modulation buffer of the current slice, which an owner that marked the parameter fills. Audio thread. */
    float* getModulationBuffer() noexcept { return modBuffer.data(); }

    /** The smoothed values of the current slice. */
    const float* getRampBuffer() const noexcept { return rampBuffer.data(); }

    //==============================================================================
    /**
        Switches smoothing on or off. Switching it on registers the parameter with the root's
        parameter clock (so a ramp always finishes) and starts it settled at its value; switching it
        off keeps the last value set. Message thread, before audio runs.
    */
    void setSmoothing (bool shouldSmooth);

    bool isSmoothing() const noexcept { return smoothing.load (std::memory_order_relaxed); }

    /** Whether the parameter was made smoothed (registered with the clock from the start). */
    bool isSmoothed() const noexcept { return smoothed; }

    /** The fraction of the remaining distance covered per slice (the readers keep it within 0.001 .. 1). */
    void setSmoothFactor (float factor) noexcept { smoothFactor.store (factor, std::memory_order_relaxed); }

    float getSmoothFactor() const noexcept { return smoothFactor.load (std::memory_order_relaxed); }

    /** True while no ramp runs. */
    bool isSettled() const noexcept { return settled.load (std::memory_order_relaxed); }

    /** The step below which smoothing jumps: |max - min| × 1e-5. */
    float getThreshold() const noexcept { return threshold.load (std::memory_order_relaxed); }

    /** Advances the ramp by one slice; the parameter clock calls it. Audio thread. */
    void smoothTick (int numSamples) noexcept override;

    //==============================================================================
    /**
        Assigns a MIDI controller (0..127) or note (128 + note number) and channel (1..16, or any
        value with the top bit set for every channel), and enters the parameter once in the root's
        controller list. Message thread.
    */
    void assignMidiCc (std::uint8_t channel, std::uint8_t cc);

    /** Takes the parameter out of the root's controller list; channel and controller become 255. */
    void clearMidiCc();

    /** Assigns an NRPN and channel and enters the parameter once in the root's NRPN list. Message thread. */
    void assignMidiNrpn (std::uint8_t channel, std::int16_t nrpnNumber);

    /** Takes the parameter out of the root's NRPN list; NRPN -1, channel 255. */
    void clearMidiNrpn();

    std::uint8_t getMidiChannel() const noexcept { return midiChannel.load (std::memory_order_relaxed); }
    std::uint8_t getMidiCc() const noexcept { return midiCc.load (std::memory_order_relaxed); }
    std::int16_t getNrpn() const noexcept { return nrpn.load (std::memory_order_relaxed); }

    //==============================================================================
    /** The index of the host parameter that publishes this one, -1 when none. */
    int getHostIndex() const noexcept { return hostIndex.load (std::memory_order_relaxed); }
    void setHostIndex (int index) noexcept { hostIndex.store (index, std::memory_order_relaxed); }

    /** Whether presets and controls take this parameter (changes are announced with code 13 by the setter's caller). */
    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    void setActive (bool isNowActive) noexcept { active.store (isNowActive, std::memory_order_relaxed); }

    /** Channel selection (changes are announced with code 20 by the setter's caller). */
    bool isSelected() const noexcept { return selected.load (std::memory_order_relaxed); }
    void setSelected (bool isNowSelected) noexcept { selected.store (isNowSelected, std::memory_order_relaxed); }

    /** The normalised value saved while a learned note holds the parameter, -1 when none. */
    float getNoteLevel() const noexcept { return noteLevel.load (std::memory_order_relaxed); }
    void setNoteLevel (float level) noexcept { noteLevel.store (level, std::memory_order_relaxed); }

    /** Whether a modulation source adds to the value (copied from the root when made). */
    bool isAdditive() const noexcept { return additive; }

    /** Whether the Chaos module may change this parameter. */
    bool isChaosEnabled() const noexcept { return chaos.load (std::memory_order_relaxed); }
    void setChaosEnabled (bool enabled) noexcept { chaos.store (enabled, std::memory_order_relaxed); }

    /** How MIDI values map: 0 linear, 1 cubic, 2 cube root. */
    int getCurve() const noexcept { return curve.load (std::memory_order_relaxed); }
    void setCurve (int newCurve) noexcept { curve.store (newCurve, std::memory_order_relaxed); }

    /** Set while an editor control sets the value as part of a group: getValueAt() then ignores modulation. */
    bool getGroupEditMark() const noexcept { return groupEditMark.load (std::memory_order_relaxed); }
    void setGroupEditMark (bool isMarked) noexcept { groupEditMark.store (isMarked, std::memory_order_relaxed); }

    /** A number that lets other code find this parameter among its module's (-1: none). */
    int getTag() const noexcept { return tag; }
    void setTag (int newTag) noexcept { tag = newTag; }

    /** A short unit label (a single blank by default). */
    const juce::String& getLabel() const noexcept { return label; }
    void setLabel (const juce::String& newLabel) { label = newLabel; }

    /** A secondary text beside the value. */
    const juce::String& getInfoText() const noexcept { return infoText; }
    void setInfoText (const juce::String& newInfoText) { infoText = newInfoText; }

protected:
    /** Clamps into the range, whichever bound is larger: above the larger gives it, else at least the smaller. */
    float clampToRange (float x) const noexcept;

    /** The stored value (not the target). */
    float getStoredValue() const noexcept { return value.load (std::memory_order_relaxed); }

    /** Replaces the stored value without counting or notifying (IntegerParam's whole-number rule). */
    void setStoredValue (float newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }

private:
    bool isSampleAccurate() const noexcept;
    void updateThreshold() noexcept;
    void registerWithClock();

    EngineRoot* const engineRoot;

    // Flags and settings that the message thread, MIDI, scripts and the host change while the audio
    // thread reads them: relaxed atomics.
    std::atomic<int> hostIndex{-1};
    std::atomic<bool> active{true};
    std::atomic<std::uint8_t> midiChannel{255};
    std::atomic<std::uint8_t> midiCc{255};
    std::atomic<std::int16_t> nrpn{-1};
    juce::String infoText;
    std::atomic<bool> selected{false};
    std::array<float, sliceSize> modBuffer;
    std::array<float, sliceSize> rampBuffer;
    std::atomic<float> value;
    std::atomic<float> minValue, maxValue;
    const float hardMin, hardMax;
    std::atomic<float> noteLevel{-1.0f};
    const bool additive;
    const float defaultValue;
    std::atomic<bool> modulated{false};
    std::atomic<bool> chaos{true};
    const bool smoothed;
    std::atomic<bool> smoothing{false};
    std::atomic<float> target{0.0f};
    std::atomic<float> smoothFactor{1.0f};
    std::atomic<float> threshold{0.0f};
    std::atomic<bool> settled{true};
    std::atomic<bool> rampFilled{false};
    std::atomic<int> curve{0};
    std::atomic<bool> groupEditMark{false};
    juce::String label{" "};
    int tag = -1;
    bool registeredWithClock = false;
    std::atomic<bool> forcing{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADspParam)
};
