/*
 * Builds the mono and the stereo terminator from one template: a block arriving at the input pin
 * goes through passThrough straight to the output pin's write. The two pins get opposite flags
 * from isInput, so one constructor serves both directions.
 */
#include "engine/pins/Terminator.h"

#include "engine/params/ADspParam.h"

template <int numChannels>
AudioTerminator<numChannels>::AudioTerminator (int typeId, const juce::String& name, double rate, bool isInput,
                                               ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    constexpr bool stereo = numChannels == 2;

    setClassName (stereo ? "TerminatorS" : "Terminator");

    if constexpr (stereo)
        setHelpKey (isInput ? "TerminatorS" : "TerminatorSA");
    else
        setHelpKey (isInput ? "Terminator" : "TerminatorA");

    input = new typename Pins::Input (this, stereo ? "St In" : "Mono In", &AudioTerminator::passThrough<>, isInput);
    Pins::add (*this, input);

    output = new typename Pins::Output (this, stereo ? "St Out" : "Mono Out", !isInput);
    Pins::add (*this, output);

    isInputParam = new ADspParam (this, "IsInput", 0.0f, 1.0f, isInput ? 1.0f : 0.0f, true, false);
    addParam (isInputParam);
}

// The header declares these instantiations extern, so without them here the constructor would be
// missing at link time.
template class AudioTerminator<1>;
template class AudioTerminator<2>;
