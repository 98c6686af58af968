#pragma once

#include "engine/graph/ADspModule.h"

#include <cstdint>
#include <memory>

class ADspParam;
class EnumParam;
class FreqParam;
class InputPinM;
class IntegerParam;
class LfoTable;
class OutputPinM;
class PercentParam;
class TimeParam;
class WaveTableOsc;

//==============================================================================
/**
    What the two table-stepping oscillators share: an LfoTable of one cycle, stepped one entry
    every getPointLength() samples (the remainder carried over), mapped onto "Min".."Max". The table
    spans 1 − Width .. 1, so Width 1 swings over the whole range.

    The shape entry "Noise" holds one random level within the table's span for a whole cycle and
    draws the next at the start of each cycle (a stepped random wave at the oscillator's rate).

    tick() writes one block to "Out" per slice; parameters reach the table at paramClockTick().
    Both run on the audio thread (paramClockTick also from refreshParams); rebuilds fill the table
    in place, so nothing allocates.
*/
class SteppedModulator : public ADspModule
{
public:
    ~SteppedModulator() override;

    bool needsTick() const override { return true; }

    /** Writes numSamples (at most 64) output samples to "Out". */
    void tick (int numSamples) override;

    /** The value of the next sample, stepping the table. */
    double nextSample (double minimum, double maximum) noexcept;

    const LfoTable& getTable() const noexcept { return *table; }
    int getIndex() const noexcept { return index; }
    double getAccumulator() const noexcept { return accumulator; }
    OutputPinM* getOutput() const noexcept { return output; }
    ADspParam* getMinParam() const noexcept { return minParam; }
    ADspParam* getMaxParam() const noexcept { return maxParam; }
    PercentParam* getWidthParam() const noexcept { return widthParam; }
    EnumParam* getTypeParam() const noexcept { return typeParam; }

protected:
    SteppedModulator (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    /** Width and Type into the table, rebuilding when either changed. */
    void applyWidthAndShape() noexcept;

    /** Jumps to a phase (0..1): the accumulator restarts and the index goes to that share of the table. */
    void jumpToPhase (double phase) noexcept;

    std::unique_ptr<LfoTable> table;
    OutputPinM* output = nullptr;
    ADspParam* minParam = nullptr;
    ADspParam* maxParam = nullptr;
    PercentParam* widthParam = nullptr;
    EnumParam* typeParam = nullptr;
    double accumulator = 0.0;
    int index = 0;
    bool noiseShape = false;
    double noiseLevel = 1.0;
    std::uint32_t noiseState = 0x13579bdfu;

private:
    void drawNoiseLevel() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SteppedModulator)
};

//==============================================================================
/**
    An oscillator whose speed is "Speed" in Hz: one cycle lasts sample rate / Speed samples (the
    module's own rate), spread over at most 8000 table entries. "Phase" jumps to that share of the
    cycle.
*/
class DspModulator : public SteppedModulator
{
public:
    DspModulator (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    /** The cycle keeps its length in seconds at the new rate; the position restarts at the phase. */
    void sampleRateChanged() override;

    void paramClockTick (int numSamples) override;

    FreqParam* getSpeedParam() const noexcept { return speedParam; }
    PercentParam* getPhaseParam() const noexcept { return phaseParam; }

private:
    FreqParam* speedParam;
    PercentParam* phaseParam;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspModulator)
};

//==============================================================================
/**
    An oscillator whose cycle is a musical length: Period × one beat / divisor ("Unit" "1/16" .. "1/2"
    gives 16, 8, 6, 4, 3, 2) at "Tempo", in samples of the module's rate. A cycle shorter than the
    table shrinks the table to one entry per sample; a longer one stretches the table it has. The
    cycle is recomputed only when Tempo, Unit or Period changed.
*/
class TempoModulator : public SteppedModulator
{
public:
    TempoModulator (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    void sampleRateChanged() override {}
    void paramClockTick (int numSamples) override;

    /** The cycle length in samples the last computation gave. */
    float getCycleLength() const noexcept { return cycleLength; }

    ADspParam* getTempoParam() const noexcept { return tempoParam; }
    EnumParam* getUnitParam() const noexcept { return unitParam; }
    IntegerParam* getPeriodParam() const noexcept { return periodParam; }

private:
    ADspParam* tempoParam;
    EnumParam* unitParam;
    IntegerParam* periodParam;
    float lastTempo = 1.0f;
    float lastUnit = 1.0f;
    float lastPeriod = 1.0f;
    float cycleLength = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoModulator)
};

//==============================================================================
/**
    An oscillator over a WaveTableOsc with a fractional phase: "Period" in ms, "Pulsewidth" (split
    point or curvature of the shape), optional lock to the global clock ("Sync", while the
    process-wide clock sync is on), a trigger input "Trig" (a rising crossing of 0.5 restarts the
    cycle at "Phase"), linear interpolation, and a band-limited saw. Its rate follows the
    process-wide master speed factor.
*/
class DspModulator2 : public ADspModule
{
public:
    DspModulator2 (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);
    ~DspModulator2() override;

    bool needsTick() const override { return true; }
    void tick (int numSamples) override;
    void sampleRateChanged() override;
    void paramClockTick (int numSamples) override;

    const WaveTableOsc& getOscillator() const noexcept { return *osc; }
    OutputPinM* getOutput() const noexcept { return output; }
    InputPinM* getTrigger() const noexcept { return trigger; }
    TimeParam* getPeriodParam() const noexcept { return periodParam; }

private:
    int processTrigger (const float* samples, int numSamples, int latency, bool silent) noexcept;

    ADspParam* minParam;
    ADspParam* maxParam;
    TimeParam* periodParam;
    PercentParam* widthParam;
    PercentParam* phaseParam;
    EnumParam* typeParam;
    PercentParam* pulseWidthParam;
    EnumParam* syncParam;
    InputPinM* trigger;
    EnumParam* interpolateParam;
    EnumParam* bandLimitedParam;
    OutputPinM* output;
    std::unique_ptr<WaveTableOsc> osc;
    float previousTrigger = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspModulator2)
};

class DspModuleFactory;

/** Registers the three oscillator modules. */
void registerModulatorModules (DspModuleFactory& factory);
