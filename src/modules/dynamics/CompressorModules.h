#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/pins/ChannelPins.h"
#include "modules/dynamics/Compressor.h"
#include "modules/processing/ModuleSupport.h"

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>

class ADspParam;
class DspModuleFactory;
class EnumParam;

/**
    What the compressor and expander modules share: one Compressor engine, an "In" and an "Out" of
    the module's width (mono for variant 0, stereo otherwise), an optional "Sidechain" input of the
    same width that keys the engine, and an optional mono "Gain" output that carries the gain applied
    to each sample.

    Parameters reach the engine in two ways. The gain table's settings (threshold, slope, knee) go
    straight to the engine, which marks its table dirty; prepareBlock() (message thread) rebuilds and
    publishes it. Everything else (times, hold, RMS window, makeup switch, rate, floor) is recorded
    by the tick, which may run on the message thread (refreshParams), and taken over by the next
    block on the audio thread, which then recomputes the engine's timing. Each engine follows the
    module's sample rate from its next tick on. No block path allocates or locks.
*/
class CompressorModuleBase : public ADspModule
{
public:
    ~CompressorModuleBase() override;

    /** Rebuilds the gain table when its settings changed. Message thread. */
    void prepareBlock() override;

    /** Clears the level window (and the key buffers) before the next block. */
    void sampleRateChanged() override;

    bool isStereo() const noexcept { return stereo; }
    Compressor& getEngine() noexcept { return *engine; }
    InputPinM* getInputM() const noexcept { return inputM; }
    InputPinS* getInputS() const noexcept { return inputS; }
    InputPinM* getSidechainM() const noexcept { return sidechainM; }
    InputPinS* getSidechainS() const noexcept { return sidechainS; }
    OutputPinM* getOutputM() const noexcept { return outputM; }
    OutputPinS* getOutputS() const noexcept { return outputS; }
    OutputPinM* getGainOutput() const noexcept { return gainOutput; }

    /** The floor under the running gain (side-chain forms); 0 until the first tick. Audio thread. */
    float getFloorGain() const noexcept { return floorGain; }

protected:
    enum class Key
    {
        input,
        sidechain
    };

    /** The settings a tick records for the block path. */
    struct Timing
    {
        float rate, attackMs, releaseMs, holdMs, rmsMs, autoGain, floorGain, oversample;
    };

    CompressorModuleBase (int typeId, const juce::String& name, double sampleRate, int variant, ADspModule* parent,
                          Key key);

    /** Adds "In", then "Sidechain" for a side-chain key, then "Out". */
    void addAudioPins (const juce::String& inKey, const juce::String& sidechainKey, const juce::String& outKey);

    /** Adds the mono "Gain" output. */
    void addGainOutput (const juce::String& helpKey);

    /** Builds the engine from the threshold in dB and the other starting values, and joins the slow clock list. */
    void createEngine (float thresholdDbValue, float slope, float attack, float release, float knee, bool autoGain,
                       bool expander);

    /** Sends the gain table's settings to the engine and records the rest. Audio or message thread. */
    void storeSettings (float thresholdDbValue, float slope, float knee, const Timing& timing);

    /** When set, "Oversample" ON runs the mono gain computer at four times the rate. */
    void createOversampler();

    static float dbToGain (float db) noexcept { return std::pow (10.0f, db * 0.05f); }

private:
    enum Value
    {
        valueRate,
        valueAttack,
        valueRelease,
        valueHold,
        valueRms,
        valueAutoGain,
        valueFloor,
        valueOversample,
        numValues
    };

    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;
    int sidechainBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int sidechainBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

    template <int numChannels>
    int process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept;
    void beginBlock() noexcept;

    const bool stereo;
    const Key key;
    InputPinM* inputM = nullptr;
    InputPinS* inputS = nullptr;
    InputPinM* sidechainM = nullptr;
    InputPinS* sidechainS = nullptr;
    OutputPinM* outputM = nullptr;
    OutputPinS* outputS = nullptr;
    OutputPinM* gainOutput = nullptr;
    std::unique_ptr<Compressor> engine;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    bool oversampling = false;
    float floorGain = 0.0f;
    std::array<float, module_support::maxBlock> keyLeft{};
    std::array<float, module_support::maxBlock> keyRight{};
    module_support::PendingValues<numValues> pending;
    std::atomic<bool> clearRequested{false};

    JUCE_DECLARE_NON_COPYABLE (CompressorModuleBase)
};

//==============================================================================
/**
    "Compressor" (ids 27 mono, 37 stereo): keyed on its own input (the louder channel in stereo),
    with a "Gain" output. The mono variant can run the gain computer at four times the rate
    ("Oversample" ON, two half-band polyphase IIR stages); its engine's times then count samples of
    that rate, and "Gain" carries, per output sample, the gain of the last of its four up-sampled
    samples. The stereo variant never oversamples and its times always follow the base rate.
*/
class CompressorModule : public CompressorModuleBase
{
public:
    CompressorModule (int typeId, const juce::String& name, double sampleRate, int variant, ADspModule* parent);

    /** Reads "Thresh", "Ratio", "Knee", "Attack", "Release", "AutoGain", "RMS Time", "Oversample". */
    void paramClockTick (int numSamples) override;

    ADspParam* threshParam;
    ADspParam* ratioParam;
    ADspParam* attackParam;
    ADspParam* releaseParam;
    ADspParam* kneeParam;
    EnumParam* autoGainParam;
    ADspParam* rmsTimeParam;
    EnumParam* oversampleParam;
};

/**
    "S/C Compressor" (ids 92, 93): keyed on "Sidechain". Its RMS window follows "Attack", and each
    falling step holds the gain for min (max ("Release", "Attack"), 20) ms before it may rise.
*/
class CompressorScModule : public CompressorModuleBase
{
public:
    CompressorScModule (int typeId, const juce::String& name, double sampleRate, int variant, ADspModule* parent);

    void paramClockTick (int numSamples) override;

    ADspParam* threshParam;
    ADspParam* ratioParam;
    ADspParam* attackParam;
    ADspParam* releaseParam;
    ADspParam* kneeParam;
    EnumParam* autoGainParam;
};

/** "Expander" (ids 51, 52): downward expansion keyed on its own input, with a 1 ms RMS window and a hold. */
class GateModule : public CompressorModuleBase
{
public:
    GateModule (int typeId, const juce::String& name, double sampleRate, int variant, ADspModule* parent);

    void paramClockTick (int numSamples) override;

    ADspParam* threshParam;
    ADspParam* ratioParam;
    ADspParam* attackParam;
    ADspParam* releaseParam;
    ADspParam* holdParam;
};

/** "S/C Expander" (ids 156, 157): as "Expander", keyed on "Sidechain", never attenuating beyond "Floor". */
class GateScModule : public CompressorModuleBase
{
public:
    GateScModule (int typeId, const juce::String& name, double sampleRate, int variant, ADspModule* parent);

    void paramClockTick (int numSamples) override;

    ADspParam* threshParam;
    ADspParam* ratioParam;
    ADspParam* attackParam;
    ADspParam* releaseParam;
    ADspParam* holdParam;
    ADspParam* floorParam;
};

/** Registers the four compressor and expander classes. Message thread. */
void registerCompressorModules (DspModuleFactory& factory);
