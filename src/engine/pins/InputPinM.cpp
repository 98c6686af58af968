/*
 * Passes blocks from an output to a member function of the owning module and keeps the pin's side
 * of the connection. The output lists the pin before it calls connect, and disconnect takes it off
 * that list again, so both sides agree.
 */
#include "engine/pins/InputPinM.h"

#include "engine/graph/ADspModule.h"
#include "engine/pins/OutputPinM.h"

namespace
{
/** The class name, which is also the help key; one shared copy for every pin and parameter. */
const juce::String& inputPinMClassName()
{
    static const juce::String text ("InputPinM");
    return text;
}
} // namespace

InputPinM::InputPinM (ADspModule* ownerModule, const juce::String& pinName, Callback moduleCallback, bool isExposed,
                      bool isParameter)
    : ADspConnectable (ownerModule, pinName, isExposed), callback (moduleCallback), parameter (isParameter)
{
    setClassName (inputPinMClassName());
    setHelpKey (inputPinMClassName());
}

InputPinM::~InputPinM() = default;

void InputPinM::connect (OutputPinM* output)
{
    // Reconnecting to the same output works: it has listed the pin twice by now, and remove takes
    // out one entry.
    if (connectedOutput != nullptr)
        disconnect();

    if (output == nullptr)
        return;

    connectedOutput = output;

    if (!parameter)
        getOwner()->monoInputConnected (this);
}

void InputPinM::disconnect()
{
    if (connectedOutput == nullptr)
        return;

    connectedOutput->remove (this);
    connectedOutput = nullptr;
    // The owner is told last, so it already sees the pin as unconnected.
    getOwner()->monoInputDisconnected (this);
}

int InputPinM::push (const float* samples, int numSamples) noexcept
{
    return deliver (samples, numSamples, 0, false);
}

int InputPinM::deliver (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    if (callback == nullptr)
        return -1;

    return (getOwner()->*callback) (samples, numSamples, latency, silent);
}
