#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/pins/ChannelPins.h"
#include "modules/processing/FiltBuilder.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

class ADspParam;
class EnumParam;

/**
    Splits one signal, mono or stereo, into a low, a mid and a high band at two split frequencies,
    "F1" and "F2", with one of two slopes ("Slope"):

    - "6dB": low = one low-pass at F1, mid = what is left of it through one low-pass at F2, high =
      the rest; the three bands add up to the input, whichever way round F1 and F2 lie.
    - "12dB": low = two low-pass sections at F1 and an all-pass at 1 Hz; mid = two high-pass sections
      at F1 and two low-pass sections at F2; high = two high-pass sections at F1 and two at F2.

    Every section is an RBJ biquad (Q 0.7071; the all-pass Q 0.5) that glides to a new frequency over
    512 samples.

    Parameter changes travel in two steps: the parameter tick (from the clock's slow list on the audio
    thread, or from refreshParams() on the message thread) records the values and marks them pending;
    the next audio block applies them before it filters anything. So the filters are only ever tuned
    on the thread that runs them, and the split is right from the first block whether or not a
    message loop runs.
*/
class Crossover3Module : public ADspModule
{
public:
    /** The nine filters, in their order. */
    enum FilterSlot
    {
        f1LowPassA,
        f1LowPassB,
        f1HighPassA,
        f1HighPassB,
        f2LowPassA,
        f2LowPassB,
        f2HighPassA,
        f2HighPassB,
        lowAllPass,
        numFilters
    };

    /** A stereo crossover when stereo is true, else a mono one. Message thread. */
    Crossover3Module (int typeId, const juce::String& name, float sampleRate, bool stereo, ADspModule* parent);

    /** Leaves the parameter clock; the filters go with the module. Message thread. */
    ~Crossover3Module() override;

    /** Gives the module's rate to all nine filters and clears their overflow flags. Message thread. */
    void sampleRateChanged() override;

    /** Records "F1", "F2" and "Slope" at the first sample of the slice; a change is applied by the next block. */
    void paramClockTick (int numSamples) override;

    //==============================================================================
    /** One of the nine filters, for inspection. */
    const FiltBuilder& getFilter (FilterSlot slot) const noexcept { return *filters[(size_t) slot]; }

    /** The split frequencies the filters were last tuned to; negative before the first tuning. */
    float getAppliedF1() const noexcept { return appliedF1.load (std::memory_order_relaxed); }
    float getAppliedF2() const noexcept { return appliedF2.load (std::memory_order_relaxed); }

    /** The slope in use: false for "6dB", true for "12dB". */
    bool isSlope12dB() const noexcept { return slope12dB.load (std::memory_order_relaxed); }

    int getNumChannels() const noexcept { return channels; }

    ADspParam* getF1Param() const noexcept { return f1Param; }
    ADspParam* getF2Param() const noexcept { return f2Param; }
    EnumParam* getSlopeParam() const noexcept { return slopeParam; }

    /** "In" of a mono crossover (null for a stereo one). */
    InputPinM* getInputM() const noexcept { return inputM; }

    /** "In" of a stereo crossover (null for a mono one). */
    InputPinS* getInputS() const noexcept { return inputS; }

    /** "Out L", "Out M" or "Out H" (band 0, 1, 2) of a mono crossover; null for a stereo one. */
    OutputPinM* getOutputM (int band) const noexcept { return outputsM[(size_t) band]; }

    /** "Out L", "Out M" or "Out H" (band 0, 1, 2) of a stereo crossover; null for a mono one. */
    OutputPinS* getOutputS (int band) const noexcept { return outputsS[(size_t) band]; }

private:
    static constexpr int maxBlock = 64;

    /** The input pin's callbacks: both run the block path of their width. */
    int processMono (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processStereo (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

    /** Splits a block into the three bands and writes them to their outputs. Audio thread. */
    template <int numChannels>
    int process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept;

    /** Takes over the values the last parameter tick recorded, if any. Audio thread. */
    void applyPending() noexcept;

    /** Passes a latency probe to the three outputs; the smallest answer, or -1. */
    template <int numChannels> int probe (int latency, bool silent) noexcept;

    FiltBuilder& filter (FilterSlot slot) noexcept { return *filters[(size_t) slot]; }

    std::array<FiltBuilder::Holder, numFilters> filters;
    std::atomic<float> appliedF1{-1.0f}, appliedF2{-1.0f};
    std::atomic<float> pendingF1{-1.0f}, pendingF2{-1.0f};
    std::atomic<int> pendingSlope{0};
    std::atomic<bool> dirty{false};
    ADspParam* f1Param = nullptr;
    ADspParam* f2Param = nullptr;
    EnumParam* slopeParam = nullptr;
    InputPinM* inputM = nullptr;
    InputPinS* inputS = nullptr;
    std::array<OutputPinM*, 3> outputsM{};
    std::array<OutputPinS*, 3> outputsS{};
    const int channels;
    std::atomic<bool> slope12dB{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Crossover3Module)
};

class DspModuleFactory;

/** Registers the three-way crossover (ids 9 and 39) in the factory. Message thread. */
void registerCrossoverModules (DspModuleFactory& factory);
