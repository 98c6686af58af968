#pragma once

#include "engine/core/Observer.h"
#include "engine/graph/ADspModule.h"

#include <array>
#include <atomic>
#include <cstdint>

class ADspParam;
class DspModuleFactory;
class EnumParam;
class IntegerParam;
class PercentParam;
class TimeParam;

/**
    The trigger input shared by the sequencers: the first sample above the level in a block
    restarts the count from that sample's clock position; the input re-arms only in a later block
    that has a sample at or below the level. Audio thread.
*/
class SequencerTrigger
{
public:
    /** Takes one block; the level is read per sample. */
    void take (const float* samples, int numSamples, const ADspParam& level, std::int64_t blockStart) noexcept;

    /** Forgets any trigger: the count runs from clock position 0 again. */
    void clear() noexcept
    {
        armed = true;
        time = 0;
    }

    /** The clock position of the last trigger. */
    std::int64_t getTime() const noexcept { return time; }

private:
    bool armed = true;
    std::int64_t time = 0;
};

/**
    The position of a sequencer's count: the global clock's position, counted from the last trigger
    once something drives the trigger input, and the step it falls in. Positions stay 64-bit.
*/
struct SequencerPosition
{
    /** The position of the clock, or from the last trigger when triggered and not before it. */
    static double position (std::int64_t clock, bool triggered, std::int64_t triggerTime) noexcept
    {
        return (double) (triggered && clock >= triggerTime ? clock - triggerTime : clock);
    }

    /** The step of a position: 0 when the step length is not a positive number or the quotient is out of range. */
    static int step (double position, float stepLength, int stepCount) noexcept;
};

//==============================================================================
/**
    An 8-, 16- or 32-step sequencer: "Out" carries the value of the step that the global sample
    clock stands in, each step lasting "StepTime" × "ClockMult" milliseconds. "Trig" restarts the
    count. The value changes at slice boundaries only.
*/
class StepSeq : public ADspModule
{
public:
    /** The largest step count. */
    static constexpr int maxSteps = 32;

    /** A sequencer of 8, 16 or 32 steps (other counts are pulled into 1..32). Message thread. */
    StepSeq (int typeId, const juce::String& name, double sampleRate, ADspModule* parent, int numSteps);

    ~StepSeq() override;

    void tick (int numSamples) override;
    bool needsTick() const override { return true; }

    /** Forgets the trigger and the step length: until the next parameter tick every slice plays step 1. */
    void sampleRateChanged() override;

    /** Takes the step length from "StepTime", "ClockMult" and the rate. */
    void paramClockTick (int numSamples) override;

    int getNumSteps() const noexcept { return numSteps; }
    float getStepLength() const noexcept { return stepLength.load (std::memory_order_relaxed); }
    std::int64_t getTriggerTime() const noexcept { return trigger.getTime(); }

    /** The step that the clock's position falls in now (0-based). Audio thread. */
    int currentStep() const noexcept;

    InputPinM* getTrigPin() const noexcept { return trigPin; }
    OutputPinM* getOutPin() const noexcept { return outPin; }
    ADspParam* getStepParam (int index) const noexcept { return steps[(size_t) index]; }

private:
    int trigIn (const float* samples, int numSamples, int latency, bool silent) noexcept;

    ADspParam* clockMult = nullptr;
    InputPinM* trigPin = nullptr;
    OutputPinM* outPin = nullptr;
    std::array<ADspParam*, maxSteps> steps{};
    ADspParam* trigLevel = nullptr;
    TimeParam* stepTime = nullptr;
    const int numSteps;
    std::atomic<float> stepLength{0.0f};
    SequencerTrigger trigger;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSeq)
};

//==============================================================================
/**
    A random melody from a musical scale: "Period" carries the current step's note as a period in
    milliseconds (for an oscillator's "Period"), "Gate" is 1 for the first "GateWidth" share of a
    sounding step. The melody is drawn anew at the first slice, after a change of rate or of
    "MainNote", when the step count grows past what was drawn, and at a cycle start while
    "Randomize" is above 0.5 (which it then sets back to 0).
*/
class MelodySeq : public ADspModule, public Observer
{
public:
    /** The most steps a melody holds. */
    static constexpr int maxSteps = 128;

    /** The scales' names, in the order of the "Scale" entries. */
    static const char* const scaleNames[7];

    /** Message thread. */
    MelodySeq (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    ~MelodySeq() override;

    void tick (int numSamples) override;
    bool needsTick() const override { return true; }

    /** Draws a new melody at the next slice; forgets the trigger; takes the timing over. */
    void sampleRateChanged() override;

    /** Takes "Octave", "Range", "NumSteps" and the step length over. */
    void paramClockTick (int numSamples) override;

    /** "MainNote" changed: a new melody at the next slice. */
    void update (Observable* source, int code) override;

    /** The period of a note number in milliseconds. */
    static float periodOfNote (int note) noexcept;

    /** Whether a semitone above the root (0..11) belongs to the scale (index into scaleNames). */
    static bool inScale (int scale, int semitone) noexcept;

    int getStepCount() const noexcept { return stepCount.load (std::memory_order_relaxed); }
    float getStepLength() const noexcept { return stepLength.load (std::memory_order_relaxed); }
    float getPeriod (int step) const noexcept { return periods[(size_t) step]; }
    bool isSounding (int step) const noexcept { return sounding[(size_t) step]; }
    int getCurrentStep() const noexcept { return currentStep; }
    std::int64_t getTriggerTime() const noexcept { return trigger.getTime(); }

    InputPinM* getTrigPin() const noexcept { return trigPin; }
    OutputPinM* getPeriodPin() const noexcept { return periodPin; }
    OutputPinM* getGatePin() const noexcept { return gatePin; }

private:
    int trigIn (const float* samples, int numSamples, int latency, bool silent) noexcept;
    void takeTiming() noexcept;
    void regenerate (int count) noexcept;

    ADspParam* clockMult = nullptr;
    InputPinM* trigPin = nullptr;
    OutputPinM* periodPin = nullptr;
    OutputPinM* gatePin = nullptr;
    EnumParam* scale = nullptr;
    std::array<float, maxSteps> periods{};
    std::array<bool, maxSteps> sounding{};
    ADspParam* trigLevel = nullptr;
    ADspParam* randomize = nullptr;
    ADspParam* density = nullptr;
    IntegerParam* octaveParam = nullptr;
    IntegerParam* rangeParam = nullptr;
    IntegerParam* numStepsParam = nullptr;
    IntegerParam* mainChance = nullptr;
    IntegerParam* mainNote = nullptr;
    TimeParam* stepTime = nullptr;
    PercentParam* gateWidth = nullptr;
    SequencerTrigger trigger;
    std::atomic<float> stepLength{0.0f};
    std::atomic<int> stepCount{1};
    std::atomic<int> octave{3};
    std::atomic<int> range{24};
    std::atomic<int> lastMainNote{1};
    std::atomic<bool> regenerateRequested{true};
    int generatedCount = 0;
    int currentStep = 0;
    std::array<float, 64> block{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MelodySeq)
};

/** Registers the step sequencers (ids 136-138) and the melody sequencer (ids 172-174, 181). Message thread. */
void registerSequencerModules (DspModuleFactory& factory);
