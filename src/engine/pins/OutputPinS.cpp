/*
 * Sends a stereo block to the connected pins in connection order and returns the lowest latency
 * they answer. Calls go through a target list stored beside the pin list, which saves write a look
 * at the pins; connect and remove change both lists together.
 */
#include "engine/pins/OutputPinS.h"

#include "engine/graph/ADspModule.h"

#include <algorithm>

OutputPinS::OutputPinS (ADspModule* ownerModule, const juce::String& pinName, bool isExposed)
    : ADspConnectable (ownerModule, pinName, isExposed)
{
    setClassName ("OutputPinS");
    setHelpKey ("OutputPinS");
}

OutputPinS::~OutputPinS() = default;

void OutputPinS::connect (InputPinS* pin)
{
    jassert (pin != nullptr);

    connectedPins.push_back (pin);
    // The copied callback cannot go stale, because a pin's callback is const.
    pinTargets.push_back ({pin->getOwner(), pin->getCallback()});
    pin->connect (this);
}

void OutputPinS::remove (InputPinS* pin) noexcept
{
    // The target list runs parallel to the pin list, so the pin's index names its target.
    const auto found = std::find (connectedPins.begin(), connectedPins.end(), pin);

    if (found == connectedPins.end())
        return;

    pinTargets.erase (pinTargets.begin() + (found - connectedPins.begin()));
    connectedPins.erase (found);
}

int OutputPinS::write (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    int best = noSinkLatency;

    for (size_t i = 0; i < pinTargets.size(); ++i)
    {
        const auto& target = pinTargets[i];
        const int answer = (target.module->*target.callback) (left, right, numSamples, latency, silent);

        if (answer >= 0 && answer < best)
            best = answer;
    }

    // An untouched limit means no pin gave a usable latency, which includes an output with no
    // pins.
    return best == noSinkLatency ? -1 : best;
}

void OutputPinS::setActive (bool silent)
{
    for (size_t i = 0; i < connectedPins.size(); ++i)
    {
        auto* pin = connectedPins[i];
        // The flag changes before the owner is called, so the owner can read the new state from
        // the pin.
        pin->setInputActive (!silent);
        pin->getOwner()->setInputActive (pin, silent);
    }
}
