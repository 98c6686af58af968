#pragma once

#include "engine/graph/ADspModule.h"

#include <atomic>
#include <cstdint>

class ADspParam;
class InputPinM;
class OutputPinM;
class PercentParam;
class TimeParam;

//==============================================================================
/**
    Uniform white noise between "Min" and "Max" on "Out", every tick. Every noise generator of the
    process draws in turn from one linear congruential sequence (seed 2222 at load, never reset):
    seed = seed × 196314165 + 907633515 (mod 2^32), sample = Min + (Max − Min) × seed / 2^32 in
    single precision, which can round up to Max itself. Min above Max inverts the range.
*/
class NoiseGenerator : public ADspModule
{
public:
    NoiseGenerator (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);
    ~NoiseGenerator() override;

    bool needsTick() const override { return true; }
    void tick (int numSamples) override;
    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    /** The process-wide seed: the state after the last sample drawn. */
    static std::atomic<std::uint32_t>& seed() noexcept;

    OutputPinM* getOutput() const noexcept { return output; }
    ADspParam* getMinParam() const noexcept { return minParam; }
    ADspParam* getMaxParam() const noexcept { return maxParam; }

private:
    ADspParam* minParam;
    ADspParam* maxParam;
    OutputPinM* output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoiseGenerator)
};

//==============================================================================
/**
    Takes one sample of "In" every hold period ("Hold Time", at least one sample) and repeats it
    on "Out". The sampling instants lie "Phase" of a period past the multiples of the hold length on
    the global sample clock: each parameter tick and each rate change re-locks the counter to the
    clock, in 64-bit integers, so the grid stays locked however long the clock has run. The
    sampling works through the input callback, on the audio thread; nothing allocates.
*/
class SampleAndHold : public ADspModule
{
public:
    SampleAndHold (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);
    ~SampleAndHold() override;

    /** Restarts the counter and re-locks it to the clock; the hold length waits for the next tick. */
    void sampleRateChanged() override;

    /** Takes the phase (with the old length) and the hold length over, then re-locks to the clock. */
    void paramClockTick (int numSamples) override;

    /** Sets the counter to the clock's position within the current hold period. */
    void resynchronise() noexcept;

    std::int64_t getHoldLength() const noexcept { return holdLength; }
    std::int64_t getOffset() const noexcept { return offset; }
    std::int64_t getCounter() const noexcept { return counter; }
    float getHeldValue() const noexcept { return heldValue; }

    InputPinM* getInput() const noexcept { return input; }
    OutputPinM* getOutput() const noexcept { return output; }
    TimeParam* getHoldTimeParam() const noexcept { return holdTimeParam; }
    PercentParam* getPhaseParam() const noexcept { return phaseParam; }

private:
    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;

    TimeParam* holdTimeParam;
    PercentParam* phaseParam;
    InputPinM* input;
    OutputPinM* output;
    std::int64_t counter = 0;
    std::int64_t offset = 0;
    std::int64_t holdLength = 1000;
    float heldValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleAndHold)
};

class DspModuleFactory;

/** Registers the noise generator and the sample-and-hold. */
void registerNoiseSampleHoldModules (DspModuleFactory& factory);
