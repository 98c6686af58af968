/*
 * Passes twenty channels from input to output and drops the blocks of those muted by a solo
 * elsewhere. paramClockTick packs the switches into a bit mask and flags it; applyPending takes
 * the mask over, works out which channels are muted and announces the outputs when something
 * changed. The block callbacks call applyPending first, so they decide with the latest recorded
 * switches. setInputActive remembers which sources are silent, and applyPending combines that with
 * the mutes.
 */
#include "modules/routing/Solo.h"

#include "engine/graph/DspModuleFactory.h"
#include "engine/params/IntegerParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "modules/processing/ModuleSupport.h"

#include <memory>
#include <utility>

Solo::Solo (int typeId, const juce::String& name, double rate, ADspModule* parentModule, bool isStereo)
    : ADspModule (typeId, name, rate, parentModule), stereo (isStereo)
{
    setClassName ("Solo");

    // Nothing read yet: every channel passes, and the first tick that finds a switch off announces.
    solo.fill (true);

    // The pin callbacks carry no channel number, so each input gets its own template instance.
    addInputs (std::make_index_sequence<numChannels>());

    for (int i = 0; i < numChannels; ++i)
    {
        const auto pinName = "Out " + juce::String (i + 1);

        // The array of the other kind stays null, so code that uses the outputs has to test stereo
        // first.
        if (stereo)
            addOutputPinS (outputsS[(size_t) i] = new OutputPinS (this, pinName, false));
        else
            addOutputPinM (outputsM[(size_t) i] = new OutputPinM (this, pinName, false));
    }

    for (int i = 0; i < numChannels; ++i)
        addParam (switches[(size_t) i] =
                      new IntegerParam (this, "Solo " + juce::String (i + 1), 0.0f, 1.0f, 0.0f, true));

    // Joined after the switches exist, because a tick reads all of them.
    module_support::joinParamClock (*this);
}

Solo::~Solo()
{
    module_support::leaveParamClock (*this);
}

template <std::size_t... channels> void Solo::addInputs (std::index_sequence<channels...>)
{
    using MonoCallback = int (Solo::*) (const float*, int, int, bool);
    using StereoCallback = int (Solo::*) (const float*, const float*, int, int, bool);
    // The pack expands to one entry per channel in channel order, so entry 0 serves "In 1".
    static constexpr MonoCallback monoCallbacks[] = {&Solo::monoBlock<(int) channels>...};
    static constexpr StereoCallback stereoCallbacks[] = {&Solo::stereoBlock<(int) channels>...};

    for (size_t i = 0; i < (size_t) numChannels; ++i)
    {
        const auto pinName = "In " + juce::String ((int) i + 1);

        if (stereo)
            addInputPinS (new InputPinS (this, pinName, stereoCallbacks[i], false));
        else
            addInputPinM (new InputPinM (this, pinName, monoCallbacks[i], false));
    }
}

template <int channel> int Solo::monoBlock (const float* samples, int n, int latency, bool silent) noexcept
{
    applyPending();

    // A probe (n of 0) passes even on a muted channel; a muted block returns its latency without
    // reaching the output.
    if (n > 0 && isMuted (channel))
        return latency;

    return outputsM[(size_t) channel]->write (samples, n, latency, silent);
}

template <int channel>
int Solo::stereoBlock (const float* left, const float* right, int n, int latency, bool silent) noexcept
{
    applyPending();

    if (n > 0 && isMuted (channel))
        return latency;

    return outputsS[(size_t) channel]->write (left, right, n, latency, silent);
}

void Solo::paramClockTick (int numSamples)
{
    std::uint32_t on = 0;

    // Bit i stands for channel i: the first and third switches on give binary 101, or 5.
    for (size_t i = 0; i < (size_t) numChannels; ++i)
        if (switches[i]->getValueAt (0) == 1.0f)
            on |= 1u << i;

    // The mask goes in before the flag; the release store pairs with the acquire in applyPending,
    // so whoever sees the flag also sees its mask.
    pendingSwitches.store (on, std::memory_order_relaxed);
    switchesPending.store (true, std::memory_order_release);

    // A slow tick runs on the audio thread inside the slice; a refresh may run on the message thread
    // and leaves the change to the next block.
    if (numSamples > 0)
        applyPending();
}

void Solo::applyPending() noexcept
{
    if (!switchesPending.exchange (false, std::memory_order_acquire))
        return;

    const auto on = pendingSwitches.load (std::memory_order_relaxed);
    bool changed = false;
    anySolo = false;

    for (size_t i = 0; i < (size_t) numChannels; ++i)
    {
        const bool isOn = (on & (1u << i)) != 0;

        if (isOn != solo[i])
        {
            solo[i] = isOn;
            changed = true;
        }

        anySolo = anySolo || isOn;
    }

    // Announced after the loop, since a mute depends on the finished anySolo: turning on one
    // switch alone mutes the other nineteen, whose own bits did not change.
    if (changed)
        for (int i = 0; i < numChannels; ++i)
            announce (i, inactive[(size_t) i] || isMuted (i));
}

void Solo::setInputActive (ADspConnectable* input, bool silent)
{
    for (int i = 0; i < numChannels; ++i)
    {
        const auto index = (size_t) i;
        const ADspConnectable* pin =
            stereo ? (const ADspConnectable*) getInputPinsS()[index] : (const ADspConnectable*) getInputPinsM()[index];

        if (pin == input)
        {
            // Kept for applyPending, which would otherwise announce a silent source as live when a
            // solo ends.
            inactive[index] = silent;
            announce (i, silent || isMuted (i));
            return;
        }
    }
}

void Solo::announce (int channel, bool silent)
{
    if (stereo)
        outputsS[(size_t) channel]->setActive (silent);
    else
        outputsM[(size_t) channel]->setActive (silent);
}

//==============================================================================
void registerSoloModule (DspModuleFactory& factory)
{
    // A non-zero variant builds the stereo form.
    factory.registerClass (
        "Solo",
        [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
        { return std::make_unique<Solo> (a.typeId(), a.displayName(), a.rate(), a.parent, a.variant() != 0); });
}
