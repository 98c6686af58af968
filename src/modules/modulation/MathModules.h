#pragma once

#include "engine/graph/ADspModule.h"

#include <array>
#include <atomic>
#include <cstdint>

class ADspParam;
class EnumParam;
class InputPinM;
class OutputPinM;
class PercentParam;

//==============================================================================
/**
    Arithmetic on one signal and a value, sample by sample: "Out" = "A" op "Val" with the operation
    "A+Val", "A-Val", "Val-A", "A*Val", "A/Val" or "Val/A". While "Val" is driven by an output pin,
    the operand is that pin's samples. Division by zero is not guarded: infinities and NaN go out as
    they come (modules with state downstream guard themselves).

    The operation and the value are taken at the slow parameter tick (or at once through
    refreshParams()). Blocks run on the audio thread; nothing allocates or locks.
*/
class MathModule1 : public ADspModule
{
public:
    MathModule1 (int typeId, const juce::String& name, float sampleRate, ADspModule* parent);
    ~MathModule1() override;

    void sampleRateChanged() override {}

    /** Takes the operation and the value over. */
    void paramClockTick (int numSamples) override;

    /** One operation (index clamped to the six) on one pair of samples. */
    static float apply (int operation, float a, float value) noexcept;

    InputPinM* getInput() const noexcept { return input; }
    OutputPinM* getOutput() const noexcept { return output; }
    EnumParam* getOperationParam() const noexcept { return operationParam; }
    ADspParam* getValueParam() const noexcept { return valueParam; }
    int getOperation() const noexcept { return operation.load (std::memory_order_relaxed); }

private:
    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;

    InputPinM* input;
    OutputPinM* output;
    EnumParam* operationParam;
    ADspParam* valueParam;
    std::atomic<int> operation{0};
    std::atomic<float> value{1.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MathModule1)
};

//==============================================================================
/**
    Arithmetic on two signals, sample by sample: "Out" = "A" op "B" with "A+B", "A-B", "B-A",
    "A*B", "A/B" or "B/A". The module waits until both inputs have delivered a block; the input that
    delivers second triggers one computation over its sample count and one write, with its latency
    and silence flag. A second block on the same input before the other's overwrites the first.
    An empty block (a latency probe) passes straight through. Division by zero is not guarded.
*/
class MathModule2 : public ADspModule
{
public:
    MathModule2 (int typeId, const juce::String& name, float sampleRate, ADspModule* parent);
    ~MathModule2() override;

    /** Forgets a block that waits for its partner. */
    void sampleRateChanged() override;

    void paramClockTick (int numSamples) override;

    /** One operation (index clamped to the six) on one pair of samples. */
    static float apply (int operation, float a, float b) noexcept;

    InputPinM* getInputA() const noexcept { return inputA; }
    InputPinM* getInputB() const noexcept { return inputB; }
    OutputPinM* getOutput() const noexcept { return output; }
    EnumParam* getOperationParam() const noexcept { return operationParam; }
    int getOperation() const noexcept { return operation.load (std::memory_order_relaxed); }
    bool hasA() const noexcept { return arrivedA; }
    bool hasB() const noexcept { return arrivedB; }

private:
    int processA (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processB (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int arrive (bool isA, const float* samples, int numSamples, int latency, bool silent) noexcept;

    InputPinM* inputA;
    InputPinM* inputB;
    OutputPinM* output;
    EnumParam* operationParam;
    std::atomic<int> operation{0};
    bool arrivedA = false;
    bool arrivedB = false;
    std::array<float, 64> storeA{};
    std::array<float, 64> storeB{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MathModule2)
};

//==============================================================================
/**
    Randomises parameters on a trigger. Each time "Trig" rises above "TrigLvl" (after having been at
    or below it for one block at least), every parameter of the parent compound's list that carries
    the chaos flag moves to a random position within a window "Amount" wide around its current
    position, on its curve. The module starts disarmed. At most one trigger per block.

    The random numbers come from the project's generator (platform::nextRandom(), 0..32767),
    which is lock-free, so that the block path takes no lock.
*/
class Chaos : public ADspModule
{
public:
    Chaos (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);
    ~Chaos() override;

    /** Disarms: a trigger needs the input at or below the level first. */
    void sampleRateChanged() override;

    /** Takes "Amount" over. */
    void paramClockTick (int numSamples) override;

    /** Moves every flagged parameter of the parent's list once. Audio thread. */
    void randomise() noexcept;

    bool isArmed() const noexcept { return !aboveLevel; }
    InputPinM* getTrigger() const noexcept { return trigger; }
    PercentParam* getAmountParam() const noexcept { return amountParam; }
    ADspParam* getLevelParam() const noexcept { return levelParam; }

private:
    int processTrigger (const float* samples, int numSamples, int latency, bool silent) noexcept;

    InputPinM* trigger;
    PercentParam* amountParam;
    ADspParam* levelParam;
    bool aboveLevel = true;
    std::atomic<float> amount{1.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Chaos)
};

class DspModuleFactory;

/** Registers the math modules and the chaos module. */
void registerMathModules (DspModuleFactory& factory);
