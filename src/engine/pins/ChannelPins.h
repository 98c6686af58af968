#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include <array>

/**
    The pins of an audio path of one channel (mono) or two (stereo), for modules written once for
    both: ChannelPins<1> is the mono pair, ChannelPins<2> the stereo one.

    A block travels as an array of channel pointers. A module whose pin callback forwards to a
    template over the channel count receives it from either pin type:

        int processBlock (const float* samples, int n, int latency, bool silent) noexcept
            { return process<1> ({samples}, n, latency, silent); }
        int processBlock (const float* left, const float* right, int n, int latency, bool silent) noexcept
            { return process<2> ({left, right}, n, latency, silent); }

    and the input pin's constructor picks the overload that matches its callback type.

    A class template over the channel count needs only the form of its own width. Each form is a
    member template over a width that defaults to the class's (an explicit instantiation of the
    class then compiles neither form, and the pin's constructor only the one of that width), and
    the pin is given &Module::processBlock<>:

        template <int width = numChannels>
        int processBlock (const float* samples, int n, int latency, bool silent) noexcept requires (width == 1);
        template <int width = numChannels>
        int processBlock (const float* left, const float* right, int n, int latency, bool silent) noexcept
            requires (width == 2);
*/
template <int numChannels> struct ChannelPins;

/** The samples of one block, one pointer per channel. */
template <int numChannels> using ChannelBlock = std::array<const float*, (size_t) numChannels>;

template <> struct ChannelPins<1>
{
    using Input = InputPinM;
    using Output = OutputPinM;

    /** Appends the pins to the module, which owns them. Message thread. */
    static void add (ADspModule& module, Input* pin) { module.addInputPinM (pin); }
    static void add (ADspModule& module, Output* pin) { module.addOutputPinM (pin); }

    /** Of the two outputs of a module that is mono or stereo by its variant, the one of this width. */
    static Output* pick (OutputPinM* mono, OutputPinS*) noexcept { return mono; }

    /** Writes a block to the output. Audio thread. */
    static int write (Output& output, const ChannelBlock<1>& block, int numSamples, int latency, bool silent) noexcept
    {
        return output.write (block[0], numSamples, latency, silent);
    }
};

template <> struct ChannelPins<2>
{
    using Input = InputPinS;
    using Output = OutputPinS;

    /** Appends the pins to the module, which owns them. Message thread. */
    static void add (ADspModule& module, Input* pin) { module.addInputPinS (pin); }
    static void add (ADspModule& module, Output* pin) { module.addOutputPinS (pin); }

    /** Of the two outputs of a module that is mono or stereo by its variant, the one of this width. */
    static Output* pick (OutputPinM*, OutputPinS* stereo) noexcept { return stereo; }

    /** Writes a block to the output. Audio thread. */
    static int write (Output& output, const ChannelBlock<2>& block, int numSamples, int latency, bool silent) noexcept
    {
        return output.write (block[0], block[1], numSamples, latency, silent);
    }
};
