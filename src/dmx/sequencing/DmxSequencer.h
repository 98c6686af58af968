#pragma once

#include "engine/graph/ADspModule.h"

#include <array>
#include <atomic>

class EnumParam;

/**
    An eight-output step sequencer for lighting: one output at a time is at 1.0, the others at 0.0.
    The lit output moves one step every "Speed" milliseconds, upwards, downwards, back and forth or
    at random ("Type"); "OFF" keeps counting and writes zeros.

    paramClockTick() may run on the message thread (a refresh) while the audio thread ticks, so it
    only records the step length and the selected type; tick() takes them over on the audio thread.
*/
class DmxSequencer : public ADspModule
{
public:
    /** The number of outputs. */
    static constexpr int numOutputs = 8;

    /** The entries of "Type". */
    enum Mode
    {
        off = 0,
        up,
        down,
        pingPong,
        random
    };

    /** Builds the outputs and parameters and joins the parameter clock. The step count is always 8. Message thread. */
    DmxSequencer (int typeId, const juce::String& name, double sampleRate, ADspModule* parent, int steps);

    ~DmxSequencer() override;

    bool needsTick() const override { return true; }

    /** Steps when the count reaches the step length, then writes every output's level. Audio thread. */
    void tick (int numSamples) override;

    /** Records the step length and the type for the next tick. */
    void paramClockTick (int numSamples) override;

    /** The step length is recomputed at the next parameter tick. */
    void sampleRateChanged() override;

    /** The lit output (0-based). Audio thread, or for tests between ticks. */
    int getStep() const noexcept { return step; }

    /** The samples per step in use; 0 before the first parameter tick. */
    int getPeriod() const noexcept { return period; }

    /** The level of an output. */
    float getLevel (int output) const noexcept { return levels[(size_t) output]; }

    ADspParam* getSpeedParam() const noexcept { return speed; }
    EnumParam* getTypeParam() const noexcept { return type; }

private:
    void advance() noexcept;

    ADspParam* speed = nullptr;
    EnumParam* type = nullptr;

    // Recorded by paramClockTick(), taken over by tick().
    std::atomic<int> pendingPeriod{0};
    std::atomic<int> pendingMode{-1};

    // Audio thread.
    int mode = -1;
    int step = 0;
    int counter = 0;
    int period = 0;
    std::array<float, numOutputs> levels{};
    bool pingPongUp = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DmxSequencer)
};
