#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/pins/ChannelPins.h"

class ADspParam;

/**
    An audio input or output of an algorithm, of one channel (Terminator) or two (TerminatorS):
    blocks pushed into its input pin ("Mono In" / "St In") pass unchanged to its output pin
    ("Mono Out" / "St Out"). An input terminator exposes its input pin (the compound feeds it), an
    output terminator its output pin. Its "IsInput" parameter says which it is (1 or 0).
*/
template <int numChannels> class AudioTerminator : public ADspModule
{
public:
    using Pins = ChannelPins<numChannels>;

    /** An input terminator when isInput is true, else an output terminator. Message thread. */
    AudioTerminator (int typeId, const juce::String& name, double sampleRate, bool isInput, ADspModule* parent);

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    typename Pins::Input* getInput() const noexcept { return input; }
    typename Pins::Output* getOutput() const noexcept { return output; }
    ADspParam* getIsInputParam() const noexcept { return isInputParam; }

private:
    // The input pin's callback in the form of this width (see ChannelPins).
    template <int width = numChannels>
    int passThrough (const float* samples, int numSamples, int latency, bool silent) noexcept requires (width == 1)
    {
        return output->write (samples, numSamples, latency, silent);
    }

    template <int width = numChannels>
    int passThrough (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
        requires (width == 2)
    {
        return output->write (left, right, numSamples, latency, silent);
    }

    typename Pins::Input* input;
    typename Pins::Output* output;
    ADspParam* isInputParam;
};

extern template class AudioTerminator<1>;
extern template class AudioTerminator<2>;

/** The mono terminator: class "Terminator", pins "Mono In" and "Mono Out". */
class Terminator : public AudioTerminator<1>
{
public:
    using AudioTerminator::AudioTerminator;
};

/** The stereo terminator: class "TerminatorS", pins "St In" and "St Out". */
class TerminatorS : public AudioTerminator<2>
{
public:
    using AudioTerminator::AudioTerminator;
};
