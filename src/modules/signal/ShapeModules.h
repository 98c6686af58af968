#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/pins/ChannelPins.h"

#include <atomic>

class ADspParam;
class DspModuleFactory;
class EnumParam;
class IntegerParam;

//==============================================================================
/**
    "Rectify": folds every sample at or below "Threshold" (t, -1 .. 0) back above it:
    y = x for x > t, else 2t - x. At t = 0 a full-wave rectifier. Mono or stereo by its variant.
*/
class Rectify : public ADspModule
{
public:
    /** Mono for variant 0, stereo otherwise. Message thread. */
    Rectify (int typeId, const juce::String& name, double sampleRate, int variant, ADspModule* parent);

    ~Rectify() override;

    void sampleRateChanged() override {}

    /** Reads "Threshold". */
    void paramClockTick (int numSamples) override;

    /** One sample folded at threshold t. */
    static float fold (float x, float t) noexcept { return x > t ? x : (t + t) - x; }

    float getThreshold() const noexcept { return threshold.load (std::memory_order_relaxed); }
    bool isStereo() const noexcept { return outS != nullptr; }

private:
    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;
    template <int numChannels>
    int process (const ChannelBlock<numChannels>& block, int numSamples, int latency, bool silent) noexcept;

    ADspParam* thresholdParam = nullptr;
    OutputPinM* outM = nullptr;
    OutputPinS* outS = nullptr;
    std::atomic<float> threshold{0.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Rectify)
};

//==============================================================================
/**
    "Comparator": a ±1 square wave from a signal. With "Divide by" 1 each sample is -1 below
    "Threshold" and +1 otherwise; with any other divisor d the output changes sign at every d-th
    crossing of the threshold (rising and falling both count), so a signal crossing twice per cycle
    gives a square wave at its frequency divided by d.
*/
class Comparator : public ADspModule
{
public:
    /** Message thread. */
    Comparator (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    ~Comparator() override;

    /** Back to the construction state: threshold 0, divisor 0, no crossings, level +1. */
    void sampleRateChanged() override;

    /** Reads "Threshold" and "Divide by". */
    void paramClockTick (int numSamples) override;

    float getOutputLevel() const noexcept { return level; }
    int getCrossings() const noexcept { return crossings; }

private:
    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;

    OutputPinM* out = nullptr;
    ADspParam* thresholdParam = nullptr;
    IntegerParam* divideParam = nullptr;
    std::atomic<float> threshold{0.0f};
    std::atomic<int> divisor{0};
    std::atomic<bool> resetRequested{false};
    int crossings = 0;
    float level = 1.0f;
    bool above = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Comparator)
};

//==============================================================================
/**
    The arithmetic of the dither: each sample plus a random offset of 0 to 2 steps of 2^-15,
    clamped to -1 .. 1 and rounded to the nearest 16-bit step (halves away from zero). The random
    numbers come from the project-wide generator (platform::nextRandom), one per sample and
    channel, left first.
*/
class Dither
{
public:
    enum Type
    {
        off = 0,
        normal = 1,
        shaped = 2
    };

    /** Off, configured for 16 bits. */
    explicit Dither (float sampleRate);

    virtual ~Dither() = default;

    /** Sets 16 bits: scale 32768, step 2^-15, noise shift 2. */
    void configure() noexcept;

    /** One stereo sample. */
    void process (float leftIn, float rightIn, float& leftOut, float& rightOut) noexcept;

    /** One sample with the random number r (0 .. 32767) given. */
    float quantise (float x, int r) const noexcept;

    int getType() const noexcept { return type; }
    void setType (int newType) noexcept { type = newType; }
    int getBits() const noexcept { return bits; }
    float getSampleRate() const noexcept { return sampleRate; }

private:
    int bits = 16;
    float scale = 32768.0f;
    float step = 1.0f / 32768.0f;
    int noiseShift = 2;
    int type = off;
    float sampleRate;
};

/**
    "Dither": the stereo signal reduced to 16-bit steps after a small random offset ("NORMAL" and
    "SHAPED", which sound the same), or passed unchanged ("OFF").
*/
class DitherModule : public ADspModule
{
public:
    /** Message thread. */
    DitherModule (int typeId, const juce::String& name, float sampleRate, ADspModule* parent);

    ~DitherModule() override;

    void sampleRateChanged() override {}

    /** Reads "Type". */
    void paramClockTick (int numSamples) override;

    int getDitherType() const noexcept { return type.load (std::memory_order_relaxed); }

private:
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

    Dither dither;
    EnumParam* typeParam = nullptr;
    OutputPinS* out = nullptr;
    std::atomic<int> type{Dither::off};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DitherModule)
};

/** Registers the rectifier (ids 145, 146), the comparator (155) and the dither (13). Message thread. */
void registerShapeModules (DspModuleFactory& factory);
