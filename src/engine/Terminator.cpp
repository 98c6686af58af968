/*
 * Builds the modules that carry audio across an algorithm's edge, one class for mono and one for
 * stereo. Each constructor hooks passThrough() to the input pin as its handler, so a block pushed
 * into that pin goes straight on to the output pin within the same call.
 */
#include "engine/Terminator.h"

#include "engine/ADspParam.h"
#include "engine/InputPinM.h"
#include "engine/InputPinS.h"
#include "engine/OutputPinM.h"
#include "engine/OutputPinS.h"

Terminator::Terminator (int typeId, const juce::String& name, double rate, bool isInput, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("Terminator");
    setHelpKey (isInput ? "Terminator" : "TerminatorA");

    // The flag goes to this pin as it is and to the output pin negated, so the two pins always get
    // opposite settings.
    input = new InputPinM (this, "Mono In", &Terminator::passThrough, isInput);
    addInputPinM (input);

    // passThrough() dereferences output, so no block may reach the input pin before this is set.
    output = new OutputPinM (this, "Mono Out", !isInput);
    addOutputPinM (output);

    isInputParam = new ADspParam (this, "IsInput", 0.0f, 1.0f, isInput ? 1.0f : 0.0f, true, false);
    addParam (isInputParam);
}

int Terminator::passThrough (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return output->write (samples, numSamples, latency, silent);
}

//==============================================================================
TerminatorS::TerminatorS (int typeId, const juce::String& name, double rate, bool isInput, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("TerminatorS");
    setHelpKey (isInput ? "TerminatorS" : "TerminatorSA");

    input = new InputPinS (this, "St In", &TerminatorS::passThrough, isInput);
    addInputPinS (input);

    output = new OutputPinS (this, "St Out", !isInput);
    addOutputPinS (output);

    isInputParam = new ADspParam (this, "IsInput", 0.0f, 1.0f, isInput ? 1.0f : 0.0f, true, false);
    addParam (isInputParam);
}

int TerminatorS::passThrough (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    // Latency and the silent flag travel on unchanged, and the output pin's result becomes the
    // caller's.
    return output->write (left, right, numSamples, latency, silent);
}
