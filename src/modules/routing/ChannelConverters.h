#pragma once

#include "engine/graph/ADspModule.h"
#include "modules/processing/ModuleSupport.h"

class DspModuleFactory;

// The one-input channel converters. Each pushes within its callback, passes the incoming latency and
// flag on, adds no latency and keeps no state between blocks. The joining converters (MonoCombiner,
// MSDecoder) are in PairJoin.h.

/** Folds the stereo "In" to the mono "Out": (left + right) * 0.5. */
class StereoMono final : public ADspModule
{
public:
    StereoMono (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    OutputPinM* getOutput() const noexcept { return output; }

private:
    int processBlock (const float* left, const float* right, int n, int latency, bool silent) noexcept;

    OutputPinM* output = nullptr;
};

/** Spreads the mono "In" to both channels of the stereo "Out" (the same samples, not a copy). */
class MonoStereo final : public ADspModule
{
public:
    MonoStereo (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    OutputPinS* getOutput() const noexcept { return output; }

private:
    int processBlock (const float* samples, int n, int latency, bool silent) noexcept;

    OutputPinS* output = nullptr;
};

/**
    A stereo "In" split into two mono outputs, the first pushed first. The callback answers the
    smaller of the two outputs' latencies, -1 only when neither output has anything below it.
    StereoSplitter sends left on "Out L" and right on "Out R"; MSEncoder sends mid = (l + r) * 0.5 on
    "Mid" and side = (l - r) * 0.5 on "Side".
*/
class StereoSplitter final : public ADspModule
{
public:
    StereoSplitter (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

private:
    int processBlock (const float* left, const float* right, int n, int latency, bool silent) noexcept;

    OutputPinM* outLeft = nullptr;
    OutputPinM* outRight = nullptr;
};

/** See StereoSplitter. */
class MSEncoder final : public ADspModule
{
public:
    MSEncoder (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

private:
    int processBlock (const float* left, const float* right, int n, int latency, bool silent) noexcept;

    OutputPinM* mid = nullptr;
    OutputPinM* side = nullptr;
};

/** The smaller of two downstream latencies, where -1 (nothing below) counts as larger than any. */
int smallerLatency (int a, int b) noexcept;

/** Registers the four one-input converters. Message thread. */
void registerChannelConverters (DspModuleFactory& factory);
