#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/pins/ChannelPins.h"
#include "modules/processing/ModuleSupport.h"

#include <juce_core/juce_core.h>

#include <array>

class ADspParam;
class DspModuleFactory;

/**
    One equaliser band: a low shelf, a high shelf or a peaking filter, computed as one second-order
    section (the RBJ audio-EQ-cookbook biquads, shelf slope 1) per channel. "Freq" is the corner or
    centre frequency, used up to 0.49 times the sample rate; "Gain" the shelf or peak gain in dB
    (-24..24); the peak's "Q" its bandwidth (0.1..10).

    Parameter changes are recorded by the tick (audio or message thread) and applied by the next
    block, keeping the state. When an output sample leaves +-65536 or stops being a number, the
    section is cleared and that block goes out silent. Adds no latency.
*/
class EqFilter : public ADspModule
{
public:
    /** The band types of the factory's table. */
    enum BandType
    {
        lowShelf = 4,
        highShelf = 5,
        peak = 6
    };

    /** Mono or stereo by the flag; the band type as above. Message thread. */
    EqFilter (int typeId, const juce::String& name, float sampleRate, bool stereo, int bandType, ADspModule* parent);

    /** Leaves the parameter clock. */
    ~EqFilter() override;

    /** Clears the state and recomputes the coefficients for the module's rate. */
    void sampleRateChanged() override;

    /** Records "Freq", "Gain" and the peak's "Q" at the slice's first sample. */
    void paramClockTick (int numSamples) override;

    /** The section's coefficients, normalised by a0. */
    struct Coefficients
    {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };

    /** The coefficients of a band at a rate; the frequency is kept at 0.49 x the rate at most. */
    static Coefficients computeCoefficients (int bandType, float freq, float gainDb, float q,
                                             double sampleRate) noexcept;

    /** The highest frequency a band is tuned to, as a fraction of the sample rate. */
    static constexpr double maxFrequencyRatio = 0.49;

    int getBandType() const noexcept { return bandType; }
    int getNumChannels() const noexcept { return channels; }
    const Coefficients& getCoefficients() const noexcept { return coefficients; }
    ADspParam* getFreqParam() const noexcept { return freqParam; }
    ADspParam* getGainParam() const noexcept { return gainParam; }
    ADspParam* getQParam() const noexcept { return qParam; }
    InputPinM* getInputM() const noexcept { return inputM; }
    InputPinS* getInputS() const noexcept { return inputS; }
    OutputPinM* getOutputM() const noexcept { return outputM; }
    OutputPinS* getOutputS() const noexcept { return outputS; }

private:
    /** The section's memory for one channel. */
    struct State
    {
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;
    template <int numChannels>
    int process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept;
    void applyPending() noexcept;

    const int bandType;
    const int channels;
    ADspParam* freqParam = nullptr;
    ADspParam* gainParam = nullptr;
    ADspParam* qParam = nullptr;
    InputPinM* inputM = nullptr;
    InputPinS* inputS = nullptr;
    OutputPinM* outputM = nullptr;
    OutputPinS* outputS = nullptr;
    float lastFreq = 0.0f, lastGain = 0.0f, lastQ = 1.0f;
    Coefficients coefficients;
    std::array<State, 2> states{};
    module_support::PendingValues<3> pending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqFilter)
};

/** Registers the EQ bands (ids 57 to 62). Message thread. */
void registerEqModules (DspModuleFactory& factory);
