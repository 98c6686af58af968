#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/pins/ChannelPins.h"

#include <array>
#include <limits>

class ADspParam;
class DspModuleFactory;
class EnumParam;
class IntegerParam;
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
    Gain of one channel (Volume) or two (VolumeSt, the built-in algorithm's master volume): "Out"
    carries "In" multiplied by the level of "Vol" (dB, -30..30 by default, within a hard range of
    -100..100), one gain for every channel. A new level reaches the audio at the next slow parameter
    tick as one 20-sample ramp. Adds no latency.
*/
template <int numChannels> class AudioVolume : public ADspModule
{
public:
    using Pins = ChannelPins<numChannels>;

    /** Message thread. */
    AudioVolume (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    /** Leaves the parameter clock. */
    ~AudioVolume() override;

    /**
        Stereo: ends a running ramp, so that the target gain applies from the next block. Mono:
        keeps a running ramp.
    */
    void sampleRateChanged() override;

    /** Reads "Vol"; a changed level starts a ramp. Audio thread (message thread from refreshParams). */
    void paramClockTick (int numSamples) override;

    typename Pins::Input* getInput() const noexcept { return input; }
    typename Pins::Output* getOutput() const noexcept { return output; }
    VolParam* getVolParam() const noexcept { return volParam; }

    /** The linear gain the level was last turned into. */
    float getTargetGain() const noexcept { return gain.getTarget(); }

private:
    template <int width = numChannels>
    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept requires (width == 1);
    template <int width = numChannels>
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
        requires (width == 2);
    int process (const ChannelBlock<numChannels>& block, int numSamples, int latency, bool silent) noexcept;

    typename Pins::Input* input;
    typename Pins::Output* output;
    VolParam* volParam;
    float lastDb = SteppedGain::noTarget;
    SteppedGain gain;
    std::array<std::array<float, 64>, numChannels> buffers{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioVolume)
};

extern template class AudioVolume<1>;
extern template class AudioVolume<2>;

/** Mono gain: class "Volume". */
class Volume : public AudioVolume<1>
{
public:
    using AudioVolume::AudioVolume;
};

/** Stereo gain: class "VolumeSt". */
class VolumeSt : public AudioVolume<2>
{
public:
    using AudioVolume::AudioVolume;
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
    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;
    template <int numChannels>
    int process (const ChannelBlock<numChannels>& block, int numSamples, int latency, bool silent) noexcept;

    const bool stereo;
    InputPinM* inputM = nullptr;
    InputPinS* inputS = nullptr;
    OutputPinM* outputM = nullptr;
    OutputPinS* outputS = nullptr;
    IntegerParam* bitsParam;
    int bits = 8;
    float scale = 128.0f;
    float reciprocal = 1.0f / 128.0f;
    std::array<std::array<float, 64>, 2> buffers{};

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
    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;
    template <int numChannels>
    int process (const ChannelBlock<numChannels>& block, int numSamples, int latency, bool silent) noexcept;

    const bool stereo;
    InputPinM* inputM = nullptr;
    InputPinS* inputS = nullptr;
    OutputPinM* outputM = nullptr;
    OutputPinS* outputS = nullptr;
    EnumParam* invertParam = nullptr;
    int modeIndex = 0;
    std::array<std::array<float, 64>, 2> buffers{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InvertPhase)
};

//==============================================================================
/**
    Pan on a linear law, "Position" 0 (left) .. 1 (right), to a stereo "Out": left = left in x
    (1 - position), right = right in x position. Panner takes one channel, which is both its left
    and its right input (mono-to-stereo pan); PannerS takes two (stereo balance). A new position
    arrives as a 20-sample ramp.
*/
template <int numInputChannels> class AudioPanner : public ADspModule
{
public:
    using InputPins = ChannelPins<numInputChannels>;

    /** Message thread. */
    AudioPanner (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    /** Leaves the parameter clock. */
    ~AudioPanner() override;

    void sampleRateChanged() override {}

    /** Reads "Position"; a changed position starts a ramp. */
    void paramClockTick (int numSamples) override;

    typename InputPins::Input* getInput() const noexcept { return input; }
    OutputPinS* getOutput() const noexcept { return output; }
    ADspParam* getPositionParam() const noexcept { return positionParam; }

private:
    template <int width = numInputChannels>
    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept requires (width == 1);
    template <int width = numInputChannels>
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
        requires (width == 2);
    int process (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

    typename InputPins::Input* input;
    OutputPinS* output;
    ADspParam* positionParam;
    float lastPosition = SteppedGain::noTarget;
    SteppedGain leftGain;
    std::array<float, 64> bufferLeft{};
    std::array<float, 64> bufferRight{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPanner)
};

extern template class AudioPanner<1>;
extern template class AudioPanner<2>;

/** Mono-to-stereo pan: class "Panner". */
class Panner : public AudioPanner<1>
{
public:
    using AudioPanner::AudioPanner;
};

/** Stereo balance: class "PannerS". */
class PannerS : public AudioPanner<2>
{
public:
    using AudioPanner::AudioPanner;
};

//==============================================================================
/** Registers Volume, VolumeSt, BitCrusher, InvertPhase, Panner and PannerS. Message thread. */
void registerGainModules (DspModuleFactory& factory);
