#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/pins/ChannelPins.h"
#include "modules/processing/ModuleSupport.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

class ADspParam;
class DspModuleFactory;

//==============================================================================
/**
    Schroeder all-pass delays, one ("Allpass", class AllPass) or four in series ("Allpass Bank",
    class AllPassBank), with one "Feedback" g for all. Per sample and delay, with d the sample
    written "length" samples before: the output is d - x, and d g + x is written.

    A length is given in samples at 44100 Hz ("Length", or "Length0".."Length3" times "Scale" in
    the bank) and scaled to the sample rate, truncated, and kept at 1 sample at least. The lines are
    allocated when the module is made and when the host's rate is set, for the longest length the
    parameters allow at that rate, so a change of length never allocates: it clears every delay of
    the module and sets the new lengths. Mono or stereo; both channels share lengths and positions.

    Parameter changes are recorded by the tick (audio or message thread) and applied by the next
    block. When an output sample leaves +-65536 or stops being a number, the delays are cleared and
    that block goes out silent. Adds no latency.
*/
class AAllPassModule : public ADspModule
{
public:
    /** Leaves the parameter clock. */
    ~AAllPassModule() override;

    /** Sizes the lines for the new rate (message thread, no block running), then clears them. */
    void setSampleRate (int newSampleRate) override;

    /** Clears every line over its length and rewinds the positions. */
    void sampleRateChanged() override;

    /** Records the lengths, "Feedback" and "Scale" at the slice's first sample. */
    void paramClockTick (int numSamples) override;

    /** The longest length at 44100 Hz a "Length" parameter allows. */
    static constexpr float maxLengthParam = 2000.0f;

    int getNumStages() const noexcept { return numStages; }
    int getNumChannels() const noexcept { return channels; }

    /** A delay's length in samples, as in use. */
    int getLength (int stage) const noexcept { return (int) stages[(size_t) stage].length; }

    /** The samples each line holds. */
    int getCapacity() const noexcept { return capacity; }

    float getFeedback() const noexcept { return feedback; }
    double getRateRatio() const noexcept { return rateRatio; }
    ADspParam* getLengthParam (int stage) const noexcept { return lengthParams[(size_t) stage]; }
    ADspParam* getFeedbackParam() const noexcept { return feedbackParam; }
    ADspParam* getScaleParam() const noexcept { return scaleParam; }
    InputPinM* getInputM() const noexcept { return inputM; }
    InputPinS* getInputS() const noexcept { return inputS; }
    OutputPinM* getOutputM() const noexcept { return outputM; }
    OutputPinS* getOutputS() const noexcept { return outputS; }

protected:
    /** One delay (bank: 4 in series; otherwise 1) with "Length" or "Length%d", "Feedback" and the bank's "Scale". */
    AAllPassModule (int typeId, const juce::String& name, double sampleRate, ADspModule* parent, bool stereo,
                    bool bank);

private:
    struct Stage
    {
        std::array<std::vector<float>, 2> lines;
        std::uint32_t length = 1;
        std::uint32_t position = 0;
    };

    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;
    template <int numChannels>
    int process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept;

    void allocateLines();
    void applyPending() noexcept;
    void applyLengths() noexcept;

    const int numStages;
    const int channels;
    std::array<Stage, 4> stages;
    int capacity = 1;
    double rateRatio = 1.0;
    float feedback = 0.5f;
    float scale = 1.0f;
    std::array<float, 4> lengthValues{};
    std::array<ADspParam*, 4> lengthParams{};
    ADspParam* feedbackParam = nullptr;
    ADspParam* scaleParam = nullptr;
    InputPinM* inputM = nullptr;
    InputPinS* inputS = nullptr;
    OutputPinM* outputM = nullptr;
    OutputPinS* outputS = nullptr;
    module_support::PendingValues<6> pending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AAllPassModule)
};

/** One all-pass delay: ids 18 (mono) and 116 (stereo). */
class AllPass : public AAllPassModule
{
public:
    AllPass (int typeId, const juce::String& name, double sampleRate, ADspModule* parent, int variant);
};

/** Four all-pass delays in series, lengths scaled by "Scale": ids 140 (mono) and 141 (stereo). */
class AllPassBank : public AAllPassModule
{
public:
    AllPassBank (int typeId, const juce::String& name, double sampleRate, ADspModule* parent, int variant, int count);
};

//==============================================================================
/**
    Feedback combs with a one-pole damping filter in the loop, one ("Comb", class Comb) or four in
    parallel on the same input with their outputs summed ("Comb Bank", class CombBank). Per sample
    and comb, with y the sample written "length" samples before: s = s damp + y (1 - damp), then
    s feedback + x is written, and y is the comb's output.

    Lengths are in samples at any rate ("Length" or "Length0".."Length3", 1..2000); the lines hold
    2000 samples from construction on, and a change of length moves only the point where the
    position wraps (at or beyond the length), without clearing. Mono or stereo; both channels share
    lengths and positions, each has its own damping state.

    Parameter changes are recorded by the tick (audio or message thread) and applied by the next
    block. When an output sample leaves +-65536 or stops being a number, the combs are cleared and
    that block goes out silent. Adds no latency.
*/
class ACombModule : public ADspModule
{
public:
    /** Leaves the parameter clock. */
    ~ACombModule() override;

    /** Clears the lines, the positions and the damping states. */
    void sampleRateChanged() override;

    /** Records the lengths, "Feedback" and "Damp" at the slice's first sample. */
    void paramClockTick (int numSamples) override;

    /** The samples each line holds, and the longest length. */
    static constexpr int lineLength = 2000;

    int getNumStages() const noexcept { return numStages; }
    int getNumChannels() const noexcept { return channels; }
    int getLength (int stage) const noexcept { return combs[(size_t) stage].length; }
    float getFeedback() const noexcept { return feedback; }
    float getDamp() const noexcept { return damp; }
    ADspParam* getLengthParam (int stage) const noexcept { return lengthParams[(size_t) stage]; }
    ADspParam* getFeedbackParam() const noexcept { return feedbackParam; }
    ADspParam* getDampParam() const noexcept { return dampParam; }
    InputPinM* getInputM() const noexcept { return inputM; }
    InputPinS* getInputS() const noexcept { return inputS; }
    OutputPinM* getOutputM() const noexcept { return outputM; }
    OutputPinS* getOutputS() const noexcept { return outputS; }

protected:
    /** One comb (bank: 4 in parallel) with "Length" or "Length%d", "Feedback" and "Damp". */
    ACombModule (int typeId, const juce::String& name, double sampleRate, ADspModule* parent, bool stereo, bool bank);

private:
    struct CombLine
    {
        std::array<std::vector<float>, 2> lines;
        std::array<float, 2> filterState{};
        int length = 1;
        int position = 0;
    };

    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;
    template <int numChannels>
    int process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept;
    void applyPending() noexcept;

    const int numStages;
    const int channels;
    std::array<CombLine, 4> combs;
    float feedback = 0.5f;
    float damp = 0.5f;
    float undamp = 0.5f;
    std::array<ADspParam*, 4> lengthParams{};
    ADspParam* feedbackParam = nullptr;
    ADspParam* dampParam = nullptr;
    InputPinM* inputM = nullptr;
    InputPinS* inputS = nullptr;
    OutputPinM* outputM = nullptr;
    OutputPinS* outputS = nullptr;
    module_support::PendingValues<6> pending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ACombModule)
};

/** One comb: ids 19 (mono) and 117 (stereo). */
class Comb : public ACombModule
{
public:
    Comb (int typeId, const juce::String& name, double sampleRate, ADspModule* parent, int variant);
};

/** Four combs in parallel, summed: ids 142 (mono) and 143 (stereo). */
class CombBank : public ACombModule
{
public:
    CombBank (int typeId, const juce::String& name, double sampleRate, ADspModule* parent, int variant, int count);
};

/** Registers AllPass, AllPassBank, Comb and CombBank. Message thread. */
void registerAllPassCombModules (DspModuleFactory& factory);
