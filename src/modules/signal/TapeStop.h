#pragma once

#include "engine/core/Observer.h"
#include "engine/graph/ADspModule.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ADspParam;
class DspModuleFactory;
class IntegerParam;

/**
    A tape machine running down. While "Power" is off the stereo input passes through untouched.
    When "Power" rises above 0.5 the module records the input into a buffer of 44100 samples per
    channel and plays it back at a speed that starts at 1 and is multiplied by "StopFactor" every
    46 samples, so that the sound drops in pitch and comes to a halt. Past the buffer's end it
    outputs silence.

    "Power" and "StopFactor" may change on any thread; their observer only records what changed,
    and the block path takes it over: a rise of "Power" across 0.5 restarts the run-down (the
    smoothing steps in between do not), a fall across it returns to pass-through.
*/
class TapeStop : public ADspModule, public Observer
{
public:
    /** The samples per channel the buffers hold, whatever the rate. */
    static constexpr int bufferLength = 44100;

    /** Output samples between two speed changes. */
    static constexpr int stepInterval = 46;

    /** Allocates and zeroes both buffers. Message thread. */
    TapeStop (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    ~TapeStop() override;

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    /** Records a change of "Power" or "StopFactor". */
    void update (Observable* source, int code) override;

    bool isStopping() const noexcept { return stopping; }
    float getSpeed() const noexcept { return speed; }
    float getReadPosition() const noexcept { return readPosition; }

    IntegerParam* getPowerParam() const noexcept { return power; }
    ADspParam* getStopFactorParam() const noexcept { return stopFactor; }
    InputPinS* getInputPin() const noexcept { return input; }
    OutputPinS* getOutputPin() const noexcept { return output; }

private:
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

    IntegerParam* power = nullptr;
    ADspParam* stopFactor = nullptr;
    OutputPinS* output = nullptr;
    InputPinS* input = nullptr;
    std::vector<float> buffer1, buffer2;

    // Written by the observer on whichever thread changes a parameter.
    std::atomic<bool> powered{false};
    std::atomic<std::uint32_t> starts{0};
    std::atomic<float> factor{0.5f};
    std::atomic<float> lastPower{0.0f};

    // The block path's own.
    std::uint32_t startsTaken = 0;
    bool stopping = false;
    std::uint32_t writeCount = 0;
    float readPosition = 0.0f;
    float speed = 1.0f;
    int stepCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeStop)
};

/** Registers the tape stop (id 183). Message thread. */
void registerTapeStopModule (DspModuleFactory& factory);
