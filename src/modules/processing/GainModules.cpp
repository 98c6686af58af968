/*
 * Scales, quantises, inverts or pans audio in small modules that need no filter state. A parameter
 * tick reads the module's one parameter and leaves a target gain, a bit depth or a mode in
 * members; process() reads those for each block, fills the module's own buffers and hands them to
 * the output pin. Volume and panning glide to a new gain sample by sample, while bit depth and
 * inversion mode switch at once. Constructors read their parameter right after joining the clock,
 * except in the inverter, whose stereo form waits for a tick and whose mono form has nothing to
 * read.
 */
#include "modules/processing/GainModules.h"
#include "modules/processing/ModuleSupport.h"

#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/VolParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include <cmath>
#include <memory>

namespace
{
// The most samples a process() call may bring. outputBlock() accepts only buffers of exactly this
// length, so a module passing it buffers of another size would not compile.
constexpr int blockSize = 64;

using module_support::joinParamClock;
using module_support::leaveParamClock;

/** "Vol": created on the hard range -100..100 dB, then narrowed to the working range -30..30. */
VolParam* makeVolParam (ADspModule& module)
{
    auto* param = new VolParam (&module, "Vol", -100.0f, 100.0f, 0.0f, true);
    param->setMin (-30.0f);
    param->setMax (30.0f);
    param->setHelpKey ("VolumeA");
    return param;
}

/** The first numChannels buffers as a block. */
template <int numChannels, size_t numBuffers>
ChannelBlock<numChannels> outputBlock (const std::array<std::array<float, blockSize>, numBuffers>& buffers) noexcept
{
    // More buffers than channels is allowed: a module built for either width passes the same
    // buffers for mono and stereo. Asking for more channels than there are buffers fails to
    // compile.
    static_assert (numChannels <= (int) numBuffers);
    // The block only points into the caller's buffers, so it must not outlive them.
    ChannelBlock<numChannels> block{};

    for (size_t c = 0; c < numChannels; ++c)
        block[c] = buffers[c].data();

    return block;
}

/** A level in dB as a linear gain, computed in double precision. */
float decibelsToGain (float decibels) noexcept
{
    // At the ends of the "Vol" working range, 30 dB gives 10^1.5, about 31.6, and -30 dB about
    // 0.0316. Even the lowest setting therefore attenuates without muting.
    return (float) std::pow (10.0, (double) decibels * 0.05);
}
} // namespace

//==============================================================================
template <int numChannels>
AudioVolume<numChannels>::AudioVolume (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName (numChannels == 2 ? "VolumeSt" : "Volume");

    // The empty template argument list leaves the width at its default, and the requires clauses
    // on the two overloads of processBlock() decide which one the pin gets.
    Pins::add (*this, input = new typename Pins::Input (this, "In", &AudioVolume::processBlock<>, false));
    Pins::add (*this, output = new typename Pins::Output (this, "Out", false));
    addParam (volParam = makeVolParam (*this));

    setHelpKey ("Volume");
    joinParamClock (*this);
    // Reads "Vol" at once, so that the first block does not depend on the clock having ticked.
    paramClockTick (0);
}

template <int numChannels> AudioVolume<numChannels>::~AudioVolume()
{
    // Ends the ticks before the gain state that paramClockTick() writes is destroyed.
    leaveParamClock (*this);
}

template <int numChannels> void AudioVolume<numChannels>::sampleRateChanged()
{
    // Only the stereo form stops its smoother on a change of rate; the mono form lets a ramp run
    // on.
    if constexpr (numChannels == 2)
        gain.stop();
}

template <int numChannels> void AudioVolume<numChannels>::paramClockTick (int)
{
    const float decibels = volParam->getValueAt (0);

    // An unchanged level skips the pow() and leaves the smoother's target alone.
    if (decibels == lastDb)
        return;

    lastDb = decibels;
    gain.setTarget (decibelsToGain (decibels));
}

// Being a member template, the overload for the other width is not compiled by the explicit
// instantiations below; its call to process() is written for a different channel count.
template <int numChannels>
template <int width>
int AudioVolume<numChannels>::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
    requires (width == 1)
{
    return process ({samples}, numSamples, latency, silent);
}

template <int numChannels>
template <int width>
int AudioVolume<numChannels>::processBlock (const float* left, const float* right, int numSamples, int latency,
                                            bool silent) noexcept requires (width == 2)
{
    return process ({left, right}, numSamples, latency, silent);
}

template <int numChannels>
int AudioVolume<numChannels>::process (const ChannelBlock<numChannels>& block, int numSamples, int latency,
                                       bool silent) noexcept
{
    // The loops write numSamples entries without a clamp, so callers have to keep to this limit.
    // With zero samples the loops do nothing and write() still runs, passing the latency on with
    // nothing added.
    jassert (numSamples <= blockSize);

    // Tested once per block: a settled gain is read once, and a ramp that ends inside the block is
    // carried on through next() to the block's last sample.
    if (!gain.isRamping())
    {
        const float g = gain.getTarget();

        for (int i = 0; i < numSamples; ++i)
            for (size_t c = 0; c < numChannels; ++c)
                buffers[c][(size_t) i] = block[c][i] * g;
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Taken once per sample position, outside the channel loop. Calling it per channel
            // would advance a stereo ramp twice as fast and give the two sides different gains.
            const float g = gain.next();

            for (size_t c = 0; c < numChannels; ++c)
                buffers[c][(size_t) i] = block[c][i] * g;
        }
    }

    return Pins::write (*output, outputBlock<numChannels> (buffers), numSamples, latency, silent);
}

// The member definitions live in this source file, so both widths are instantiated here for other
// sources to link against.
template class AudioVolume<1>;
template class AudioVolume<2>;

//==============================================================================
BitCrusher::BitCrusher (int typeId, const juce::String& name, int variant, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), stereo (variant != 0)
{
    setClassName ("BitCrusher");

    if (stereo)
    {
        addInputPinS (inputS = new InputPinS (this, "In", &BitCrusher::processBlock, false));
        addOutputPinS (outputS = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInputPinM (inputM = new InputPinM (this, "In", &BitCrusher::processBlock, false));
        addOutputPinM (outputM = new OutputPinM (this, "Out", false));
    }

    addParam (bitsParam = new IntegerParam (this, "Bits", 1.0f, 16.0f, 8.0f, true));
    bitsParam->setHelpKey ("BitCrusherA");

    setHelpKey ("BitCrusher");
    joinParamClock (*this);
    // Sets the bit depth and both factors before the first block, as crush() relies on all of them
    // agreeing.
    readBits();
}

BitCrusher::~BitCrusher()
{
    leaveParamClock (*this);
}

void BitCrusher::paramClockTick (int)
{
    readBits();
}

void BitCrusher::readBits() noexcept
{
    // The parameter keeps to 1..16; the clamp only guards the shifts below.
    bits = juce::jlimit (1, 16, (int) bitsParam->getValueAt (0));
    // One bit goes to the sign: 8 bits give a scale of 128, so steps of 1/128, and 1 bit gives a
    // scale of 1, which leaves -1, 0 and 1 as outputs.
    scale = (float) (1 << (bits - 1));
    // The scale is a power of two, so its reciprocal is exact in a float and multiplying by it
    // loses nothing against a division.
    reciprocal = 1.0f / scale;
}

float BitCrusher::crush (float x) const noexcept
{
    // Clamped to full scale before the conversion to an integer, so that the conversion is defined
    // for every input: a NaN becomes 0, anything beyond +-1 (infinities included) becomes +-1.
    const float clamped = x >= -1.0f ? (x <= 1.0f ? x : 1.0f) : (x < -1.0f ? -1.0f : 0.0f);

    // The integer nearest to x * scale, halves away from zero: truncate 2 x * scale, and move an odd
    // result one further from zero.
    auto k = (int) (clamped * scale * 2.0f);

    // At 8 bits, 0.302 * 256 is 77.3, truncated to 77; being odd it becomes 78, which stands for
    // 39/128. An input of 0.3 gives 76, already even, and stays at 38/128. The sign test moves -77
    // to -78, so both polarities round alike.
    if ((k & 1) != 0)
        k += k > 0 ? 1 : -1;

    // The 0.5 undoes the doubling made before the truncation.
    return (float) k * reciprocal * 0.5f;
}

int BitCrusher::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return process<1> ({samples}, numSamples, latency, silent);
}

int BitCrusher::processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    return process<2> ({left, right}, numSamples, latency, silent);
}

template <int numChannels>
int BitCrusher::process (const ChannelBlock<numChannels>& block, int numSamples, int latency, bool silent) noexcept
{
    // A precondition, as the loops below do not clamp. The crusher keeps nothing from one sample
    // to the next, so blocks can be split anywhere while the bit depth stays the same.
    jassert (numSamples <= blockSize);

    for (size_t c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffers[c][(size_t) i] = crush (block[c][i]);

    using Pins = ChannelPins<numChannels>;
    // Selects the mono or stereo pin by the channel count; the constructor created only that one.
    return Pins::write (*Pins::pick (outputM, outputS), outputBlock<numChannels> (buffers), numSamples, latency,
                        silent);
}

//==============================================================================
InvertPhase::InvertPhase (int typeId, const juce::String& name, double rate, int variant, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), stereo (variant != 0)
{
    setClassName ("InvertPhase");

    if (stereo)
    {
        addInputPinS (inputS = new InputPinS (this, "In", &InvertPhase::processBlock, false));
        addOutputPinS (outputS = new OutputPinS (this, "Out", false));

        // The positions matter: process() compares the choice index with 0 for "Left" and 1 for
        // "Right", and any other value flips both sides.
        static const char* const entries[] = {"Left", "Right", "Both"};
        addParam (invertParam = new EnumParam (this, "Invert", entries, 3));
        invertParam->setHelpKey ("InvertPhaseA");

        setHelpKey ("InvertPhase");
        // Only the stereo form joins, since it alone has a parameter to follow.
        joinParamClock (*this);
    }
    else
    {
        addInputPinM (inputM = new InputPinM (this, "In", &InvertPhase::processBlock, false));
        addOutputPinM (outputM = new OutputPinM (this, "Out", false));
        setHelpKey ("InvertPhaseB");
    }
}

InvertPhase::~InvertPhase()
{
    // Also runs for the mono form, which never joined, so leaveParamClock() has to accept a module
    // that is not on the clock.
    leaveParamClock (*this);
}

void InvertPhase::paramClockTick (int)
{
    // The mono form has no "Invert" parameter, so the pointer is null there and modeIndex stays as
    // it was.
    if (invertParam != nullptr)
        modeIndex = invertParam->getIndex (true, false);
}

int InvertPhase::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return process<1> ({samples}, numSamples, latency, silent);
}

int InvertPhase::processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    return process<2> ({left, right}, numSamples, latency, silent);
}

template <int numChannels>
int InvertPhase::process (const ChannelBlock<numChannels>& block, int numSamples, int latency, bool silent) noexcept
{
    jassert (numSamples <= blockSize);

    // Mono flips its only channel; stereo flips the left one unless the mode is "Right", the right
    // one unless it is "Left".
    const bool flips[] = {numChannels == 1 || modeIndex != 1, modeIndex != 0};

    // Mode 0 gives {true, false}, mode 1 {false, true} and mode 2 {true, true}. The mono form
    // reads just the first entry, which is true whatever the mode.
    for (size_t c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffers[c][(size_t) i] = flips[c] ? -block[c][i] : block[c][i];

    using Pins = ChannelPins<numChannels>;
    return Pins::write (*Pins::pick (outputM, outputS), outputBlock<numChannels> (buffers), numSamples, latency,
                        silent);
}

//==============================================================================
namespace
{
/** "Position": 0 (left) .. 1 (right), centred, smoothed. */
ADspParam* makePositionParam (ADspModule& module, const char* helpKey)
{
    // The range is chosen to serve directly as a gain: the position is the right side's factor and
    // 1 minus the position the left side's.
    auto* param = new ADspParam (&module, "Position", 0.0f, 1.0f, 0.5f, false, true);
    param->setHelpKey (helpKey);
    return param;
}
} // namespace

template <int numInputChannels>
AudioPanner<numInputChannels>::AudioPanner (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    constexpr bool stereo = numInputChannels == 2;

    setClassName (stereo ? "PannerS" : "Panner");

    // The input pin follows the template's width, while the output is stereo in both forms.
    InputPins::add (*this, input = new typename InputPins::Input (this, "In", &AudioPanner::processBlock<>, false));
    addOutputPinS (output = new OutputPinS (this, "Out", false));
    addParam (positionParam = makePositionParam (*this, stereo ? "PannerSA" : "PannerA"));

    setHelpKey (stereo ? "PannerS" : "Panner");
    joinParamClock (*this);
    // Sets the left gain's target and lastPosition together before the first block; process()
    // needs both.
    paramClockTick (0);
}

template <int numInputChannels> AudioPanner<numInputChannels>::~AudioPanner()
{
    leaveParamClock (*this);
}

template <int numInputChannels> void AudioPanner<numInputChannels>::paramClockTick (int)
{
    const float position = positionParam->getValueAt (0);

    if (position == lastPosition)
        return;

    lastPosition = position;
    // Only the left gain is smoothed, and the right one is derived from it. The law is linear:
    // position 0.25 gives 0.75 left and 0.25 right, and the centre gives 0.5 on each side.
    leftGain.setTarget (1.0f - position);
}

template <int numInputChannels>
template <int width>
int AudioPanner<numInputChannels>::processBlock (const float* samples, int numSamples, int latency,
                                                 bool silent) noexcept requires (width == 1)
{
    // The mono input feeds both sides from the same buffer, so one process() serves both forms.
    return process (samples, samples, numSamples, latency, silent);
}

template <int numInputChannels>
template <int width>
int AudioPanner<numInputChannels>::processBlock (const float* left, const float* right, int numSamples, int latency,
                                                 bool silent) noexcept requires (width == 2)
{
    return process (left, right, numSamples, latency, silent);
}

template <int numInputChannels>
int AudioPanner<numInputChannels>::process (const float* left, const float* right, int numSamples, int latency,
                                            bool silent) noexcept
{
    jassert (numSamples <= blockSize);

    if (!leftGain.isRamping())
    {
        const float gl = leftGain.getTarget();
        // Once settled, the left target is 1 - lastPosition, so the position itself is the right
        // gain and needs no second smoother.
        const float gr = lastPosition;

        for (int i = 0; i < numSamples; ++i)
        {
            // Each side is scaled on its own and nothing crosses over: with a stereo input,
            // position 0 silences the right channel rather than moving it to the left.
            bufferLeft[(size_t) i] = left[i] * gl;
            bufferRight[(size_t) i] = right[i] * gr;
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float gl = leftGain.next();
            bufferLeft[(size_t) i] = left[i] * gl;
            // Derived from the same step of the ramp, so the two gains add up to 1 throughout the
            // glide, as they do at rest.
            bufferRight[(size_t) i] = right[i] * (1.0f - gl);
        }
    }

    return output->write (bufferLeft.data(), bufferRight.data(), numSamples, latency, silent);
}

// Emits the mono-input and stereo-input forms, whose member definitions are in this source file.
template class AudioPanner<1>;
template class AudioPanner<2>;

//==============================================================================
void registerGainModules (DspModuleFactory& factory)
{
    using Module = std::unique_ptr<ADspModule>;

    // Volume and panner register a separate class name for each width, so their creators ignore
    // the variant.
    factory.registerClass ("Volume",
                           [] (const ModuleCreateArgs& a) -> Module
                           { return std::make_unique<Volume> (a.typeId(), a.displayName(), a.rate(), a.parent); });

    factory.registerClass ("VolumeSt",
                           [] (const ModuleCreateArgs& a) -> Module
                           { return std::make_unique<VolumeSt> (a.typeId(), a.displayName(), a.rate(), a.parent); });

    // Here the variant selects the width: zero makes the mono form, anything else the stereo one.
    factory.registerClass (
        "BitCrusher",
        [] (const ModuleCreateArgs& a) -> Module
        { return std::make_unique<BitCrusher> (a.typeId(), a.displayName(), a.variant(), a.rate(), a.parent); });

    // Mind the argument order: this constructor takes the rate before the variant, BitCrusher the
    // variant before the rate. Both are plain numbers, so swapping them would still compile
    // through implicit conversion.
    factory.registerClass (
        "InvertPhase",
        [] (const ModuleCreateArgs& a) -> Module
        { return std::make_unique<InvertPhase> (a.typeId(), a.displayName(), a.rate(), a.variant(), a.parent); });

    factory.registerClass ("Panner",
                           [] (const ModuleCreateArgs& a) -> Module
                           { return std::make_unique<Panner> (a.typeId(), a.displayName(), a.rate(), a.parent); });

    factory.registerClass ("PannerS",
                           [] (const ModuleCreateArgs& a) -> Module
                           { return std::make_unique<PannerS> (a.typeId(), a.displayName(), a.rate(), a.parent); });
}
