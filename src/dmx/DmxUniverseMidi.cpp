/*
 * Takes in MIDI, footswitch and parameter changes and leaves much of the resulting work to a
 * timer. handleMidi applies fade and audio level changes at once, but queues performance notes,
 * taps and status messages in midiEvents. update only raises flags and channel bits. timerCallback
 * empties the queue on each tick, and on every third tick turns the flags into speed, tempo, page
 * and DMX output changes. Taps from MIDI and footswitches meet in tapTempoAt, which passes the
 * averaged tempo to the host info.
 */
#include "dmx/DmxUniverse.h"

#include "dmx/DmxChannelParam.h"
#include "dmx/DmxHandler.h"
#include "dmx/DmxSpeedParam.h"
#include "engine/CmPresetBank.h"
#include "engine/CompoundModule.h"
#include "engine/HostInfo.h"
#include "engine/IntegerParam.h"
#include "engine/OscillatorSync.h"
#include "engine/PresetControl.h"
#include "engine/ShowManager.h"
#include "video/SpaceFx.h"

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

/** The band of "Master Speed" values taken as exactly 1 (the float 0.95 lies outside, 1.05 inside). */
constexpr double nearOneLow = 0.9499999992549419;
constexpr double nearOneHigh = 1.050000000745058;

/** A controller matches a number byte only while its bit 7 is clear: the byte is compared as signed. */
bool controllerMatches (std::uint8_t numberByte, std::uint8_t controller) noexcept
{
    // A stored byte of 0x87 reads as -121 here and so cannot equal controller 7, while the note
    // tests mask it to 7.
    return (int) (std::int8_t) numberByte == (int) controller;
}
} // namespace

//==============================================================================
bool DmxUniverse::handleMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int samplePosition,
                              bool pass)
{
    juce::ignoreUnused (samplePosition, pass);

    const int type = status & 0xF0;
    // Channels count from 1 to 16, so 0, used for system messages, cannot be mistaken for the
    // first channel.
    const int channel = type == 0xF0 ? 0 : (status & 0x0F) + 1;
    const bool noteOn = type == 0x90 && data2 > 0;
    // A note-on with velocity 0 is a note-off by MIDI convention.
    const bool noteOff = type == 0x80 || (type == 0x90 && data2 == 0);
    const bool controller = type == 0xB0;

    // Tested before the assignments, so a pad of the performance panel wins over an assignment on
    // the same channel and note. With 8 columns and 4 rows, notes 0 to 31 are pads.
    if (noteOn && channel == perfPanelMidiCh.load (relaxed) &&
        (int) data1 < perfPanelCols.load (relaxed) * perfPanelRows.load (relaxed))
    {
        MidiEvent event;
        event.kind = MidiEvent::performanceNote;
        event.status = status;
        event.data1 = data1;
        event.data2 = data2;
        midiEvents->push (event);
        return true;
    }

    // Other message types are left to the caller. Notes and controllers return true from here on,
    // even when no assignment matches.
    if (!(noteOn || noteOff || controller))
        return false;

    auto& m = midiAssignments();
    const auto matches = [&] (std::uint8_t channelByte, std::uint8_t numberByte)
    {
        if (channel != channelByte)
            return false;

        // A number byte with bit 7 clear matches both the controller and the note of that number;
        // with bit 7 set it matches the note alone.
        return (controller && controllerMatches (numberByte, data1)) || (noteOn && data1 == (numberByte & 0x7F));
    };

    // Tap tempo: a controller above 64, or a note when the assignment is a note.
    const std::uint8_t tapNumber = m.tapTempoCc.load (relaxed);

    if (channel == m.tapTempoCh.load (relaxed) && ((controller && controllerMatches (tapNumber, data1) && data2 > 64) ||
                                                   (noteOn && data1 == (tapNumber & 0x7F) && (tapNumber & 0x80) != 0)))
    {
        MidiEvent event;
        event.kind = MidiEvent::tap;
        // The time is taken on arrival, because the wait until the timer reads the queue would
        // distort the interval between taps.
        event.timeMs = juce::Time::getMillisecondCounter();
        midiEvents->push (event);
        return true;
    }

    if (matches (m.midiFadeOnCh.load (relaxed), m.midiFadeOnCc.load (relaxed)))
    {
        // Each press toggles the override. A controller value of 64 or less, such as a pedal
        // release, is consumed without toggling.
        if (noteOn || data2 > 64)
        {
            MidiEvent event;

            if (!fadeOverride.load (relaxed))
            {
                fadeOverride.store (true, relaxed);
                // The current fade time has to be saved before it is replaced: with 2 s set and an
                // override of 5 s, one press gives 5 s and the next brings back 2 s.
                savedFadeTime.store (fadeTime.load (relaxed), relaxed);
                fadeTime.store (overrideFadeTime.load (relaxed), relaxed);
                event.kind = MidiEvent::fadeOverrideOn;
            }
            else
            {
                fadeOverride.store (false, relaxed);
                fadeTime.store (savedFadeTime.load (relaxed), relaxed);
                event.kind = MidiEvent::fadeOverrideOff;
            }

            midiEvents->push (event);
        }

        return true;
    }

    if (matches (m.midiFadeCh.load (relaxed), m.midiFadeCc.load (relaxed)))
    {
        const int v = data2;
        // Up to 100 the value counts tenths of a second, above that whole seconds: 50 gives 5 s,
        // 100 gives 10 s, 101 gives 11 s and 127 gives 37 s. For a note the velocity is the value.
        const float seconds = v > 100 ? (float) (v - 100) + 10.0f : (float) v * 0.1f;
        overrideFadeTime.store (seconds, relaxed);

        // Without an active override the new time is only remembered for the next press.
        if (fadeOverride.load (relaxed))
            fadeTime.store (seconds, relaxed);

        MidiEvent event;
        event.kind = MidiEvent::fadeTimeSet;
        event.value = seconds;
        midiEvents->push (event);
        return true;
    }

    // The factor is about 2 / 127, so 127 doubles the level and 64 leaves it close to 1.
    if (matches (m.audioLevelCh.load (relaxed), m.audioLevelCc.load (relaxed)))
        setAudioLevel ((float) data2 * 0.015748031f);

    return true;
}

//==============================================================================
void DmxUniverse::tapTempo()
{
    tapTempoAt (juce::Time::getMillisecondCounter());
}

void DmxUniverse::tapTempoAt (std::uint32_t nowMs)
{
    // Unsigned subtraction stays right when the millisecond counter wraps: from 4294967290 to 10
    // is 16 ms.
    const auto interval = (float) (std::uint32_t) (nowMs - tapLastMs);

    // Faster taps are dropped as bounces. tapLastMs stays as it was, so the next interval still
    // runs from the last accepted tap.
    if (interval < 150.0f)
        return;

    tapLastMs = nowMs;

    // After a pause of more than 1.5 s the tap starts a new series: it restarts the oscillator
    // phases and sets no tempo, which needs a second tap.
    if (interval > 1500.0f)
    {
        resyncOscillators();
        SpaceFx::getInstance()->resyncOscillators();
        tapCount = 0.0;
        return;
    }

    const double bpm = 60000.0 / (double) interval;

    if (tapCount == 0.0)
    {
        tapCount = 1.0;
        tapBpm = bpm;
    }
    else
    {
        // Running mean of the series: 500 ms gives 120, and a following 600 ms adds 100, so the
        // result is (1 * 120 + 100) / 2 = 110.
        tapBpm = (tapCount * tapBpm + bpm) / (tapCount + 1.0);
        tapCount += 1.0;
    }

    // The clamped value also feeds the next mean. An interval of 150 ms means 400 beats per minute
    // and is held at 360.
    tapBpm = juce::jlimit (60.0, 360.0, tapBpm);

    if (rootCompound != nullptr && rootCompound->getHostInfo() != nullptr)
        rootCompound->getHostInfo()->setTempo (tapBpm);
}

void DmxUniverse::resyncOscillators()
{
    // While this lock is held, runTick skips its slice and saves the samples for later.
    const juce::ScopedLock sl (channelStateLock);

    for (int i = 0; i < numChannels; ++i)
        if (settings[(size_t) i].oscType.load (relaxed) > 0)
            oscPairs[(size_t) i]->current->resetPhase();
}

//==============================================================================
void DmxUniverse::handleFootswitch (int source, int code)
{
    juce::ignoreUnused (source);

    // The preset controls are looked up among this module's siblings, so without a CompoundModule
    // as parent the footswitch does nothing.
    auto* compound = dynamic_cast<CompoundModule*> (getParent());

    if (compound == nullptr)
        return;

    const auto children = compound->getChildren();

    for (auto* child : children)
    {
        auto* presetControl = dynamic_cast<PresetControl*> (child);

        if (presetControl == nullptr)
            continue;

        switch (code)
        {
            case 1:
                presetControl->nextPreset();
                break;
            case 2:
                presetControl->previousPreset();
                break;
            case 3:
                presetControl->randomPreset();
                break;
            case 4:
                presetControl->nextBank();
                break;
            case 5:
                presetControl->previousBank();
                break;
            case 6:
                presetControl->randomBank();
                break;
            case 7:
                presetControl->jumpToLastPreset (true);
                break;
            case 8:
                presetControl->jumpToLastPreset (false);
                break;
            case 9:
                // This runs once per preset control found; a repeated call within 150 ms is
                // dropped by tapTempoAt.
                tapTempo();
                break;
            default:
                break;
        }
    }
}

//==============================================================================
void DmxUniverse::update (Observable* source, int code)
{
    juce::ignoreUnused (code);

    // Only a flag is set, so several changes between two timer passes are handled once, with the
    // latest value.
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
        // Channel numbers start at 1 and indices at 0. The index picks a word and a bit in it:
        // index 70 is bit 6 of word 1. A parameter that does not hold its slot in channelParams is
        // ignored.
        const int index = param->channel - 1;

        if (isValidChannel (index) && channelParams[(size_t) index] == param)
            changedChannels[(size_t) (index / 64)].fetch_or (std::uint64_t (1) << (index % 64));
    }
}

//==============================================================================
void DmxUniverse::timerCallback()
{
    // MIDI is handled on every tick to keep its delay short; parameter changes wait for every
    // third.
    handleQueuedMidi();

    if (++timerTicks < 3)
        return;

    timerTicks = 0;
    applyChangedParams();

    const auto mouseHeld = isMouseButtonDown.load();

    // Saving waits until the mouse button is up. With no function set to ask, the button counts as
    // released.
    if (saveConfigPending.load() && !(mouseHeld != nullptr && mouseHeld()))
    {
        // Cleared before saving, so a request that arrives during the save stays pending.
        saveConfigPending.store (false);

        if (auto* save = saveConfigFunction.load())
            save (*this);
    }
}

void DmxUniverse::handleQueuedMidi()
{
    MidiEvent event;

    while (midiEvents->pop (event))
    {
        switch (event.kind)
        {
            case MidiEvent::performanceNote:
            {
                const auto note = (size_t) event.data1;

                // A pad needs both a bank and a preset name, and the panel size may exceed either
                // list, so both bounds are checked first.
                if ((event.status & 0xF0) == 0x90 && event.data2 > 0 && note < perfBankNames.size() &&
                    note < perfPresetNames.size() && perfBankNames[note].isNotEmpty() &&
                    perfPresetNames[note].isNotEmpty())
                    ShowManager::instance().loadBankAndPreset (perfBankNames[note], perfPresetNames[note]);

                break;
            }

            case MidiEvent::tap:
                tapTempoAt (event.timeMs);
                break;

            case MidiEvent::fadeOverrideOn:
                DmxHandler::getInstance()->setStatusText ("Timeout:Fade override ON");
                break;

            case MidiEvent::fadeOverrideOff:
                DmxHandler::getInstance()->setStatusText ("Timeout:Fade override OFF");
                break;

            case MidiEvent::fadeTimeSet:
                DmxHandler::getInstance()->setStatusText ("Timeout:Fade override " + juce::String (event.value, 2) +
                                                          "s");
                break;

            default:
                break;
        }
    }
}

void DmxUniverse::applyChangedParams()
{
    // The flag is cleared before the value is read, so a change arriving in between raises it
    // again for the next pass.
    if (masterSpeedChanged.exchange (false))
    {
        float v = masterSpeedParam->getValue();

        if ((double) v > nearOneLow && (double) v < nearOneHigh)
            v = 1.0f;

        masterSpeedFactor.store (v);
    }

    // The exchange comes first so that a change made while a host is attached is discarded, not
    // applied after it detaches.
    if (tempoChanged.exchange (false) && !hostAttached.load())
    {
        const float v = tempoParam->getValue();

        if (rootCompound != nullptr)
        {
            if (auto* hostInfo = rootCompound->getHostInfo())
                hostInfo->setTempo ((double) v);

            // A tempo that arrives while a preset is being applied is not written back to the bank
            // file.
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

    // Only a value of 1 turns the page; the return to 0 just clears the flag. Pages stay within 1
    // to 16.
    if (nextPageChanged.exchange (false) && nextPageParam->getValue() == 1.0f)
    {
        const float page = pageParam->getValue();

        if (page < 16.0f)
            pageParam->setValue (page + 1.0f, ChangeCode::valueChanged);
    }

    if (prevPageChanged.exchange (false) && prevPageParam->getValue() == 1.0f)
    {
        const float page = pageParam->getValue();

        if (page > 1.0f)
            pageParam->setValue (page - 1.0f, ChangeCode::valueChanged);
    }

    for (size_t word = 0; word < changedChannels.size(); ++word)
    {
        auto bits = changedChannels[word].exchange (0);

        while (bits != 0)
        {
            // __builtin_ctzll is undefined for 0, which the loop condition rules out. For bits
            // 1010 it yields 1, the next line clears that bit, and the second round yields 3.
            const int bit = __builtin_ctzll (bits);
            bits &= bits - 1;
            writeChannelValue ((int) word * 64 + bit);
        }
    }
}

void DmxUniverse::writeChannelValue (int channel)
{
    auto* handler = DmxHandler::getInstance();
    // The fraction is cut off, not rounded: a level of 0.5 gives 127 and 1.0 gives 255.
    const auto byte = (std::uint8_t) ((int) (getChannelOutputLevel (channel) * 255.0f) & 0xFF);
    handler->setChannelValue (channel + 1, byte);
}
