/*
 * Unregisters MIDI parameters and receivers by passing the matching list to one shared helper.
 */
#include "engine/EngineRoot.h"

#include "engine/ListHelpers.h"

EngineRoot::EngineRoot (bool additive) : additiveModulation (additive) {}

EngineRoot::~EngineRoot() = default;

bool EngineRoot::removeMidiCcParam (ADspParam* param) noexcept
{
    return removeFirst (midiCcParams, param);
}

bool EngineRoot::removeMidiNrpnParam (ADspParam* param) noexcept
{
    return removeFirst (midiNrpnParams, param);
}

void EngineRoot::removeMidiReceiver (MidiReceiver* receiver) noexcept
{
    // The helper's result is dropped here, so callers, unlike those removing parameters, learn no
    // outcome.
    removeFirst (midiReceivers, receiver);
}
