/*
 * Takes parameters and receivers back out of the root's lists; the parameter removals report
 * whether an entry was found, the receiver removal reports nothing.
 */
#include "engine/graph/EngineRoot.h"

#include "engine/core/ListHelpers.h"

EngineRoot::EngineRoot (bool additive) : additiveModulation (additive) {}

EngineRoot::~EngineRoot() = default;

bool EngineRoot::removeMidiCcParam (ADspParam* param) noexcept
{
    return midiCcParams.removeFirst (param);
}

bool EngineRoot::removeMidiNrpnParam (ADspParam* param) noexcept
{
    return midiNrpnParams.removeFirst (param);
}

void EngineRoot::removeMidiReceiver (MidiReceiver* receiver) noexcept
{
    removeFirst (midiReceivers, receiver);
}
