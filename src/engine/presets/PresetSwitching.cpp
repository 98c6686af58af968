// The preset controller's automatic switching: auto-play, counted on the audio thread by tick(),
// and the MIDI bank and preset switching, queued on the audio thread by handleMidi(). Both are
// carried out on the message thread (prepareBlock()).

#include "engine/presets/PresetControl.h"

#include "engine/clock/GlobalClock.h"
#include "engine/clock/HostInfo.h"
#include "engine/core/ChangeCodes.h"
#include "engine/params/EnumParam.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>

//==============================================================================
int PresetControl::computePeriod (double samples, int mode) const noexcept
{
    // Done in double and clamped, so that a tiny tempo or a long time cannot overflow the count.
    const double period = std::floor (samples * std::ldexp (1.0, mode) * 0.25);
    // Each mode doubles the period, with mode 2 as one beat: at 24000 samples per beat, mode 1
    // gives 24000 * 2 * 0.25 = 12000 samples and mode 4 gives 96000. The lower bound of 1 keeps
    // the result usable as a divisor.
    return (int) std::clamp (period, 1.0, (double) maxAutoplayPeriod);
}

void PresetControl::setAutoplayMode (int entry)
{
    if (entry == autoplayMode.load (std::memory_order_relaxed))
        return;

    autoplayMode.store (entry, std::memory_order_relaxed);

    if (entry <= 0)
        return;

    const float samplesPerBeat = (float) (60.0 / (double) lastTempo.load (std::memory_order_relaxed) * getSampleRate());
    const int period = computePeriod ((double) samplesPerBeat, entry);
    autoplayPeriod.store (period, std::memory_order_relaxed);
    // Counting starts from the global clock's place within the period, not from zero, so steps
    // fall on multiples of the period. At position 100000 with a period of 24000 the counter
    // starts at 4000 and the next step is 20000 samples away.
    autoplayCounter.store ((int) (GlobalClock::instance().getSamplePosition() % period), std::memory_order_relaxed);
}

void PresetControl::setAutoplayTime (float seconds)
{
    // Zero or a negative time turns auto-play off and leaves the stored period and counter as they
    // are.
    if (seconds <= 0.0f)
    {
        autoplayMode.store (0, std::memory_order_relaxed);
        return;
    }

    const double samples = std::floor ((double) seconds * getSampleRate());
    const int period = (int) std::clamp (samples, 1.0, (double) maxAutoplayPeriod);
    autoplayPeriod.store (period, std::memory_order_relaxed);
    autoplayCounter.store ((int) (GlobalClock::instance().getSamplePosition() % period), std::memory_order_relaxed);
    autoplayMode.store (1, std::memory_order_relaxed);
}

void PresetControl::tick (int numSamples)
{
    const int mode = autoplayMode.load (std::memory_order_relaxed);

    // Modes outside 1 to numAutoplayEntries - 1 count nothing, and the counter keeps its value.
    if (mode <= 0 || mode >= numAutoplayEntries)
        return;

    int period = autoplayPeriod.load (std::memory_order_relaxed);
    int counter = autoplayCounter.load (std::memory_order_relaxed);

    if (hostInfo != nullptr)
    {
        const double tempo = hostInfo->getTempo();

        // The tempo is narrowed to float before comparing because that is how it is stored. A
        // double such as 120.1 would differ from its stored float in every block and keep
        // resetting the counter.
        if (tempo > 0.0 && (float) tempo != lastTempo.load (std::memory_order_relaxed))
        {
            lastTempo.store ((float) tempo, std::memory_order_relaxed);
            period = computePeriod ((double) (float) (getSampleRate() * 60.0 / tempo), mode);
            autoplayPeriod.store (period, std::memory_order_relaxed);
            counter = 0;
        }
    }

    // A period of zero would make the modulo below divide by zero.
    period = std::max (1, period);
    counter += numSamples;

    if (counter >= period)
    {
        // The overshoot is carried into the next period, so steps do not drift with the block
        // size: 900 + 512 with a period of 1000 leaves 412. A block longer than several periods
        // still adds a single step: 512 samples with a period of 100 leave 12.
        counter -= period;
        counter %= period;
        autoplaySteps.fetch_add (1, std::memory_order_relaxed);
    }

    autoplayCounter.store (counter, std::memory_order_relaxed);
}

//==============================================================================
bool PresetControl::handleMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int, bool)
{
    // The high nibble is the message type and the low nibble the channel, counted from 1 here:
    // 0x93 is a note-on for channel 4.
    const int type = status & 0xF0;
    const int channel = (status & 0x0F) + 1;

    // A note-on with velocity 0 means note-off and is not taken. Notes on either switching channel
    // are taken whatever their number, and carryOutMidi() later ignores those outside the ranges.
    // Controller 32 (bank select, low byte) and program changes are taken from every channel.
    const bool taken =
        (type == 0x90 && data2 != 0 && (channel == midiSwitch.bankChannel || channel == midiSwitch.presetChannel)) ||
        (type == 0xB0 && data1 == 32) || type == 0xC0;

    if (!taken)
        return false;

    // The audio thread never waits; a full queue refuses the event, which is counted and left to
    // the other receivers.
    if (midiQueue.push ({status, data1, data2}))
        return true;

    droppedMidi.fetch_add (1, std::memory_order_relaxed);
    return false;
}

void PresetControl::carryOutMidi()
{
    // The count is not reset here, so new drops are the difference from the total last logged: 7
    // after a logged 5 reports 2.
    const auto dropped = droppedMidi.load (std::memory_order_relaxed);

    if (dropped != droppedMidiLogged)
    {
        platform::log ("Preset control: " + juce::String ((juce::int64) (dropped - droppedMidiLogged)) +
                       " MIDI events for bank and preset switching were dropped (queue full)");
        droppedMidiLogged = dropped;
    }

    // Only the events queued before this call: one that arrives meanwhile waits for the next.
    MidiMessage message;

    for (auto count = midiQueue.size(); count > 0 && midiQueue.pop (message); --count)
    {
        const int type = message.status & 0xF0;
        const int channel = (message.status & 0x0F) + 1;

        if (type == 0x90 && message.data2 != 0)
        {
            const int note = message.data1;

            // The index counts from the low end of the range: with bankLo 36, note 38 selects bank
            // 2. When both switches share a channel, the bank range is tested first, so a note
            // lying in both ranges changes the bank.
            if (channel == midiSwitch.bankChannel && note >= midiSwitch.bankLo && note <= midiSwitch.bankHi)
                bankParam->setIndex (note - midiSwitch.bankLo, ChangeCode::valueChanged);
            else if (channel == midiSwitch.presetChannel && note >= midiSwitch.presetLo && note <= midiSwitch.presetHi)
                presetParam->forceIndex (note - midiSwitch.presetLo);
        }
        else if (type == 0xB0 && message.data1 == 32)
        {
            // The controller value is the bank index itself, without the note ranges' offset.
            bankParam->setIndex (message.data2, ChangeCode::valueChanged);
        }
        else if (type == 0xC0)
        {
            presetParam->forceIndex (message.data1);
        }
    }
}
