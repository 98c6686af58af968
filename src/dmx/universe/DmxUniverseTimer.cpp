/*
 * Marks parameter changes as they arrive and turns them into DMX bytes on a timer. update() only
 * sets a flag or a channel bit; timerCallback() decides whether enough ticks have passed, and
 * applyChangedParams() then clears each mark, reads the current value and acts on it, with
 * writeChannelValue() sending one byte per marked channel. Several changes to a channel between
 * two writes therefore fold into one write of the newest level. The same tick also handles queued
 * MIDI and saves the configuration once a save is pending and no mouse button is held.
 */
#include "dmx/universe/DmxUniverse.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/modules/DmxSpeedParam.h"
#include "dmx/output/DmxHandler.h"
#include "engine/clock/HostInfo.h"
#include "engine/graph/CompoundModule.h"
#include "engine/osc/OscillatorSync.h"
#include "engine/params/IntegerParam.h"
#include "engine/presets/CmPresetBank.h"

#include <algorithm>

namespace
{
using dmx_universe::relaxed;

/** The band of "Master Speed" values taken as exactly 1 (the float 0.95 lies outside, 1.05 inside). */
constexpr double nearOneLow = 0.9499999992549419;
constexpr double nearOneHigh = 1.050000000745058;
} // namespace

//==============================================================================
bool DmxUniverse::handleMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int samplePosition,
                              bool pass)
{
    juce::ignoreUnused (samplePosition, pass);
    return control->handleMidi (status, data1, data2);
}

void DmxUniverse::handleFootswitch (int source, int code)
{
    juce::ignoreUnused (source);
    control->handleFootswitch (code);
}

void DmxUniverse::resyncOscillators()
{
    const juce::ScopedLock sl (channelStateLock);
    oscillators->resync ([this] (int channel) { return settings[(size_t) channel].oscType.load (relaxed) > 0; });
}

//==============================================================================
void DmxUniverse::update (Observable* source, int code)
{
    juce::ignoreUnused (code);

    // The known parameters are compared by address first, because the last branch casts to
    // DmxChannelParam without a check. An observed parameter of another type needs its own branch
    // above it, as macrosParam has, although that one leaves no mark.
    if (source == static_cast<Observable*> (masterSpeedParam))
        masterSpeedChanged.store (true);
    else if (source == static_cast<Observable*> (tempoParam))
        tempoChanged.store (true);
    else if (source == static_cast<Observable*> (nextPageParam))
        nextPageChanged.store (true);
    else if (source == static_cast<Observable*> (prevPageParam))
        prevPageChanged.store (true);
    else if (source == static_cast<Observable*> (macrosParam))
        return;
    else
    {
        // Every other observed object is a channel parameter.
        auto* param = static_cast<DmxChannelParam*> (source);
        const int index = param->channel - 1;

        // The identity test drops a parameter that is not the one registered for its channel.
        // Index 70 marks word 1, bit 6.
        if (isValidChannel (index) && channelParams[(size_t) index] == param)
            changedChannels[(size_t) (index / 64)].fetch_or (std::uint64_t (1) << (index % 64));
    }
}

//==============================================================================
void DmxUniverse::timerCallback()
{
    // Runs on every tick, ahead of the early returns, so MIDI is not slowed to the write rate.
    control->handleQueuedMidi();

    // Changes are written at most every third tick, and on the first tick that has any once three
    // have passed since a write changed something: a computation that lands between two writes
    // waits for the next tick, not for the rest of a fixed three-tick cycle. A write that only
    // repeats the bytes already written (a dark follower's value still settling towards 0, say)
    // sends nothing new, so it does not hold back the next real change by three ticks.
    if (timerTicks < 3)
        ++timerTicks;

    if (timerTicks < 3)
        return;

    const auto anyChange = [this]
    {
        // A pending save counts as a change; otherwise a save requested without any parameter
        // change would not get past the early return below.
        if (masterSpeedChanged.load() || tempoChanged.load() || nextPageChanged.load() || prevPageChanged.load() ||
            config->isSavePending())
            return true;

        return std::any_of (changedChannels.begin(), changedChannels.end(),
                            [] (const auto& word) { return word.load (relaxed) != 0; });
    };

    if (!anyChange())
        return;

    if (applyChangedParams())
        timerTicks = 0;

    const auto mouseHeld = isMouseButtonDown.load();

    // While a button is held the request stays pending and a later tick tests it again. A null
    // function counts as not held.
    if (config->isSavePending() && !(mouseHeld != nullptr && mouseHeld()))
    {
        config->takeSaveRequest();

        if (auto* save = saveConfigFunction.load())
            save (*this);
    }
}

// Returns true when something was applied, which restarts the caller's tick count. Each flag is
// cleared before its value is read, so a change arriving in between sets it again and is handled
// in a later pass instead of being lost.
bool DmxUniverse::applyChangedParams()
{
    bool changed = false;

    if (masterSpeedChanged.exchange (false))
    {
        changed = true;
        float v = masterSpeedParam->getValue();

        if ((double) v > nearOneLow && (double) v < nearOneHigh)
            v = 1.0f;

        masterSpeedFactor.store (v);
    }

    // The exchange stands first, so the mark is used up even while a host is attached; the change
    // is then dropped, not kept for later.
    if (tempoChanged.exchange (false) && !hostAttached.load())
    {
        changed = true;
        const float v = tempoParam->getValue();

        if (rootCompound != nullptr)
        {
            if (auto* hostInfo = rootCompound->getHostInfo())
                hostInfo->setTempo ((double) v);

            // While a preset is being applied the tempo still reaches the host info, but it is
            // neither stored in the bank nor written to its file.
            if (!rootCompound->isApplyingPreset())
            {
                if (auto* bank = rootCompound->getCurrentBank())
                {
                    bank->setTempo ((double) v);
                    writeBankFile (*bank);
                }
            }
        }
    }

    // Only a value of exactly 1 steps the page; any other value just uses up the mark. Page 15
    // goes to 16, and 16 stays.
    if (nextPageChanged.exchange (false) && nextPageParam->getValue() == 1.0f)
    {
        changed = true;
        const float page = pageParam->getValue();

        if (page < 16.0f)
            pageParam->setValue (page + 1.0f, ChangeCode::valueChanged);
    }

    if (prevPageChanged.exchange (false) && prevPageParam->getValue() == 1.0f)
    {
        changed = true;
        const float page = pageParam->getValue();

        if (page > 1.0f)
            pageParam->setValue (page - 1.0f, ChangeCode::valueChanged);
    }

    for (size_t word = 0; word < changedChannels.size(); ++word)
    {
        auto bits = changedChannels[word].exchange (0);

        while (bits != 0)
        {
            // Takes the lowest set bit, which is undefined for 0, a case the loop condition
            // excludes. Word 1 with bit 6 gives channel 70 again.
            const int bit = __builtin_ctzll (bits);
            bits &= bits - 1;
            // The call stands left of the || so that it is made even when changed is already true;
            // the other way round, the remaining channels would be skipped.
            changed = writeChannelValue ((int) word * 64 + bit) || changed;
        }
    }

    return changed;
}

bool DmxUniverse::writeChannelValue (int channel)
{
    auto* handler = DmxHandler::getInstance();
    // The level is truncated, not rounded: 0.5 gives 127.5 and so byte 127. Within 0 to 1, byte
    // 255 needs a full 1.0.
    const auto byte = (std::uint8_t) ((int) (getChannelOutputLevel (channel) * 255.0f) & 0xFF);
    // Channels count from 0 here and from 1 in the handler.
    const bool tableChanged = handler->setChannelValue (channel + 1, byte);

    auto& last = lastWrittenBytes[(size_t) channel];
    const bool repeated = last == (std::int16_t) byte;
    last = (std::int16_t) byte;

    // Either sign is enough: a byte equal to the last one still counts as new when the handler
    // reports that its table changed.
    return tableChanged || !repeated;
}
