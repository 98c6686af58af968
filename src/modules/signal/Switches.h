#pragma once

#include "engine/core/Observer.h"
#include "engine/graph/ADspModule.h"
#include "engine/pins/ChannelPins.h"

#include <array>
#include <atomic>
#include <vector>

class DspModuleFactory;
class EnumParam;
class TimeParam;

//==============================================================================
/**
    "2-Way Switch": passes "On" to "Out" while "State" is "ON", else "Off". The input that is not
    passed answers -1 (no sink). Mono or stereo by its variant. "State" is read on the parameter
    tick.
*/
class Switch2 : public ADspModule
{
public:
    /** Mono for variant 0, stereo otherwise. Message thread. */
    Switch2 (int typeId, const juce::String& name, double sampleRate, int variant, ADspModule* parent);

    ~Switch2() override;

    void sampleRateChanged() override {}

    /** Reads "State". */
    void paramClockTick (int numSamples) override;

    bool isOn() const noexcept { return on.load (std::memory_order_relaxed); }
    bool isStereo() const noexcept { return stereo; }
    EnumParam* getStateParam() const noexcept { return state; }

private:
    template <bool whenOn> int monoIn (const float* samples, int numSamples, int latency, bool silent) noexcept;
    template <bool whenOn>
    int stereoIn (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

    EnumParam* state = nullptr;
    OutputPinM* outM = nullptr;
    OutputPinS* outS = nullptr;
    std::atomic<bool> on{false};
    const bool stereo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Switch2)
};

//==============================================================================
/**
    "Switch", N inputs to one: passes input "In k" selected by "State" to "Output". "Output" is
    marked silent while the selected input's source is silent. The entries of "State" follow the
    inputs' names. Mono or stereo by its variant, 2 to 12 inputs.
*/
class SwitchN1 : public ADspModule, public Observer
{
public:
    /** The most inputs. */
    static constexpr int maxInputs = 12;

    /** Message thread. */
    SwitchN1 (int typeId, const juce::String& name, double sampleRate, int variant, ADspModule* parent, int numInputs);

    ~SwitchN1() override;

    void sampleRateChanged() override {}

    /** Reads "State" and passes the selected input's silence on. */
    void paramClockTick (int numSamples) override;

    /** Records the input's silence and passes the selected one's on. */
    void setInputActive (ADspConnectable* input, bool silent) override;

    /** An input was renamed: "State" takes the inputs' names as its entries. Message thread. */
    void update (Observable* source, int code) override;

    int getSelected() const noexcept { return selected.load (std::memory_order_relaxed); }
    int getNumInputs() const noexcept { return numInputs; }
    bool isStereo() const noexcept { return stereo; }
    EnumParam* getStateParam() const noexcept { return state; }

private:
    template <int index> int monoIn (const float* samples, int numSamples, int latency, bool silent) noexcept;
    template <int index>
    int stereoIn (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;
    template <int numChannels>
    int pass (int index, const ChannelBlock<numChannels>& block, int numSamples, int latency, bool silent) noexcept;
    void propagate();
    ADspConnectable* inputAt (int index) const noexcept;

    EnumParam* state = nullptr;
    std::vector<InputPinM*> inputsM;
    std::vector<InputPinS*> inputsS;
    OutputPinM* outM = nullptr;
    OutputPinS* outS = nullptr;
    std::atomic<int> selected{-1};
    const int numInputs;
    const bool stereo;
    std::atomic<int> lastSent{-1};
    std::array<std::atomic<int>, maxInputs> inactive{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchN1)
};

//==============================================================================
/**
    "Switch", one to N outputs: sends "In" to output "Out k" selected by "State", cross-fading from
    the old output to the new one over "Smooth" milliseconds. "Selected" carries the selected
    index. Outputs that receive nothing are marked silent. Mono or stereo by its variant, 2 to 8
    outputs ("Selected" is always mono).

    The first selection after construction or a change of rate takes effect without a fade; until
    then the switch passes nothing.
*/
class Switch1N : public ADspModule, public Observer
{
public:
    /** The most outputs. */
    static constexpr int maxOutputs = 8;

    /** Message thread. */
    Switch1N (int typeId, const juce::String& name, double sampleRate, int variant, ADspModule* parent, int numOutputs);

    ~Switch1N() override;

    /** Forgets the selection and the states sent; the next selection takes effect without a fade. */
    void sampleRateChanged() override;

    /** Cuts a running fade at the next parameter tick. */
    void reset() override;

    /** Forgets the states sent, so that the next update sends every output's state again. */
    void refreshParams() override;

    /** Takes the fade length and a new selection, starting a fade. Audio thread. */
    void paramClockTick (int numSamples) override;

    /** Records the input's silence and marks the outputs accordingly. */
    void setInputActive (ADspConnectable* input, bool silent) override;

    /** An output was renamed: "State" takes the outputs' names as its entries. Message thread. */
    void update (Observable* source, int code) override;

    int getSelected() const noexcept { return selected.load (std::memory_order_relaxed); }
    int getPrevious() const noexcept { return previous.load (std::memory_order_relaxed); }
    int getFadeRemaining() const noexcept { return fadeRemaining.load (std::memory_order_relaxed); }
    int getFadeLength() const noexcept { return fadeLength; }
    int getNumOutputs() const noexcept { return numOutputs; }
    bool isStereo() const noexcept { return stereo; }
    EnumParam* getStateParam() const noexcept { return state; }
    TimeParam* getSmoothParam() const noexcept { return smooth; }
    OutputPinM* getSelectedPin() const noexcept { return selectedPin; }

private:
    int monoIn (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int stereoIn (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;
    template <int numChannels>
    int process (const ChannelBlock<numChannels>& block, int numSamples, int latency, bool silent) noexcept;
    template <int numChannels>
    int writeOutput (int index, const ChannelBlock<numChannels>& block, int numSamples, int latency,
                     bool silent) noexcept;
    void updateOutputs();
    void setOutputSilent (int index, bool silent);

    std::array<std::atomic<int>, maxOutputs> lastSent{};
    std::array<float, 64> selection{};
    EnumParam* state = nullptr;
    TimeParam* smooth = nullptr;
    OutputPinM* selectedPin = nullptr;
    std::vector<OutputPinM*> outputsM;
    std::vector<OutputPinS*> outputsS;
    std::atomic<int> selected{-1};
    std::atomic<int> previous{-1};
    const int numOutputs;
    std::atomic<int> fadeRemaining{0};
    const bool stereo;
    float fadeOutGain = 1.0f;
    float fadeInGain = 1.0f;
    float gainStep = 1.0f;
    int fadeLength = 0;
    std::atomic<bool> resetPending{true};
    std::atomic<bool> inputInactive{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Switch1N)
};

/** Registers the switches (ids 90-91, 102-115, 120-133, 168-171). Message thread. */
void registerSwitchModules (DspModuleFactory& factory);
