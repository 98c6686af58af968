#pragma once

#include "dmx/universe/TapTempo.h"
#include "engine/core/SpscQueue.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

class CompoundModule;
class DmxUniverse;

//==============================================================================
/**
    The universe's lighting control from outside: the MIDI assignments and learned keys, the MIDI
    events handed from the audio thread to the timer, tap tempo and the footswitch.

    Threads:
    - handleMidi() runs on the audio thread; it changes only atomics (the universe's fade override,
      fade time and audio level) and queues the rest on a fixed-size single-producer queue.
    - handleQueuedMidi(), tapTempo(), tapTempoAt() and handleFootswitch() run on the message thread
      (the universe's timer); the tap state is theirs alone.
    - the assignments are relaxed atomics, safe from any thread; the key descriptions are for the
      message thread.
*/
class DmxUniverseControl
{
public:
    /** The lighting MIDI assignments: a channel byte 1..16 (0 none) and a number byte (bit 7 marks a note). */
    struct MidiAssignments
    {
        std::atomic<std::uint8_t> tapTempoCh{0}, tapTempoCc{0};
        std::atomic<std::uint8_t> midiFadeCh{0}, midiFadeCc{0};
        std::atomic<std::uint8_t> midiFadeOnCh{0}, midiFadeOnCc{0};
        std::atomic<std::uint8_t> audioLevelCh{0}, audioLevelCc{0};
    };

    /**
        The learned key presses as their text descriptions (juce::KeyPress::createFromDescription
        form; the editor parses them): tapTempoKey, midiFadeOnKey, nextBankKey, prevBankKey,
        nextPresetKey, prevPresetKey. Message thread.
    */
    struct KeyDescriptions
    {
        juce::String tapTempo, midiFadeOn, nextBank, prevBank, nextPreset, prevPreset;
    };

    /** The process-wide assignments and keys. */
    static MidiAssignments& midiAssignments() noexcept;
    static KeyDescriptions& keyDescriptions() noexcept;

    /** Reads the assignments and keys from the settings (missing ones read 0 or empty). Message thread. */
    static void readAssignments();

    /** The control of the universe; rootCompound (may be null) takes the tapped tempo. */
    DmxUniverseControl (DmxUniverse& owner, CompoundModule* rootCompound);
    ~DmxUniverseControl();

    /** Classifies the event and queues what it asks for; true for every note and controller. Audio thread. */
    bool handleMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept;

    /** Carries out the queued MIDI events: performance-grid loads, taps and status texts. Message thread. */
    void handleQueuedMidi();

    /** One tap at the current millisecond counter. Message thread. */
    void tapTempo();

    /**
        One tap at the given millisecond counter value: taps closer than 150 ms are ignored, a pause
        above 1.5 s restarts the oscillators and a new series, otherwise the averaged tempo (60..360
        bpm) goes to the host.
    */
    void tapTempoAt (std::uint32_t nowMs);

    /** Footswitch codes 1..9 on every PresetControl beside the universe. Message thread. */
    void handleFootswitch (int code);

    double getTapBpm() const noexcept { return taps.getTempo(); }
    double getTapCount() const noexcept { return taps.getCount(); }
    std::uint32_t getTapLastMs() const noexcept { return taps.getLastMs(); }

private:
    /** A MIDI action queued by handleMidi() for the timer. */
    struct MidiEvent
    {
        enum Kind : std::uint8_t
        {
            performanceNote,
            tap,
            fadeOverrideOn,
            fadeOverrideOff,
            fadeTimeSet
        };

        Kind kind = performanceNote;
        std::uint8_t status = 0, data1 = 0, data2 = 0;
        std::uint32_t timeMs = 0;
        float value = 0.0f;
    };

    /** The MIDI actions from the audio thread (producer) to the timer (consumer). */
    using MidiEventFifo = SpscQueue<MidiEvent, 256>;

    DmxUniverse& universe;
    CompoundModule* const rootCompound;
    std::unique_ptr<MidiEventFifo> midiEvents;

    TapTempo taps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DmxUniverseControl)
};
