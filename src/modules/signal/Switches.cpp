/*
 * Routes audio blocks between pins by a "State" choice: one of two inputs to an output, one of N
 * inputs to an output, or one input to one of N outputs. A parameter tick copies the choice into
 * an atomic, and the pin callbacks read that atomic on each call to decide whether and where to
 * write. The two N-way switches also track silence and tell an output only when its state differs
 * from the last one sent. They observe their own pins, so that a rename rebuilds the entries of
 * "State". The one-to-N switch adds a linear cross-fade, whose gains are set up on the tick and
 * advanced in the block path.
 */
#include "modules/signal/Switches.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/params/TimeParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "modules/processing/ModuleSupport.h"

#include <algorithm>
#include <utility>

using namespace module_support;

namespace
{
const char* const offOnNames[] = {"OFF", "ON"};

/** Copies a block into local buffers and writes it to the output. */
template <int numChannels>
int copyAndWrite (typename ChannelPins<numChannels>::Output& output, const ChannelBlock<numChannels>& block,
                  int numSamples, int latency, bool silent) noexcept
{
    // A call without samples has nothing to copy and hands on only the latency and the silence.
    if (numSamples <= 0)
        return writeProbe<numChannels> (output, latency, silent);

    // At most maxBlock samples are copied and written; a longer block is cut to that length.
    const int n = std::min (numSamples, maxBlock);
    Buffers<numChannels> buffers;

    for (size_t c = 0; c < (size_t) numChannels; ++c)
        std::copy_n (block[c], n, buffers[c].data());

    return ChannelPins<numChannels>::write (output, blockOf<numChannels> (buffers), n, latency, silent);
}

/** The names of the pins, in order, as the entries of a "State" choice. */
template <typename Pin> juce::StringArray namesOf (const std::vector<Pin*>& pins)
{
    // Entry k is the name of pin k, so a choice index can be used directly as a pin index.
    juce::StringArray names;

    for (auto* pin : pins)
        names.add (pin->getName());

    return names;
}
} // namespace

//==============================================================================
Switch2::Switch2 (int typeId, const juce::String& name, double rate, int variant, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), stereo (variant != 0)
{
    setClassName ("Switch2");

    if (stereo)
    {
        // The template argument ties each pin to the state in which it passes, so the callback
        // need not find out which pin called it. Only one of outS and outM is ever set, the one
        // matching the variant.
        addInputPinS (new InputPinS (this, "On", &Switch2::stereoIn<true>, false));
        addInputPinS (new InputPinS (this, "Off", &Switch2::stereoIn<false>, false));
        addOutputPinS (outS = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInputPinM (new InputPinM (this, "On", &Switch2::monoIn<true>, false));
        addInputPinM (new InputPinM (this, "Off", &Switch2::monoIn<false>, false));
        addOutputPinM (outM = new OutputPinM (this, "Out", false));
    }

    addParam (state = new EnumParam (this, "State", offOnNames, 2));
    state->setHelpKey ("Switch2A");
    setHelpKey ("Switch2");
    // Joined last, because the tick reads the "State" parameter created above.
    joinParamClock (*this);
}

Switch2::~Switch2()
{
    leaveParamClock (*this);
}

void Switch2::paramClockTick (int)
{
    // Entry 0 is "OFF"; any other index counts as on. Relaxed order is enough, since no other data
    // is published with the flag.
    on.store (choiceIndex (*state) != 0, std::memory_order_relaxed);
}

// Both inputs test the same flag against opposite constants. With "State" at "ON", the <true>
// instance writes to the output and the <false> instance returns -1 without touching it.
template <bool whenOn> int Switch2::monoIn (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    if (isOn() != whenOn)
        return -1;

    return copyAndWrite<1> (*outM, {samples}, numSamples, latency, silent);
}

template <bool whenOn>
int Switch2::stereoIn (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    if (isOn() != whenOn)
        return -1;

    return copyAndWrite<2> (*outS, {left, right}, numSamples, latency, silent);
}

//==============================================================================
namespace
{
// Builds an array whose entry k is the callback instantiated for index k, by calling make's
// templated operator() once for each index in the sequence. This turns a pin number known only at
// run time into a template argument: entry 3 is the instance for index 3.
template <typename Callback, typename Make, size_t... indices>
constexpr auto callbackTable (Make make, std::index_sequence<indices...>)
{
    return std::array<Callback, sizeof...(indices)>{make.template operator()<(int) indices>()...};
}
} // namespace

// Creates the pins before "State", whose entries are their names, and creates the output before
// propagate() uses it. The input count is clamped to 0 to 12, as the callback tables and the
// silence flags have maxInputs entries: a count of 20 gives 12 inputs.
SwitchN1::SwitchN1 (int typeId, const juce::String& name, double rate, int variant, ADspModule* parentModule,
                    int inputCount)
    : ADspModule (typeId, name, rate, parentModule), numInputs (std::clamp (inputCount, 0, maxInputs)),
      stereo (variant != 0)
{
    setClassName ("SwitchN1");

    using MonoCallback = int (SwitchN1::*) (const float*, int, int, bool) noexcept;
    using StereoCallback = int (SwitchN1::*) (const float*, const float*, int, int, bool) noexcept;
    static constexpr auto monoCallbacks = callbackTable<MonoCallback> ([]<int k>() { return &SwitchN1::monoIn<k>; },
                                                                       std::make_index_sequence<maxInputs>());
    static constexpr auto stereoCallbacks = callbackTable<StereoCallback> (
        []<int k>() { return &SwitchN1::stereoIn<k>; }, std::make_index_sequence<maxInputs>());

    for (int k = 0; k < numInputs; ++k)
    {
        // The names count from 1 while the indices count from 0, so "In 1" is index 0.
        const auto pinName = "In " + juce::String (k + 1);

        if (stereo)
        {
            auto* pin = new InputPinS (this, pinName, stereoCallbacks[(size_t) k], false);
            addInputPinS (pin);
            inputsS.push_back (pin);
            pin->addObserver (this);
        }
        else
        {
            auto* pin = new InputPinM (this, pinName, monoCallbacks[(size_t) k], false);
            addInputPinM (pin);
            inputsM.push_back (pin);
            pin->addObserver (this);
        }
    }

    if (stereo)
        addOutputPinS (outS = new OutputPinS (this, "Output", false));
    else
        addOutputPinM (outM = new OutputPinM (this, "Output", false));

    addParam (state = new EnumParam (this, "State", nullptr, 0));
    state->setItems (stereo ? namesOf (inputsS) : namesOf (inputsM));
    state->setHelpKey ("SwitchN1A");
    setHelpKey ("SwitchN1");
    joinParamClock (*this);

    // Takes the choice over at once instead of waiting for the first tick, so that the output
    // learns its silence state here.
    selected.store (choiceIndex (*state), std::memory_order_relaxed);
    propagate();
}

SwitchN1::~SwitchN1()
{
    // Only the vector matching the variant was filled; the other loop does nothing.
    for (auto* pin : inputsM)
        pin->removeObserver (this);

    for (auto* pin : inputsS)
        pin->removeObserver (this);

    leaveParamClock (*this);
}

// Returns either kind of input as their common base, for comparison by address. The index is not
// checked: it must lie in 0 to numInputs - 1.
ADspConnectable* SwitchN1::inputAt (int index) const noexcept
{
    if (stereo)
        return inputsS[(size_t) index];

    return inputsM[(size_t) index];
}

// Sends the selected input's silence to the output if it differs from the last value sent. Runs
// after each change of the selection or of an input's flag. Without inputs there is no flag to
// read, so it returns first.
void SwitchN1::propagate()
{
    if (numInputs <= 0)
        return;

    const int index = std::clamp (selected.load (std::memory_order_relaxed), 0, numInputs - 1);
    const int flag = inactive[(size_t) index].load (std::memory_order_relaxed);

    // The exchange compares and records in one step. lastSent starts at -1, which equals neither
    // flag, so the first call always sends.
    if (lastSent.exchange (flag, std::memory_order_relaxed) == flag)
        return;

    // setActive() is given true for silence, here as in setInputActive().
    if (stereo)
        outS->setActive (flag != 0);
    else
        outM->setActive (flag != 0);
}

void SwitchN1::paramClockTick (int)
{
    // Limits the index to the last input: with 4 inputs a choice of 7 becomes 3. The inner max
    // keeps the limit at 0 when there are no inputs.
    selected.store (std::min (choiceIndex (*state), std::max (0, numInputs - 1)), std::memory_order_relaxed);
    propagate();
}

// Finds the input by address and stores its flag even if it is not selected, so that the state is
// already known when "State" later moves to it. An input that is not found changes no flag.
void SwitchN1::setInputActive (ADspConnectable* input, bool silent)
{
    for (int k = 0; k < numInputs; ++k)
        if (inputAt (k) == input)
        {
            inactive[(size_t) k].store (silent ? 1 : 0, std::memory_order_relaxed);
            break;
        }

    propagate();
}

void SwitchN1::update (Observable*, int)
{
    // Rebuilds the whole list whatever the source or code, which keeps the entries in pin order.
    state->setItems (stereo ? namesOf (inputsS) : namesOf (inputsM));
}

template <int numChannels>
int SwitchN1::pass (int index, const ChannelBlock<numChannels>& block, int numSamples, int latency,
                    bool silent) noexcept
{
    // An input that is not selected answers -1 to a call without samples but 0 to a real block,
    // unlike Switch2, which answers -1 to both.
    if (getSelected() != index)
        return numSamples <= 0 ? -1 : 0;

    return copyAndWrite<numChannels> (*ChannelPins<numChannels>::pick (outM, outS), block, numSamples, latency, silent);
}

template <int index> int SwitchN1::monoIn (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return pass<1> (index, {samples}, numSamples, latency, silent);
}

template <int index>
int SwitchN1::stereoIn (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    return pass<2> (index, {left, right}, numSamples, latency, silent);
}

//==============================================================================
Switch1N::Switch1N (int typeId, const juce::String& name, double rate, int variant, ADspModule* parentModule,
                    int outputCount)
    : ADspModule (typeId, name, rate, parentModule), numOutputs (std::clamp (outputCount, 1, maxOutputs)),
      stereo (variant != 0)
{
    setClassName ("Switch1N");

    // The array starts out as zeros, and 0 means "not silent" was sent. Storing -1 makes the first
    // update send every output's state.
    for (auto& sent : lastSent)
        sent.store (-1, std::memory_order_relaxed);

    if (stereo)
        addInputPinS (new InputPinS (this, "In", &Switch1N::stereoIn, false));
    else
        addInputPinM (new InputPinM (this, "In", &Switch1N::monoIn, false));

    for (int k = 0; k < numOutputs; ++k)
    {
        // These names count from 0, unlike the inputs of SwitchN1, so they agree with the value on
        // "Selected": while "Out 2" is selected, that pin carries 2.0.
        const auto pinName = "Out " + juce::String (k);

        if (stereo)
        {
            auto* pin = new OutputPinS (this, pinName, false);
            addOutputPinS (pin);
            outputsS.push_back (pin);
            pin->addObserver (this);
        }
        else
        {
            auto* pin = new OutputPinM (this, pinName, false);
            addOutputPinM (pin);
            outputsM.push_back (pin);
            pin->addObserver (this);
        }
    }

    addOutputPinM (selectedPin = new OutputPinM (this, "Selected", false));
    addParam (state = new EnumParam (this, "State", nullptr, 0));
    state->setItems (stereo ? namesOf (outputsS) : namesOf (outputsM));
    addParam (smooth = new TimeParam (this, "Smooth", 0.0f, 1000.0f, 10.0f, false));
    smooth->setMin (0.0f);
    smooth->setMax (50.0f);

    state->setHelpKey ("Switch1NA");
    smooth->setHelpKey ("Switch1NB");
    setHelpKey ("Switch1N");
    joinParamClock (*this);
}

Switch1N::~Switch1N()
{
    for (auto* pin : outputsM)
        pin->removeObserver (this);

    for (auto* pin : outputsS)
        pin->removeObserver (this);

    leaveParamClock (*this);
}

void Switch1N::sampleRateChanged()
{
    for (auto& sent : lastSent)
        sent.store (-1, std::memory_order_relaxed);

    // With -1 here the next tick sees a change even if "State" has not moved, and takes the output
    // up anew. The pending reset then cancels the fade that this change would start.
    selected.store (-1, std::memory_order_relaxed);
    resetPending.store (true, std::memory_order_relaxed);
}

void Switch1N::reset()
{
    // Only leaves a flag. The tick that takes it clears the fade after handling the selection, so
    // a change of "State" found on the same tick becomes a hard switch too.
    resetPending.store (true, std::memory_order_relaxed);
}

void Switch1N::refreshParams()
{
    // Nothing is sent from here. The states go out when updateOutputs() next runs: on a new
    // selection, on a report of the input's silence or at the end of a fade.
    for (auto& sent : lastSent)
        sent.store (-1, std::memory_order_relaxed);
}

void Switch1N::paramClockTick (int)
{
    // Milliseconds to samples: 10 ms at 44100 Hz give 441. The length is read on every tick, but a
    // running fade keeps the gainStep it began with.
    fadeLength = std::max (0, (int) (getSampleRate() * (double) smooth->getValueAt (0) * 0.001));
    const int index = std::min (choiceIndex (*state), numOutputs - 1);

    if (index != getSelected())
    {
        // The old index must be saved before it is overwritten, and all three atomics must be set
        // before updateOutputs() reads them. A change during a fade starts a new one from the
        // output just left; the older one is marked silent.
        previous.store (getSelected(), std::memory_order_relaxed);
        selected.store (index, std::memory_order_relaxed);
        fadeRemaining.store (fadeLength, std::memory_order_relaxed);
        fadeOutGain = 1.0f;
        fadeInGain = 0.0f;
        // A length of 441 gives a step of about 0.00227. A length of 0 would divide by zero, so
        // the step is 1; fadeRemaining is then 0 and the switch is immediate.
        gainStep = fadeLength > 0 ? 1.0f / (float) fadeLength : 1.0f;
        updateOutputs();
    }

    // Must come after the selection is handled, or a fade started on this tick would survive the
    // reset.
    if (resetPending.exchange (false, std::memory_order_relaxed))
        fadeRemaining.store (0, std::memory_order_relaxed);
}

void Switch1N::setOutputSilent (int index, bool silent)
{
    if (stereo)
        outputsS[(size_t) index]->setActive (silent);
    else
        outputsM[(size_t) index]->setActive (silent);
}

// Recomputes the block of constant values for "Selected" and the silence of each output, sending
// only what changed. Call it after selected, previous, fadeRemaining or inputInactive has been
// stored, as it works from those alone.
void Switch1N::updateOutputs()
{
    const int current = getSelected();
    std::fill (selection.begin(), selection.end(), (float) current);

    const bool inputSilent = inputInactive.load (std::memory_order_relaxed);
    const int fading = getPrevious();
    const bool fadeRunning = getFadeRemaining() > 0;

    for (int i = 0; i < numOutputs; ++i)
    {
        // An output sounds if the input does and it is either the current one or the one still
        // fading out. With 4 outputs, a fade from 0 to 2 gives 0 for outputs 0 and 2 and 1 for
        // outputs 1 and 3; once the fade is over, output 0 gets 1 as well.
        const int silent = inputSilent || (i != current && (i != fading || !fadeRunning)) ? 1 : 0;

        if (lastSent[(size_t) i].exchange (silent, std::memory_order_relaxed) != silent)
            setOutputSilent (i, silent != 0);
    }
}

void Switch1N::setInputActive (ADspConnectable*, bool silent)
{
    // There is a single input, so the pin passed in is not looked at. The flag is stored first
    // because updateOutputs() reads it.
    inputInactive.store (silent, std::memory_order_relaxed);
    updateOutputs();
}

void Switch1N::update (Observable*, int)
{
    state->setItems (stereo ? namesOf (outputsS) : namesOf (outputsM));
}

template <int numChannels>
int Switch1N::writeOutput (int index, const ChannelBlock<numChannels>& block, int numSamples, int latency,
                           bool silent) noexcept
{
    // Answers 0 for an index without an output, instead of reaching outside the vector.
    if (index < 0 || index >= numOutputs)
        return 0;

    // The choice is made at compile time because the two vectors hold different pin types, each
    // taking its own channel count.
    if constexpr (numChannels == 1)
        return ChannelPins<1>::write (*outputsM[(size_t) index], block, numSamples, latency, silent);
    else
        return ChannelPins<2>::write (*outputsS[(size_t) index], block, numSamples, latency, silent);
}

int Switch1N::monoIn (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return process<1> ({samples}, numSamples, latency, silent);
}

int Switch1N::stereoIn (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    return process<2> ({left, right}, numSamples, latency, silent);
}

// Sends the block to the current output, or during a fade to the old and the new one with
// complementary gains. Advances the fade state that paramClockTick() set up, and closes the fade
// when it runs out.
template <int numChannels>
int Switch1N::process (const ChannelBlock<numChannels>& block, int numSamples, int latency, bool silent) noexcept
{
    const int current = getSelected();

    // Nothing has been selected since construction or the last change of rate.
    if (current < 0)
        return 0;

    if (numSamples <= 0)
    {
        // Gives the call valid channel pointers although it has no samples. Only the current
        // output receives it, even during a fade.
        static const float none[1] = {};
        ChannelBlock<numChannels> empty;
        empty.fill (none);
        return writeOutput<numChannels> (current, empty, 0, latency, silent);
    }

    const int n = std::min (numSamples, maxBlock);
    int remaining = getFadeRemaining();

    if (remaining <= 0)
    {
        selectedPin->write (selection.data(), n, latency, silent);
        return writeOutput<numChannels> (current, block, n, latency, silent);
    }

    // A cross-fade: the whole block is faded, even when the fade ends inside it.
    Buffers<numChannels> fadeIn, fadeOut;

    // The gains are applied before they are stepped. For a fade of 4 samples the step is 0.25: the
    // new output gets 0, 0.25, 0.5, 0.75 and the old one 1, 0.75, 0.5, 0.25. Samples after the end
    // of the fade get 1 and 0.
    for (int i = 0; i < n; ++i)
    {
        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            fadeIn[c][(size_t) i] = fadeInGain * block[c][i];
            fadeOut[c][(size_t) i] = fadeOutGain * block[c][i];
        }

        fadeInGain = std::min (1.0f, fadeInGain + gainStep);
        fadeOutGain -= gainStep;

        // Written as a negation so that a NaN is set to 0 as well as a negative gain.
        if (!(fadeOutGain >= 0.0f))
            fadeOutGain = 0.0f;

        --remaining;
    }

    // Can be negative when the fade ended inside the block; readers treat anything up to 0 as
    // finished. It is stored before updateOutputs() below needs it.
    fadeRemaining.store (remaining, std::memory_order_relaxed);
    const int fading = getPrevious();
    const int oldResult =
        fading >= 0 ? writeOutput<numChannels> (fading, blockOf<numChannels> (fadeOut), n, latency, silent) : 0;
    const int newResult = writeOutput<numChannels> (current, blockOf<numChannels> (fadeIn), n, latency, silent);
    selectedPin->write (selection.data(), n, latency, silent);

    // The old output is forgotten and marked silent only after its last faded block has been
    // written.
    if (remaining <= 0)
    {
        previous.store (-1, std::memory_order_relaxed);
        updateOutputs();
    }

    // Compared as unsigned, -1 is the largest value, so a -1 from either output becomes the
    // answer: -1 and 0 give -1, while 3 and 5 give 5.
    return (int) std::max ((unsigned int) oldResult, (unsigned int) newResult);
}

//==============================================================================
void registerSwitchModules (DspModuleFactory& factory)
{
    factory.registerClass ("Switch2",
                           [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule> {
                               return std::make_unique<Switch2> (args.typeId(), args.displayName(), args.rate(),
                                                                 args.variant(), args.parent);
                           });
    // args.extra() carries the number of inputs, and for Switch1N below the number of outputs; the
    // constructors clamp it.
    factory.registerClass ("SwitchN1",
                           [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
                           {
                               return std::make_unique<SwitchN1> (args.typeId(), args.displayName(), args.rate(),
                                                                  args.variant(), args.parent, args.extra());
                           });
    factory.registerClass ("Switch1N",
                           [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
                           {
                               return std::make_unique<Switch1N> (args.typeId(), args.displayName(), args.rate(),
                                                                  args.variant(), args.parent, args.extra());
                           });
}
