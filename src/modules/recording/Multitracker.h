#pragma once

#include "engine/core/Observer.h"
#include "engine/graph/ADspModule.h"
#include "engine/params/ADspParam.h"

#include <array>
#include <atomic>
#include <vector>

class DspModuleFactory;
class IntegerParam;

/**
    A parameter that carries one label text. Its value is never used: format() gives the text,
    whatever the value. Range 0..1, neither exposed nor smoothed. The text is set on the message
    thread, which announces the change with ChangeCode::displayChanged.
*/
class TkLabel : public ADspParam
{
public:
    TkLabel (ADspModule* owner, const juce::String& name, const juce::String& text);

    /** The text. */
    juce::String format (float value, bool raw) override;

    const juce::String& getText() const noexcept { return text; }

    /** Replaces the text; the caller announces it. Message thread. */
    void setText (const juce::String& newText) { text = newText; }

private:
    juce::String text;
};

/**
    The label texts of a console of 16 channels and four sub-group pairs (id 12005): "Top-1" ...
    "Top-20" and "Bottom-1" ... "Bottom-20".
*/
class TkLabels : public ADspModule
{
public:
    static constexpr int numLabels = 20;

    TkLabels (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}
};

//==============================================================================
/**
    The control surface of a multitrack console (id 12004): six channel strips over 16 channels,
    scrolled by "ScrollLeft" and "ScrollRight". Each strip has nineteen numeric controls ("Level1",
    "Pan1", ... "Subd6"), a top and a bottom label and a meter. A binding ties the strips to the
    parameters of the algorithm named for the channels they show ("L-3", "P-3", "Solo 3", ...,
    labels "Top-3" and "Bottom-3"), takes each target's range and value, and connects the level
    output "VuOut<c>" to the meter "VU-<s>". Afterwards a change of a strip's control is passed on
    to its target.

    Threads: bindings run on the message thread: at refreshParams(), at a scroll pressed there, and
    in prepareBlock() for a scroll pressed on another thread (which only records it). The meter
    connection is made under the engine's busy flag. A strip whose meter or level output is missing
    gets no connection. Targets, labels and meters are observed, and one that is destroyed is
    dropped from every slot that holds it. A control's change is passed on from whatever thread made
    it; the target slots are atomics.
*/
class TkMultitracker : public ADspModule, public Observer
{
public:
    static constexpr int numStrips = 6;
    static constexpr int numKinds = 19;
    static constexpr int numLevelOutputs = 20;
    static constexpr int maxFirstChannel = 10;

    /** The numeric kinds, in binding order. */
    enum Kind
    {
        level,
        pan,
        mute,
        solo,
        eqOn,
        eqLow,
        eqMid,
        eqFreq,
        eqHigh,
        auxSend,
        post,
        trim,
        phantom,
        recordEnable,
        mix,
        sub12,
        sub34,
        sub56,
        sub78
    };

    TkMultitracker (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    /** Leaves its own parameters and everything it observes. Message thread. */
    ~TkMultitracker() override;

    /** Finds the meters and level outputs of the root's modules, then binds. Message thread. */
    void refreshParams() override;

    /** Runs a binding asked for on another thread. Message thread. */
    void prepareBlock() override;

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    /** Scrolls, passes a control's change on, or drops a destroyed target. Any thread. */
    void update (Observable* source, int code) override;

    /** Binds the six strips to the channels of the current window. Message thread. */
    void bindControls();

    //==============================================================================
    /** The 0-based channel that strip 1 shows (0..10). */
    int getFirstChannel() const noexcept { return firstChannel.load (std::memory_order_relaxed); }

    bool isBound() const noexcept { return bound.load (std::memory_order_relaxed); }

    /** A strip's own control of a kind (strip 0..5). */
    ADspParam* getControl (int kind, int strip) const noexcept { return controls[(size_t) kind][(size_t) strip]; }

    /** The target of a strip's control, or null. */
    ADspParam* getTarget (int kind, int strip) const noexcept
    {
        return targets[(size_t) kind][(size_t) strip].load (std::memory_order_relaxed);
    }

    TkLabel* getLabel (bool top, int strip) const noexcept { return (top ? tops : bottoms)[(size_t) strip]; }
    TkLabel* getTargetLabel (bool top, int strip) const noexcept
    {
        return (top ? topTargets : bottomTargets)[(size_t) strip];
    }

    /** The meter level of a strip (0..5), or null. */
    ADspParam* getMeter (int strip) const noexcept { return meters[(size_t) strip]; }

    /** The level output of a channel (1..20), or null. */
    OutputPinM* getLevelOutput (int channel) const noexcept { return levelOutputs[(size_t) channel - 1]; }

    IntegerParam* getScrollLeftParam() const noexcept { return scrollLeft; }
    IntegerParam* getScrollRightParam() const noexcept { return scrollRight; }

private:
    void scroll (int step);
    void forget (const Observable* destroyed);
    void observeSlots();

    IntegerParam* scrollLeft = nullptr;
    IntegerParam* scrollRight = nullptr;
    std::array<std::array<ADspParam*, numStrips>, numKinds> controls{};
    std::array<std::array<std::atomic<ADspParam*>, numStrips>, numKinds> targets{};
    std::array<TkLabel*, numStrips> tops{}, bottoms{}, topTargets{}, bottomTargets{};
    std::array<ADspParam*, numStrips> meters{};
    std::array<OutputPinM*, numLevelOutputs> levelOutputs{};

    // What this module observes besides its own parameters (message thread).
    std::vector<ADspParam*> observed;

    std::atomic<int> firstChannel{0};
    std::atomic<bool> binding{false};
    std::atomic<bool> bound{false};
    std::atomic<bool> bindRequested{false};
    std::atomic<bool> refreshRequested{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TkMultitracker)
};

/** Registers the console and its labels (ids 12004 and 12005). Message thread. */
void registerMultitrackerModules (DspModuleFactory& factory);
