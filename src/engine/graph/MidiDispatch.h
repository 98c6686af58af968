#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class ADspParam;
class EngineRoot;

/** One MIDI event of a host block, as the processor hands it to the engine. */
struct MidiEventRecord
{
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    int samplePosition = 0;
};

/**
    The user's MIDI channels, read from the settings at start-up: the channel the engine listens
    on (0 = every channel), the bank channel and the preset channel (1..16).
*/
struct MidiChannelSettings
{
    int midiChannel = 0;
    int bankChannel = 15;
    int presetChannel = 16;

    /** Whether events on the channel (1..16) reach the engine: every channel while midiChannel is 0. */
    bool keeps (int channel) const noexcept
    {
        return midiChannel == 0 || channel == midiChannel || channel == bankChannel || channel == presetChannel;
    }
};

/**
    Hands a block's MIDI events to the engine: the parameters with a controller, note or NRPN
    assigned, and the modules that take MIDI (the root's receiver list).

    Events on channels the engine does not listen on are dropped. The notes of the bank channel go
    first, in their own order; the other events follow in theirs. Then, event by event:
    - an NRPN sequence (controllers 99 and 98, optionally 6 and then 38) sets the parameters with
      that NRPN, from value / 16384; no receiver sees these controllers;
    - a program change goes to the receivers that want program changes;
    - a controller goes to the receivers that want controllers, then sets the parameters with that
      controller, from value / 127;
    - pitch bend goes to the receivers that want notes;
    - a note raises the parameters with that note towards their maximum by its velocity and a note
      off (or a note on with velocity 0) returns them to where they were; then it goes to the
      receivers that want notes until one uses it, and when none does, to them again in the second
      pass;
    - anything else (aftertouch, system messages, clock) is dropped.
    A parameter's curve (0 linear, 1 cubic, 2 cube root) shapes the values from controllers, NRPNs
    and notes. The controller byte 255 means "no controller": such a parameter is never driven.

    dispatch() runs on the audio thread and allocates nothing: its queue is sized when the
    dispatcher is made. A block with more events than the queue holds is dispatched in consecutive
    windows of events, each ordered and dispatched as a block of its own (the bank-channel notes go
    first within their window). No event is lost, and a window ends before an NRPN sequence that the
    next events may still continue, so that the next window reads it whole.
*/
class MidiDispatcher
{
public:
    /** The smallest queue: a whole NRPN sequence fits in it. */
    static constexpr int minimumCapacity = 4;

    /** A dispatcher whose queue holds up to queueCapacity events (at least four) per window. Message thread. */
    explicit MidiDispatcher (int queueCapacity = 4096);

    /** The number of events one window holds. */
    int getQueueCapacity() const noexcept { return (int) queue.size(); }

    /** Filters, orders and dispatches the events to the root's parameters and receivers. Audio thread. */
    void dispatch (EngineRoot& root, std::span<const MidiEventRecord> events,
                   const MidiChannelSettings& channels) noexcept;

private:
    std::size_t findWindowEnd (std::span<const MidiEventRecord> events, std::size_t start,
                               const MidiChannelSettings& channels) const noexcept;
    std::size_t fillQueue (std::span<const MidiEventRecord> window, const MidiChannelSettings& channels) noexcept;
    void dispatchQueue (EngineRoot& root, std::size_t count) noexcept;

    std::size_t dispatchNrpn (EngineRoot& root, std::size_t index, std::size_t count) noexcept;
    static void dispatchController (EngineRoot& root, const MidiEventRecord& event) noexcept;
    static void dispatchNote (EngineRoot& root, const MidiEventRecord& event) noexcept;

    /** The queue's storage, sized once; dispatch() uses its first entries and never resizes it. */
    std::vector<MidiEventRecord> queue;

    JUCE_DECLARE_NON_COPYABLE (MidiDispatcher)
};
