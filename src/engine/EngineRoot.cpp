#include "engine/EngineRoot.h"

#include <algorithm>

namespace
{
template <typename T> bool removeFirst (std::vector<T*>& list, T* item) noexcept
{
    const auto found = std::find (list.begin(), list.end(), item);

    if (found == list.end())
        return false;

    list.erase (found);
    return true;
}
} // namespace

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
    removeFirst (midiReceivers, receiver);
}
