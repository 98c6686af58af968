#pragma once

#include "engine/core/Observer.h"
#include "engine/graph/ADspModule.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

class ADspParam;
class DmxUniverse;
class EnumParam;
class PercentParam;

/**
    The global fade module (type 11002, "Global Fade"): the show-wide lighting controls.

    - "Grand Master" goes to the DMX output's grand master at once, from any thread.
    - "Fade Up" and "Fade Down" set the fade-in time and the crossfade time of the next preset load;
      the current preset's stored "Fade In" and "Crossfade" follow them and its bank file is rewritten.
    - The per-channel settings (oscillator, sound-to-light, invert, enabled) are passed on to every
      selected channel of every DMX universe of the algorithm.

    The setters show the selected channels' common settings on the parameters (or release a
    parameter when the selection has none) and pass nothing back to the channels.

    Threads: a parameter change made on the message thread (as JUCE's message manager tells it)
    takes effect at once. A change made on any other thread (the audio thread for
    MIDI) sets the process-wide times at once and only records the rest, lock-free; prepareBlock()
    carries it out on the message thread, so that files, presets and the universes' channel state
    are never touched from the audio thread.
*/
class GlobalDmx : public ADspModule, public Observer
{
public:
    /** The module type id. */
    static constexpr int typeId = 11002;

    /** The parameters' positions in the parameter list (algorithm texts address them by position). */
    enum ParamIndex
    {
        grandMasterIndex = 0,
        fadeUpIndex,
        fadeDownIndex,
        modTypeIndex,
        modAmountIndex,
        modPhaseIndex,
        modSpeedIndex,
        modShapeIndex,
        stlFreqIndex,
        stlGainIndex,
        stlAttackIndex,
        stlReleaseIndex,
        stlDirIndex,
        invertIndex,
        autoplayBankIndex,
        modTimeIndex,
        enabledIndex,
        numParams
    };

    /** Builds the 17 parameters, watches each and joins the parameter clock. Message thread. */
    GlobalDmx (int typeIdToUse, const juce::String& name, double sampleRate, ADspModule* parent);

    /** Stops watching the parameters and leaves the parameter clock. Message thread. */
    ~GlobalDmx() override;

    //==============================================================================
    /** The fade-in time of preset loads, seconds (set from "Fade Up"). Any thread. */
    static std::atomic<float>& fadeInTime() noexcept;

    //==============================================================================
    /**
        Control-surface setters: each takes the selection's common setting, or -1 when the selection
        has none. -1 clears the parameter's active flag (code 13 when it changes); any other value sets
        the flag (code 13 when it changes) and then the parameter with ChangeCode::valueChanged.
        Nothing reaches the channels. Message thread.
    */
    void setModType (int index);
    void setModAmount (float value);
    void setModPhase (float value);
    void setModSpeed (int index);
    void setModShape (float value);
    void setStlFreq (int index);
    void setStlGain (float value);
    void setStlAttack (float value);
    void setStlRelease (float value);
    void setStlDir (int index);
    void setInvert (int index);
    void setEnabled (int index);

    //==============================================================================
    /** Reacts to a change of one of the module's parameters (the code is not looked at). Any thread. */
    void update (Observable* source, int code) override;

    /** Carries out the changes that other threads only recorded. Message thread. */
    void prepareBlock() override;

    void sampleRateChanged() override {}
    void paramClockTick (int numSamples) override { juce::ignoreUnused (numSamples); }
    void refreshParams() override {}

    /** The parameter at a position of the list. */
    ADspParam* getParam (ParamIndex index) const noexcept { return params[(size_t) index]; }

    EnumParam* getModTypeParam() const noexcept { return modType; }
    EnumParam* getModSpeedParam() const noexcept { return modSpeed; }
    EnumParam* getStlFreqParam() const noexcept { return stlFreq; }
    EnumParam* getStlDirParam() const noexcept { return stlDir; }
    EnumParam* getInvertParam() const noexcept { return invert; }
    EnumParam* getAutoplayBankParam() const noexcept { return autoplayBank; }
    EnumParam* getEnabledParam() const noexcept { return enabled; }

private:
    int indexOf (const Observable* source) const noexcept;

    void applyChange (int index);
    void storeInCurrentPreset (const juce::String& presetParamName, float value);
    void applyToSelectedChannels (int index);
    void applyToChannel (DmxUniverse& universe, int channel, int index);

    void setChoice (EnumParam* param, int index);
    void setContinuous (ADspParam* param, float value);
    bool engage (ADspParam* param, bool common);

    std::array<ADspParam*, numParams> params{};
    EnumParam* modType = nullptr;
    EnumParam* modSpeed = nullptr;
    EnumParam* stlFreq = nullptr;
    EnumParam* stlDir = nullptr;
    EnumParam* invert = nullptr;
    EnumParam* autoplayBank = nullptr;
    EnumParam* enabled = nullptr;

    /** Set while a setter changes a parameter, so that the change is not passed on to the channels. */
    bool busy = false;

    /** One bit per parameter changed on another thread and not carried out yet. */
    std::atomic<std::uint32_t> pendingChanges{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalDmx)
};
