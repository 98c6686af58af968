#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <map>

/**
    Changes the byte the output thread sends for one DMX channel: a fixed override value, a curve, an
    output range, a scale about the middle of that range and a shift.

    Records in profiles belong to the message thread; copies in the process-wide modifier table are
    written and read under the channel-table lock. The override flag and value are atomics because
    the channel parameters and the editor read them without that lock.
*/
class DmxChMod
{
public:
    /** All defaults: a neutral modifier. */
    DmxChMod();
    DmxChMod (const DmxChMod& other);
    DmxChMod& operator= (const DmxChMod& other);
    ~DmxChMod() = default;

    /** The output byte (0..255) for the input byte v (0..255). Neutral modifiers return v. */
    int apply (int v) const noexcept;

    /** Sets the override flag; false, and nothing changes, when it already holds that value. */
    bool setOverrideOn (bool on);
    /** Sets the override value, clamped to 0..255. */
    bool setOverrideVal (int value);
    /** Sets the curve skew; a skew that is not a positive finite number is refused (false). */
    bool setSkew (double skew);
    /** Sets the curve's symmetric-skew flag. */
    bool setSymmetric (bool symmetric);
    /** Sets the scale about the middle of the range; a non-finite scale is refused (false). */
    bool setScale (double newScale);
    /** Sets the lower end of the output range, clamped to 0..255. */
    bool setMinVal (int value);
    /** Sets the upper end of the output range, clamped to 0..255. */
    bool setMaxVal (int value);

    int getOverrideVal() const noexcept { return overrideVal.load(); }
    bool isOverrideOn() const noexcept { return overrideOn.load(); }
    double getSkew() const noexcept { return curve.skew; }
    bool isSymmetric() const noexcept { return curve.symmetricSkew; }

    /** Back to the defaults. */
    void reset();

    /** Recomputes `modified` from the fields; call after writing scale or shift directly. */
    void updateModified() noexcept;

    bool modified = false;
    std::atomic<bool> overrideOn{false};
    std::atomic<int> overrideVal{0};
    double scale = 1.0;
    double shift = 0.0;
    int minVal = 0;
    int maxVal = 255;
    juce::NormalisableRange<double> curve;
};

/** A named profile: a map from 0-based absolute channel (0..8191) to its modifier. */
class DmxChModPreset
{
public:
    DmxChModPreset() = default;
    virtual ~DmxChModPreset() = default;

    void setName (const juce::String& newName) { name = newName; }
    const juce::String& getName() const noexcept { return name; }

    /**
        Stores a copy of the modifier for the channel when it is modified or the channel has no
        entry yet; a neutral modifier erases an existing entry. Channels outside 0..8191 are refused
        (false), so such an entry can never index the modifier table.
    */
    bool setChMod (int channel, DmxChMod modifier);

    /** The channel's entry, or null. */
    DmxChMod* findChMod (int channel);
    const DmxChMod* findChMod (int channel) const;

    juce::String name;
    std::map<int, DmxChMod> modifiers;
};
