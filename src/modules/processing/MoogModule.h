#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/pins/ChannelPins.h"
#include "modules/processing/ModuleSupport.h"

#include <juce_core/juce_core.h>

#include <array>

class ADspParam;
class DspModuleFactory;

/**
    A resonant four-stage ladder low-pass ("Moog LP") with a soft clip in its last stage, computed
    per sample. "Freq" (20..20000) sets the stages' coefficient from Freq / 20000, independent of
    the sample rate; "Q" (0.01..100) the resonance feedback.

    The last stage's value is kept within +-sqrt(2) before its cubic soft clip, which leaves every
    stable setting unchanged (the cubic peaks there) and stops the loop from running away at high
    Q and high cut-off. Should the output still leave +-65536 or stop being a number, the ladder is
    cleared and that block goes out silent, so a NaN never circulates.

    Parameter changes are recorded by the tick (audio or message thread) and applied by the next
    block, from its first sample. Adds 2 to a latency probe.
*/
class MoogModule : public ADspModule
{
public:
    /** Mono or stereo by the flag. Message thread. */
    MoogModule (int typeId, const juce::String& name, float sampleRate, bool stereo, ADspModule* parent);

    /** Leaves the parameter clock. */
    ~MoogModule() override;

    /** The ladder keeps its state across a rate change: its response does not depend on the rate. */
    void sampleRateChanged() override {}

    /** Records "Freq" and "Q" at the slice's first sample. */
    void paramClockTick (int numSamples) override;

    /** The per-sample state of one channel. */
    struct Ladder
    {
        float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0;
    };

    /** The coefficients: stage p, k = 2p - 1, resonance r. */
    struct Coefficients
    {
        float p = 0, k = 0, r = 0;
    };

    /** The coefficients of a cut-off and a resonance. */
    static Coefficients computeCoefficients (float freq, float q) noexcept;

    /** One sample through a ladder. */
    static float tickLadder (Ladder& ladder, const Coefficients& c, float x) noexcept;

    /** The largest magnitude of the last stage before its soft clip. */
    static constexpr float stageLimit = 1.41421356f;

    const Coefficients& getCoefficients() const noexcept { return coefficients; }
    const Ladder& getLadder (int channel) const noexcept { return ladders[(size_t) channel]; }
    int getNumChannels() const noexcept { return channels; }
    ADspParam* getFreqParam() const noexcept { return freqParam; }
    ADspParam* getQParam() const noexcept { return qParam; }
    InputPinM* getInputM() const noexcept { return inputM; }
    InputPinS* getInputS() const noexcept { return inputS; }
    OutputPinM* getOutputM() const noexcept { return outputM; }
    OutputPinS* getOutputS() const noexcept { return outputS; }

private:
    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;
    template <int numChannels>
    int process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept;
    void applyPending() noexcept;

    const int channels;
    ADspParam* freqParam = nullptr;
    ADspParam* qParam = nullptr;
    InputPinM* inputM = nullptr;
    InputPinS* inputS = nullptr;
    OutputPinM* outputM = nullptr;
    OutputPinS* outputS = nullptr;
    Coefficients coefficients;
    std::array<Ladder, 2> ladders{};
    module_support::PendingValues<2> pending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MoogModule)
};

/** Registers the ladder low-pass (ids 175 and 176). Message thread. */
void registerMoogModule (DspModuleFactory& factory);
