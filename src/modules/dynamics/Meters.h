#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/params/StringParam.h"
#include "engine/params/VolParam.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>

class DspModuleFactory;
class EnumParam;
class FreqParam;

/**
    A level meter's reading: the signal to be metered drives the parameter itself (its modulation
    input), accumulate() takes in each block on the audio thread, and a display reads back a
    normalised 0..1 level with getNormalisedAt(), each read advancing the hold and decay by one step.

    The peak is linear amplitude and is what getValue() returns; the dB range (-60..0 once the owner
    narrows it) is used only for the normalised read and the texts. A meter rises from the bottom
    ("Up") or hangs from the top ("Down", a gain-reduction meter), by its bound direction parameter.

    The peak, the last level, the hold state and the flags are atomics: the audio thread writes them
    in accumulate() and a display on the message thread reads and decays them. A display's decay
    step never overwrites a newer peak from the audio thread.

    A meter is a reading, not a setting: isMeter() keeps it out of presets and host parameters.
*/
class VuParam : public VolParam
{
public:
    /** Range -144..60 dB, default -144, not smoothed; rests at "Up". Message thread. */
    VuParam (ADspModule* owner, const juce::String& name);

    /** Binds the decay, hold (seconds) and direction parameters, which the caller keeps. */
    void bind (ADspParam* decay, ADspParam* hold, EnumParam* direction) noexcept;

    /** Takes in the first n samples of the block last pushed into the parameter. Audio thread. */
    void accumulate (int numSamples) noexcept;

    /** Sets the rest level of the current direction (peak 0.01 "Up", 0.99 "Down"). */
    void resetToRest() noexcept;

    /** True when a direction parameter is bound and set to "Down". */
    bool isDown() const noexcept;

    void setAccumulating (bool shouldAccumulate) noexcept { accumulating.store (shouldAccumulate); }
    bool isAccumulating() const noexcept { return accumulating.load(); }
    void setFallback (bool shouldFallBack) noexcept { fallback.store (shouldFallBack); }
    bool getFallback() const noexcept { return fallback.load(); }

    float getPeak() const noexcept { return peak.load (std::memory_order_relaxed); }
    float getLastLevel() const noexcept { return lastLevel.load (std::memory_order_relaxed); }
    bool isHeld() const noexcept { return held.load (std::memory_order_relaxed); }

    /** The display read (the sample index is ignored); 0 with no decay parameter bound. */
    float getNormalisedAt (int sampleIndex) const noexcept override;

    /** The peak. */
    float getValueAt (int sampleIndex) const noexcept override;

    /** The peak in dB by the level text rule. Not for the audio thread. */
    juce::String getCurrentText (bool raw) override;

    bool isMeter() const noexcept override { return true; }

    /** 20 × log10 (max (level, 1e-24)), in double, to float. */
    static float levelToDb (float level) noexcept;

private:
    void setPeak (float level) noexcept;

    mutable std::atomic<float> peak{0.01f};
    std::atomic<float> lastLevel{0.0f};
    mutable std::atomic<int> samplesSincePeak{0};
    mutable std::atomic<bool> held{false};
    std::atomic<bool> accumulating{true};
    std::atomic<bool> fallback{false};
    const float sampleRate;
    ADspParam* decayParam = nullptr;
    ADspParam* holdParam = nullptr;
    EnumParam* directionParam = nullptr;

    JUCE_DECLARE_NON_COPYABLE (VuParam)
};

/** A text parameter that also carries the linear level its text shows. */
class StringVuParam : public StringParam
{
public:
    StringVuParam (ADspModule* owner, const juce::String& name, const juce::String& initialText);

    float getLevel() const noexcept { return level.load (std::memory_order_relaxed); }
    void setLevel (float newLevel) noexcept { level.store (newLevel, std::memory_order_relaxed); }

private:
    std::atomic<float> level{0.0f};
};

//==============================================================================
/**
    "Meter" (id 97): one level, with "Direction", "Decay", "Hold" and "Inertia" ("Inertia" is kept
    and shown; the metering does not use it). Ticked every slice. A level whose source goes silent
    returns to rest and takes nothing in until the source sends again.
*/
class VuMeter : public ADspModule
{
public:
    VuMeter (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);
    ~VuMeter() override;

    void paramClockTick (int numSamples) override;
    void setInputActive (ADspConnectable* input, bool silent) override;
    void sampleRateChanged() override;

    VuParam* levelParam;
    EnumParam* directionParam;
    ADspParam* decayParam;
    ADspParam* holdParam;
    ADspParam* inertiaParam;

protected:
    /** Binds a level to this meter's decay, hold and direction and narrows it to -60..0 dB. */
    void bindLevel (VuParam& level);
};

/**
    "Meter Stereo" (id 9100): "L Level" and "R Level" with shared ballistics, a "Display" text of the
    left level in dB, and "Fallback" (a flag on both levels for a display to use). The text is set on
    the message thread (prepareBlock()), since a text cannot be built on the audio thread.
*/
class VuMeter_S : public VuMeter
{
public:
    VuMeter_S (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    void paramClockTick (int numSamples) override;
    void setInputActive (ADspConnectable* input, bool silent) override;
    void sampleRateChanged() override;

    /** Sets "Display" to the left level's dB text when it changed. Message thread. */
    void prepareBlock() override;

    VuParam* rightParam;
    StringVuParam* displayParam;
    EnumParam* fallbackParam;
};

//==============================================================================
/** A meter of the multiband display: a level with its own decay, hold and direction, which no module lists. */
class MultibandMeter : public ZObject
{
public:
    MultibandMeter (ADspModule& display, const juce::String& name, float decayDefault);
    ~MultibandMeter() override;

    virtual void setInputActive (ADspConnectable* input, bool silent);
    virtual void reset();

    /** The level, which the display owns once it has added it. */
    VuParam* level;
    std::unique_ptr<ADspParam> decay;
    std::unique_ptr<ADspParam> hold;
    std::unique_ptr<EnumParam> direction;
};

/**
    "Multiband Display" (id 9001): the panel of a three-band dynamics section. It sends its settings
    (two crossover frequencies, and per band a limit, a make-up volume and a mute) out on eleven
    control outputs every slice, and shows six meters: each band's level (rising) and gain
    (hanging from the top). Its "FFT" input keeps a mono mix of the incoming audio, and the first
    time its 4096-sample ring is full it keeps a Hann-windowed copy for a spectrum view.
*/
class MultibandDisplay : public ADspModule
{
public:
    static constexpr int ringSize = 4096;

    MultibandDisplay (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);
    ~MultibandDisplay() override;

    bool needsTick() const override { return true; }
    void paramClockTick (int numSamples) override;
    void setInputActive (ADspConnectable* input, bool silent) override;
    void sampleRateChanged() override;

    /** True once the windowed frame has been taken. */
    bool hasCapturedFrame() const noexcept { return captured.load (std::memory_order_acquire); }
    /** The windowed frame (8192 samples, the first 4096 filled) once captured. */
    const float* getFrame() const noexcept { return frame.data(); }

    std::array<std::unique_ptr<MultibandMeter>, 3> levelMeters;
    std::array<std::unique_ptr<MultibandMeter>, 3> gainMeters;
    FreqParam* f1Param;
    FreqParam* f2Param;
    std::array<ADspParam*, 3> limitParams;
    std::array<ADspParam*, 3> volumeParams;
    std::array<EnumParam*, 3> muteParams;
    EnumParam* fftDisplayParam;
    InputPinS* fftInput;
    std::array<OutputPinM*, 11> outputs;

private:
    int fftBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

    std::array<ADspParam*, 11> carried{};
    std::array<float, ringSize> ring{};
    std::array<float, ringSize> hann{};
    std::array<float, ringSize * 2> frame{};
    int count = 0;
    std::atomic<bool> captured{false};
};

//==============================================================================
/**
    "Pan/Vol Panel" (id 9000): four channels of a pan and a volume, each an exposed parameter and a
    control output of the same name, sent every slice. The outputs start at 0.5; each follows its
    parameter from the first time that parameter is set to a value other than the one it had when
    the panel was made.
*/
class PanVolGuiModule : public ADspModule
{
public:
    PanVolGuiModule (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);
    ~PanVolGuiModule() override;

    bool needsTick() const override { return true; }
    void tick (int numSamples) override;
    void paramClockTick (int) override {}
    void sampleRateChanged() override {}

    float getVolumeLevel (int channel) const noexcept { return volumeLevels[(size_t) channel]; }
    float getPanLevel (int channel) const noexcept { return panLevels[(size_t) channel]; }

    std::array<OutputPinM*, 4> panOutputs;
    std::array<OutputPinM*, 4> volumeOutputs;
    std::array<ADspParam*, 4> volumeParams;
    std::array<ADspParam*, 4> panParams;

private:
    std::array<float, 4> volumeLevels{0.5f, 0.5f, 0.5f, 0.5f};
    std::array<float, 4> panLevels{0.5f, 0.5f, 0.5f, 0.5f};
    std::array<float, 4> volumeSeen{};
    std::array<float, 4> panSeen{};
};

/** Registers the meters, the multiband display and the pan/volume panel. Message thread. */
void registerMeterModules (DspModuleFactory& factory);
