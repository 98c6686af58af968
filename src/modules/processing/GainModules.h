#pragma once

#include "engine/ADspModule.h"

#include <array>
#include <limits>

class ADspParam;
class DspModuleFactory;
class EnumParam;
class InputPinM;
class InputPinS;
class IntegerParam;
class OutputPinM;
class OutputPinS;
class VolParam;

//==============================================================================
/**
    A gain that moves to each new target in 20 equal steps, one per sample frame.

    The first target is taken at once; every later one starts a ramp from the previous target (a
    ramp still running is cut short there). Used by the gain and pan modules, which read their
    parameter at the slow parameter tick and so hand it a new target at most every 1000 samples.
*/
class SteppedGain
{
public:
    /** The number of samples over which a new target is reached. */
    static constexpr int rampLength = 20;

    /** The mark of a target that has not been set yet: the largest float. */
    static constexpr float noTarget = std::numeric_limits<float>::max();

    /** Sets a new target; starts a ramp from the previous one, unless there was none. Audio thread. */
    void setTarget (float newTarget) noexcept
    {
        current = target;

        if (target != noTarget)
        {
            step = (newTarget - target) * 0.05f;
            samplesLeft = rampLength;
        }

        target = newTarget;
    }

    /** True while a ramp runs. */
    bool isRamping() const noexcept { return samplesLeft >= 1; }

    /** The gain of the next sample frame of a ramp: one step further while steps are left. */
    float next() noexcept
    {
        if (samplesLeft > 0)
        {
            --samplesLeft;
            current += step;
        }

        return current;
    }

    /** Ends a running ramp at once; the target applies from the next block. */
    void stop() noexcept { samplesLeft = 0; }

    float getTarget() const noexcept { return target; }
    int getSamplesLeft() const noexcept { return samplesLeft; }

private:
    float target = noTarget;
    float current = 0.0f;
    float step = 0.0f;
    int samplesLeft = 0;
};

//==============================================================================
/**
    Mono gain: "Out" carries "In" multiplied by the level of "Vol" (dB, -30..30 by default, within
    a hard range of -100..100). A new level reaches the audio at the next slow parameter tick as one
    20-sample ramp. Adds no latency.
*/
class Volume : public ADspModule
{
public:
    /** Message thread. */
    Volume (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    /** Leaves the parameter clock. */
    ~Volume() override;

    /** Keeps a running ramp: nothing here depends on the rate. */
    void sampleRateChanged() override {}

    /** Reads "Vol"; a changed level starts a ramp. Audio thread (message thread from refreshParams). */
    void paramClockTick (int numSamples) override;

    InputPinM* getInput() const noexcept { return input; }
    OutputPinM* getOutput() const noexcept { return output; }
    VolParam* getVolParam() const noexcept { return volParam; }

    /** The linear gain the level was last turned into. */
    float getTargetGain() const noexcept { return gain.getTarget(); }

private:
    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;

    InputPinM* input;
    OutputPinM* output;
    VolParam* volParam;
    float lastDb = SteppedGain::noTarget;
    SteppedGain gain;
    std::array<float, 64> buffer{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Volume)
};

//==============================================================================
/**
    Stereo gain: as Volume, with one gain for both channels. The built-in algorithm's master volume.
    A sample-rate change ends a running ramp at once.
*/
class VolumeSt : public ADspModule
{
public:
    /** Message thread. */
    VolumeSt (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    /** Leaves the parameter clock. */
    ~VolumeSt() override;

    /** Ends a running ramp: the target gain applies from the next block. */
    void sampleRateChanged() override;

    /** Reads "Vol"; a changed level starts a ramp. */
    void paramClockTick (int numSamples) override;

    InputPinS* getInput() const noexcept { return input; }
    OutputPinS* getOutput() const noexcept { return output; }
    VolParam* getVolParam() const noexcept { return volParam; }

    /** The linear gain the level was last turned into. */
    float getTargetGain() const noexcept { return gain.getTarget(); }

private:
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

    InputPinS* input;
    OutputPinS* output;
    VolParam* volParam;
    float lastDb = SteppedGain::noTarget;
    SteppedGain gain;
    std::array<float, 64> bufferLeft{};
    std::array<float, 64> bufferRight{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeSt)
};

//==============================================================================
/**
    Bit-depth reduction: each sample becomes the nearest multiple of 1 / 2^(bits-1) (halves away
    from zero), with "Bits" 1..16. Samples beyond full scale are clamped to +-1 first and a NaN
    sample gives 0. Mono or stereo by the variant (0 mono, 1 stereo).
*/
class BitCrusher : public ADspModule
{
public:
    /** Message thread. */
    BitCrusher (int typeId, const juce::String& name, int variant, double sampleRate, ADspModule* parent);

    /** Leaves the parameter clock. */
    ~BitCrusher() override;

    void sampleRateChanged() override {}

    /** Reads "Bits" and recomputes the quantiser step. */
    void paramClockTick (int numSamples) override;

    /** One sample through the quantiser of the current bit count. */
    float crush (float x) const noexcept;

    bool isStereo() const noexcept { return stereo; }
    InputPinM* getInputM() const noexcept { return inputM; }
    InputPinS* getInputS() const noexcept { return inputS; }
    OutputPinM* getOutputM() const noexcept { return outputM; }
    OutputPinS* getOutputS() const noexcept { return outputS; }
    IntegerParam* getBitsParam() const noexcept { return bitsParam; }
    int getBits() const noexcept { return bits; }

private:
    void readBits() noexcept;
    int processMono (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processStereo (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

    const bool stereo;
    InputPinM* inputM = nullptr;
    InputPinS* inputS = nullptr;
    OutputPinM* outputM = nullptr;
    OutputPinS* outputS = nullptr;
    IntegerParam* bitsParam;
    int bits = 8;
    float scale = 128.0f;
    float reciprocal = 1.0f / 128.0f;
    std::array<float, 64> bufferLeft{};
    std::array<float, 64> bufferRight{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitCrusher)
};

//==============================================================================
/**
    Polarity: the mono variant flips the sign of every sample; the stereo one flips the channel
    that "Invert" names ("Left", "Right" or "Both") and copies the other unchanged.
*/
class InvertPhase : public ADspModule
{
public:
    /** Mono for variant 0, stereo otherwise. Message thread. */
    InvertPhase (int typeId, const juce::String& name, double sampleRate, int variant, ADspModule* parent);

    /** Leaves the parameter clock (only the stereo variant joined it). */
    ~InvertPhase() override;

    void sampleRateChanged() override {}

    /** Stereo: reads the selected entry of "Invert". */
    void paramClockTick (int numSamples) override;

    bool isStereo() const noexcept { return stereo; }
    InputPinM* getInputM() const noexcept { return inputM; }
    InputPinS* getInputS() const noexcept { return inputS; }
    OutputPinM* getOutputM() const noexcept { return outputM; }
    OutputPinS* getOutputS() const noexcept { return outputS; }

    /** The "Invert" parameter of the stereo variant; null for the mono one. */
    EnumParam* getInvertParam() const noexcept { return invertParam; }

    /** 0 flips the left channel, 1 the right, anything else both. */
    int getModeIndex() const noexcept { return modeIndex; }

private:
    int processMono (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processStereo (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

    const bool stereo;
    InputPinM* inputM = nullptr;
    InputPinS* inputS = nullptr;
    OutputPinM* outputM = nullptr;
    OutputPinS* outputS = nullptr;
    EnumParam* invertParam = nullptr;
    int modeIndex = 0;
    std::array<float, 64> bufferLeft{};
    std::array<float, 64> bufferRight{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InvertPhase)
};

//==============================================================================
/**
    Mono-to-stereo pan on a linear law: left = in x (1 - position), right = in x position, with
    "Position" 0 (left) .. 1 (right). A new position arrives as a 20-sample ramp.
*/
class Panner : public ADspModule
{
public:
    /** Message thread. */
    Panner (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    /** Leaves the parameter clock. */
    ~Panner() override;

    void sampleRateChanged() override {}

    /** Reads "Position"; a changed position starts a ramp. */
    void paramClockTick (int numSamples) override;

    InputPinM* getInput() const noexcept { return input; }
    OutputPinS* getOutput() const noexcept { return output; }
    ADspParam* getPositionParam() const noexcept { return positionParam; }

private:
    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;

    InputPinM* input;
    OutputPinS* output;
    ADspParam* positionParam;
    float lastPosition = SteppedGain::noTarget;
    SteppedGain leftGain;
    std::array<float, 64> bufferLeft{};
    std::array<float, 64> bufferRight{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panner)
};

//==============================================================================
/** Stereo balance on the same linear law as Panner: left = left in x (1 - position), right = right in x position. */
class PannerS : public ADspModule
{
public:
    /** Message thread. */
    PannerS (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    /** Leaves the parameter clock. */
    ~PannerS() override;

    void sampleRateChanged() override {}

    /** Reads "Position"; a changed position starts a ramp. */
    void paramClockTick (int numSamples) override;

    InputPinS* getInput() const noexcept { return input; }
    OutputPinS* getOutput() const noexcept { return output; }
    ADspParam* getPositionParam() const noexcept { return positionParam; }

private:
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

    InputPinS* input;
    OutputPinS* output;
    ADspParam* positionParam;
    float lastPosition = SteppedGain::noTarget;
    SteppedGain leftGain;
    std::array<float, 64> bufferLeft{};
    std::array<float, 64> bufferRight{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PannerS)
};

//==============================================================================
/** Registers Volume, VolumeSt, BitCrusher, InvertPhase, Panner and PannerS. Message thread. */
void registerGainModules (DspModuleFactory& factory);
