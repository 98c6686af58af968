/*
 * Turns incoming MIDI, taps and footswitch codes into changes of the universe's tempo, fade time,
 * audio level and presets. handleMidi() classifies a message on the audio thread, changes the
 * shared fade and level atomics at once and queues whatever needs presets, oscillators or status
 * texts. handleQueuedMidi() later empties that queue on the message thread, and queued taps meet
 * direct ones in tapTempoAt(). The assignments and key texts are process-wide, so a call to
 * readAssignments() takes effect for each control object.
 */
#include "dmx/universe/DmxUniverseControl.h"

#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/clock/HostInfo.h"
#include "engine/graph/CompoundModule.h"
#include "engine/presets/PresetControl.h"
#include "engine/presets/ShowManager.h"
#include "platform/Settings.h"
#include "video/SpaceFx.h"

namespace
{
using dmx_universe::relaxed;

/** A controller matches a number byte only while its bit 7 is clear: the byte is compared as signed. */
bool controllerMatches (std::uint8_t numberByte, std::uint8_t controller) noexcept
{
    return (int) (std::int8_t) numberByte == (int) controller;
}
} // namespace

//==============================================================================
DmxUniverseControl::MidiAssignments& DmxUniverseControl::midiAssignments() noexcept
{
    // Built on the first call with all bytes 0. Notes and controllers have channels 1 to 16, so
    // channel byte 0 matches none of them and an assignment that was never learned stays inactive.
    static MidiAssignments assignments;
    return assignments;
}

DmxUniverseControl::KeyDescriptions& DmxUniverseControl::keyDescriptions() noexcept
{
    static KeyDescriptions descriptions;
    return descriptions;
}

void DmxUniverseControl::readAssignments()
{
    auto& m = midiAssignments();
    // A missing setting reads as 0, which means unassigned. The cast keeps only the low 8 bits, so
    // a stored 261 would become 5.
    const auto readByte = [] (const char* key) { return (std::uint8_t) getSettingInt (key, 0); };
    m.tapTempoCh = readByte ("tapTempoCh");
    m.tapTempoCc = readByte ("tapTempoCc");
    m.midiFadeCh = readByte ("midiFadeCh");
    m.midiFadeCc = readByte ("midiFadeCc");
    m.midiFadeOnCh = readByte ("midiFadeOnCh");
    m.midiFadeOnCc = readByte ("midiFadeOnCc");
    m.audioLevelCh = readByte ("audioLevelCh");
    m.audioLevelCc = readByte ("audioLevelCc");

    auto& keys = keyDescriptions();
    keys.tapTempo = getSettingText ("tapTempoKey", {});
    keys.midiFadeOn = getSettingText ("midiFadeOnKey", {});
    keys.nextBank = getSettingText ("nextBankKey", {});
    keys.prevBank = getSettingText ("prevBankKey", {});
    keys.nextPreset = getSettingText ("nextPresetKey", {});
    keys.prevPreset = getSettingText ("prevPresetKey", {});
}

//==============================================================================
DmxUniverseControl::DmxUniverseControl (DmxUniverse& owner, CompoundModule* rootCompoundToUse)
    : universe (owner), rootCompound (rootCompoundToUse), midiEvents (std::make_unique<MidiEventFifo>())
{
}

DmxUniverseControl::~DmxUniverseControl() = default;

bool DmxUniverseControl::handleMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept
{
    const int type = status & 0xF0;
    // The low four bits hold the channel counted from 0, so status 0x93 gives type 0x90 on channel
    // 4. System messages carry no channel there and get 0.
    const int channel = type == 0xF0 ? 0 : (status & 0x0F) + 1;
    const bool noteOn = type == 0x90 && data2 > 0;
    // MIDI lets a note on with velocity 0 stand for a note off, so both forms count as a release.
    const bool noteOff = type == 0x80 || (type == 0x90 && data2 == 0);
    const bool controller = type == 0xB0;

    // The performance grid comes before the assignments: a note it takes can't also tap the tempo
    // or switch the fade. A grid of 8 by 4 takes notes 0 to 31. Only the press is taken here; the
    // release runs on to the end and has no effect.
    if (noteOn && channel == DmxUniverse::perfPanelMidiCh.load (relaxed) &&
        (int) data1 < DmxUniverse::perfPanelCols.load (relaxed) * DmxUniverse::perfPanelRows.load (relaxed))
    {
        MidiEvent event;
        event.kind = MidiEvent::performanceNote;
        event.status = status;
        event.data1 = data1;
        event.data2 = data2;
        midiEvents->push (event);
        return true;
    }

    if (!(noteOn || noteOff || controller))
        return false;

    // Compares channel and number in one place for the fade and level assignments. Number byte
    // 0x87 answers to note 7 only, because as a signed byte it is negative and equals no
    // controller; 0x07 answers to controller 7 and to note 7. A note off matches neither.
    auto& m = midiAssignments();
    const auto matches = [&] (std::uint8_t channelByte, std::uint8_t numberByte)
    {
        if (channel != channelByte)
            return false;

        return (controller && controllerMatches (numberByte, data1)) || (noteOn && data1 == (numberByte & 0x7F));
    };

    // Tap tempo: a controller above 64, or a note when the assignment is a note.
    const std::uint8_t tapNumber = m.tapTempoCc.load (relaxed);

    if (channel == m.tapTempoCh.load (relaxed) && ((controller && controllerMatches (tapNumber, data1) && data2 > 64) ||
                                                   (noteOn && data1 == (tapNumber & 0x7F) && (tapNumber & 0x80) != 0)))
    {
        MidiEvent event;
        event.kind = MidiEvent::tap;
        // The time is taken on arrival, not when the timer empties the queue, so the timer's delay
        // does not distort the measured tempo.
        event.timeMs = juce::Time::getMillisecondCounter();
        midiEvents->push (event);
        return true;
    }

    auto& fadeTime = DmxUniverse::fadeTime;
    auto& fadeOverride = DmxUniverse::fadeOverride;

    if (matches (m.midiFadeOnCh.load (relaxed), m.midiFadeOnCc.load (relaxed)))
    {
        // Each press toggles the override. A controller value of 64 or less, such as the release
        // of a button, changes nothing but is still consumed by the return below.
        if (noteOn || data2 > 64)
        {
            MidiEvent event;

            if (!fadeOverride.load (relaxed))
            {
                fadeOverride.store (true, relaxed);
                // The normal fade time has to be saved before the next line overwrites it, since
                // switching the override off restores it from here.
                DmxUniverse::savedFadeTime.store (fadeTime.load (relaxed), relaxed);
                fadeTime.store (DmxUniverse::overrideFadeTime.load (relaxed), relaxed);
                event.kind = MidiEvent::fadeOverrideOn;
            }
            else
            {
                fadeOverride.store (false, relaxed);
                fadeTime.store (DmxUniverse::savedFadeTime.load (relaxed), relaxed);
                event.kind = MidiEvent::fadeOverrideOff;
            }

            midiEvents->push (event);
        }

        return true;
    }

    if (matches (m.midiFadeCh.load (relaxed), m.midiFadeCc.load (relaxed)))
    {
        // Values 0 to 100 give 0 to 10 seconds in tenths, values above that add whole seconds: 50
        // gives 5.0 s, 101 gives 11 s and 127 gives 37 s.
        const int v = data2;
        const float seconds = v > 100 ? (float) (v - 100) + 10.0f : (float) v * 0.1f;
        DmxUniverse::overrideFadeTime.store (seconds, relaxed);

        // While the override is off the new time is only remembered, and the running fade time
        // changes once the override is switched on.
        if (fadeOverride.load (relaxed))
            fadeTime.store (seconds, relaxed);

        MidiEvent event;
        event.kind = MidiEvent::fadeTimeSet;
        event.value = seconds;
        midiEvents->push (event);
        return true;
    }

    // The factor is 2/127, so the full value 127 gives a level of about 2.0 and 64 gives about
    // 1.0. Nothing is queued, because setting the level is the whole action.
    if (matches (m.audioLevelCh.load (relaxed), m.audioLevelCc.load (relaxed)))
        universe.setAudioLevel ((float) data2 * 0.015748031f);

    return true;
}

// Empties the queue completely on each call, in order of arrival, so several taps between two
// timer calls are still counted one by one.
void DmxUniverseControl::handleQueuedMidi()
{
    MidiEvent event;

    while (midiEvents->pop (event))
    {
        switch (event.kind)
        {
            case MidiEvent::performanceNote:
            {
                const auto note = (size_t) event.data1;
                const auto& banks = universe.getConfig().getPerfBankNames();
                const auto& presets = universe.getConfig().getPerfPresetNames();

                // The note indexes both lists. The grid size that admitted it is set apart from
                // the list lengths, so each length is checked, and a cell without a bank or preset
                // name loads nothing.
                if ((event.status & 0xF0) == 0x90 && event.data2 > 0 && note < banks.size() && note < presets.size() &&
                    banks[note].isNotEmpty() && presets[note].isNotEmpty())
                    ShowManager::instance().loadBankAndPreset (banks[note], presets[note]);

                break;
            }

            case MidiEvent::tap:
                // Uses the arrival time stored in the event; tapTempo() would take the present
                // time instead.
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

//==============================================================================
void DmxUniverseControl::tapTempo()
{
    tapTempoAt (juce::Time::getMillisecondCounter());
}

void DmxUniverseControl::tapTempoAt (std::uint32_t nowMs)
{
    // The first tap of a series restarts the oscillators of the universe and of SpaceFx together,
    // so they begin on the beat. A single tap gives no tempo yet.
    switch (taps.tap (nowMs))
    {
        case TapTempo::Result::sequenceStarted:
            universe.resyncOscillators();
            SpaceFx::getInstance()->resyncOscillators();
            break;

        case TapTempo::Result::tempoChanged:
            // Without a root compound or host info the tempo goes nowhere else, but getTapBpm()
            // still reports it.
            if (rootCompound != nullptr && rootCompound->getHostInfo() != nullptr)
                rootCompound->getHostInfo()->setTempo (taps.getTempo());
            break;

        case TapTempo::Result::ignored:
            break;
    }
}

//==============================================================================
void DmxUniverseControl::handleFootswitch (int code)
{
    // Preset controls are looked for among the children of the universe's parent, so a universe
    // whose parent is not a compound ignores the footswitch.
    auto* compound = dynamic_cast<CompoundModule*> (universe.getParent());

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
                // Runs once for each PresetControl found. With two of them the second tap follows
                // almost at once and is dropped by the 150 ms limit, so one press counts once;
                // with none, the press does not tap.
                tapTempo();
                break;
            default:
                break;
        }
    }
}
