#pragma once

#include "engine/core/Observer.h"
#include "engine/graph/ADspModule.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class DspModuleFactory;

/**
    A stereo echo: each channel has its own delay ("Delay L", "Delay R", 0..1000 ms) and feedback
    ("Fb L", "Fb R"); the echo written into a channel's ring is the input times "Level" plus the
    fed-back echo, and the output is the dry input plus the echoes mixed by "Width" (1: each echo on
    its own side; 0: both echoes in the middle at half level). A change of delay is crossfaded over
    "SoftMs" milliseconds from the old read position to the new one instead of jumping.

    The rings hold one second at the rate the module was built with; a delay is held at the ring's
    length minus one at the current rate.

    Parameter notifications arrive on any thread; they only mark what changed, and the next block
    reads the marked parameters and takes the changes over at its start, so the block path never sees
    a half-made change. The block is computed into the module's own buffers: the block handed in is
    shared with the other inputs the source feeds and is never written.
*/
class SimpleDelay final : public ADspModule, public Observer
{
public:
    SimpleDelay (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    /** Stops observing the parameters. */
    ~SimpleDelay() override;

    /** Zeroes the rings, starts all positions at 0 and takes every parameter over. */
    void sampleRateChanged() override;

    void paramClockTick (int) override {}

    /** A value change of an observed parameter: marks it for the next block. Any thread. */
    void update (Observable* source, int code) override;

    std::uint32_t getRingLength() const noexcept { return ringLength; }

    /** Crossfade frames still to run (0: none). */
    int getCrossfadeLeft() const noexcept { return fadeLeft; }

    /** Current read delays in samples (0 left, 1 right). */
    std::uint32_t getDelay (int channel) const noexcept;

private:
    enum Change : std::uint32_t
    {
        delayLeftChanged = 1,
        delayRightChanged = 2,
        gainsChanged = 4
    };

    int processBlock (const float* left, const float* right, int n, int latency, bool silent) noexcept;
    void applyChanges (std::uint32_t changes) noexcept;
    std::uint32_t delaySamples (const ADspParam& param) const noexcept;
    std::uint32_t wrap (std::int64_t position) const noexcept;

    const std::uint32_t ringLength;
    std::vector<float> ringL, ringR;
    std::uint32_t wL = 0, wR = 0, rL = 0, rR = 0, tL = 0, tR = 0;
    int fadeLeft = 0;
    float fadeStep = 0.0f, u = 1.0f, v = 0.0f;
    float feedbackL = 0.0f, feedbackR = 0.0f, level = 0.0f, direct = 1.0f, cross = 0.0f;

    OutputPinS* output = nullptr;
    ADspParam* delayL = nullptr;
    ADspParam* delayR = nullptr;
    ADspParam* fbL = nullptr;
    ADspParam* fbR = nullptr;
    ADspParam* levelParam = nullptr;
    ADspParam* width = nullptr;
    ADspParam* softMs = nullptr;

    std::atomic<std::uint32_t> changes{0};
};

/** Registers the stereo feedback delay. Message thread. */
void registerSimpleDelayModule (DspModuleFactory& factory);
