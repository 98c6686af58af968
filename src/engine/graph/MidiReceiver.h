#pragma once

#include <cstdint>

/**
    The interface of modules that take MIDI (the preset controller, the DMX universe, the pad
    sampler, the MIDI note and controller modules).

    A receiver appends itself to the root compound's receiver list when it is constructed and removes
    itself when it is destroyed; the root dispatches the host block's events to that list in list
    order, on the audio thread, after the block's audio.
*/
class MidiReceiver
{
public:
    virtual ~MidiReceiver() = default;

    /** True when the module takes note-on, note-off and pitch bend. */
    virtual bool wantsNotes() = 0;

    /** True when the module takes control changes. */
    virtual bool wantsControllers() = 0;

    /** True when the module takes program changes. */
    virtual bool wantsProgramChanges() = 0;

    /**
        Handles one event: its status byte and two data bytes, its sample position within the host
        block, and the pass flag of the note dispatch (false on the first pass over the receivers,
        true on the second). Returns true when the module used the event. Audio thread.
    */
    virtual bool handleMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int samplePosition,
                             bool pass) = 0;
};
