/*
 * Carries stereo blocks from an output to the owning module's callback and holds the link back to
 * that output. Connecting replaces an earlier link, and the owner hears of the old one ending
 * before the new one begins.
 */
#include "engine/pins/InputPinS.h"

#include "engine/graph/ADspModule.h"
#include "engine/pins/OutputPinS.h"

InputPinS::InputPinS (ADspModule* ownerModule, const juce::String& pinName, Callback moduleCallback, bool isExposed)
    : ADspConnectable (ownerModule, pinName, isExposed), callback (moduleCallback)
{
    setClassName ("InputPinS");
    setHelpKey ("InputPinS");
}

InputPinS::~InputPinS() = default;

void InputPinS::connect (OutputPinS* output)
{
    if (connectedOutput != nullptr)
        disconnect();

    if (output == nullptr)
        return;

    connectedOutput = output;
    getOwner()->stereoInputConnected (this);
}

void InputPinS::disconnect()
{
    if (connectedOutput == nullptr)
        return;

    // The output drops the pin from its lists while the link is still known; the owner is called
    // once it is cleared.
    connectedOutput->remove (this);
    connectedOutput = nullptr;
    getOwner()->stereoInputDisconnected (this);
}

int InputPinS::push (const float* left, const float* right, int numSamples) noexcept
{
    return deliver (left, right, numSamples, 0, false);
}

int InputPinS::deliver (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    if (callback == nullptr)
        return -1;

    return (getOwner()->*callback) (left, right, numSamples, latency, silent);
}
