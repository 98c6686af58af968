/*
 * Shapes signals sample by sample in three modules: folding at a threshold, squaring with
 * frequency division, and reduction to 16-bit steps with random offset. In each, paramClockTick()
 * copies the parameters into relaxed atomics, and the input pin's callback loads them once per
 * block, computes into a local buffer and writes it to the output pin together with the latency
 * and silence flag. A call without samples goes out through writeProbe() and changes no state. The
 * comparator's divider and the dither's settings carry over between blocks, so the block callback
 * applies resets and type changes itself.
 */
#include "modules/signal/ShapeModules.h"

#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "modules/processing/ModuleSupport.h"
#include "platform/Random.h"

#include <algorithm>
#include <cstdint>

using namespace module_support;

//==============================================================================
Rectify::Rectify (int typeId, const juce::String& name, double rate, int variant, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("Rectify");

    if (variant != 0)
    {
        // The pin's type selects the matching processBlock() overload, stereo here and mono below.
        // Just one of outM and outS is set, and isStereo() relies on that.
        addInputPinS (new InputPinS (this, "In", &Rectify::processBlock, false));
        addOutputPinS (outS = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInputPinM (new InputPinM (this, "In", &Rectify::processBlock, false));
        addOutputPinM (outM = new OutputPinM (this, "Out", false));
    }

    addParam (thresholdParam = new ADspParam (this, "Threshold", -1.0f, 0.0f, 0.0f, false, true));
    thresholdParam->setHelpKey ("RectifyA");
    setHelpKey ("Rectify");
    joinParamClock (*this);
}

Rectify::~Rectify()
{
    leaveParamClock (*this);
}

void Rectify::paramClockTick (int)
{
    threshold.store (thresholdParam->getValueAt (0), std::memory_order_relaxed);
}

int Rectify::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return process<1> ({samples}, numSamples, latency, silent);
}

int Rectify::processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    return process<2> ({left, right}, numSamples, latency, silent);
}

template <int numChannels>
int Rectify::process (const ChannelBlock<numChannels>& block, int numSamples, int latency, bool silent) noexcept
{
    // The channel count must match the pin that was created, because the other output pointer is
    // null. This holds since each processBlock() overload is reached from its own kind of pin.
    auto& output = *ChannelPins<numChannels>::pick (outM, outS);

    if (numSamples <= 0)
        return writeProbe<numChannels> (output, latency, silent);

    const int n = std::min (numSamples, maxBlock);
    // Loaded once, so both channels of a block fold at the same threshold even if a parameter tick
    // comes in between.
    const float t = getThreshold();
    Buffers<numChannels> buffers;

    for (size_t c = 0; c < (size_t) numChannels; ++c)
        for (int i = 0; i < n; ++i)
            buffers[c][(size_t) i] = fold (block[c][i], t);

    return ChannelPins<numChannels>::write (output, blockOf<numChannels> (buffers), n, latency, silent);
}

//==============================================================================
Comparator::Comparator (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("Comparator");

    addInputPinM (new InputPinM (this, "In", &Comparator::processBlock, false));
    addOutputPinM (out = new OutputPinM (this, "Out", false));
    addParam (thresholdParam = new ADspParam (this, "Threshold", -1.0e20f, 1.0e20f, 0.0f, false, true));
    thresholdParam->setRange (-1.0f, 1.0f);
    addParam (divideParam = new IntegerParam (this, "Divide by", 1.0f, 32.0f, 1.0f, true));

    thresholdParam->setHelpKey ("ComparatorA");
    divideParam->setHelpKey ("ComparatorB");
    setHelpKey ("Comparator");
    joinParamClock (*this);
}

Comparator::~Comparator()
{
    leaveParamClock (*this);
}

void Comparator::sampleRateChanged()
{
    // Until the next parameter tick the comparator runs with threshold 0 and divisor 0.
    threshold.store (0.0f, std::memory_order_relaxed);
    divisor.store (0, std::memory_order_relaxed);
    // Stored last with release order, so a block that sees the request through its acquire
    // exchange also sees the cleared threshold and divisor.
    resetRequested.store (true, std::memory_order_release);
}

void Comparator::paramClockTick (int)
{
    threshold.store (thresholdParam->getValueAt (0), std::memory_order_relaxed);
    divisor.store ((int) divideParam->getValueAt (0), std::memory_order_relaxed);
}

int Comparator::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    if (numSamples <= 0)
        return writeProbe<1> (*out, latency, silent);

    // The divider's own state belongs to the block path; a change of rate resets it here.
    if (resetRequested.exchange (false, std::memory_order_acquire))
    {
        crossings = 0;
        level = 1.0f;
        above = false;
    }

    const int n = std::min (numSamples, maxBlock);
    const float t = threshold.load (std::memory_order_relaxed);
    const int d = divisor.load (std::memory_order_relaxed);
    std::array<float, maxBlock> buffer;

    // Divisor 1 needs no memory: each sample is judged alone, and one that is not a number gives
    // +1. The divider's crossings, level and side stay as they were for a later change of divisor.
    if (d == 1)
    {
        for (int i = 0; i < n; ++i)
            buffer[(size_t) i] = samples[i] < t ? -1.0f : 1.0f;
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = samples[i];
            // A sample equal to the threshold is no crossing; one that is not a number rises.
            const bool crossing = above ? x < t : !(x <= t);

            if (crossing)
            {
                above = !above;

                // With d = 2 a rise counts 1 and the following fall counts 2, which flips the
                // level and restarts the count: one flip per cycle, so half the frequency. Divisor
                // 0, in force before the first parameter tick, flips at every crossing.
                if (++crossings >= d)
                {
                    crossings = 0;
                    level = -level;
                }
            }

            // Written after the crossing test, so a flip already shows in the sample that caused
            // it.
            buffer[(size_t) i] = level;
        }
    }

    return out->write (buffer.data(), n, latency, silent);
}

//==============================================================================
Dither::Dither (float rate) : sampleRate (rate)
{
    configure();
}

void Dither::configure() noexcept
{
    bits = 16;
    noiseShift = 2;
    scale = 32768.0f;
    step = 1.0f / 32768.0f;
}

float Dither::quantise (float x, int r) const noexcept
{
    const int shifted = noiseShift >= 1 ? r << noiseShift : r >> -noiseShift;
    // With a shift of 2 the largest r, 32767, becomes 131068, which times 2^-31 is just under
    // 2^-14, or two 16-bit steps. The offset is never negative.
    float v = x + (float) shifted * 4.656612873077393e-10f; // 2^-31

    // Bounds the value before the integer conversion, which would be undefined for huge input. The
    // negated test sends a value that is not a number to -1.
    if (v > 1.0f)
        v = 1.0f;
    else if (!(v >= -1.0f))
        v = -1.0f;

    // Counts in half steps, truncated toward zero; the bounds above keep k within -65536 to 65536.
    auto k = (std::int32_t) (2.0f * scale * v);

    // An odd count means the value is at least half a step past the last full one, so it moves
    // outward to the next even count. 2.5 steps give k = 5, then 6, which is 3 steps; 2.4 steps
    // give k = 4, which is 2.
    if ((k & 1) != 0)
        k += v >= 0.0f ? 1 : -1;

    return (float) k * step * 0.5f;
}

void Dither::process (float leftIn, float rightIn, float& leftOut, float& rightOut) noexcept
{
    // Off passes the samples through bit for bit and takes no random numbers, leaving the shared
    // generator's sequence undisturbed.
    if (type == off)
    {
        leftOut = leftIn;
        rightOut = rightIn;
        return;
    }

    // Separate statements fix the order of the two draws. Any type other than off takes this path.
    leftOut = quantise (leftIn, platform::nextRandom());
    rightOut = quantise (rightIn, platform::nextRandom());
}

//==============================================================================
namespace
{
// In the order of Dither::Type, because the chosen index is used directly as the type.
const char* const ditherTypeNames[] = {"OFF", "NORMAL", "SHAPED"};
}

DitherModule::DitherModule (int typeId, const juce::String& name, float rate, ADspModule* parentModule)
    : ADspModule (typeId, name, (double) rate, parentModule), dither (rate)
{
    setClassName ("DitherModule");

    addInputPinS (new InputPinS (this, "In", &DitherModule::processBlock, false));
    addOutputPinS (out = new OutputPinS (this, "Out", false));
    addParam (typeParam = new EnumParam (this, "Type", ditherTypeNames, 3));
    // Taken here as well, so the first block follows the parameter even before a parameter tick.
    type.store (choiceIndex (*typeParam), std::memory_order_relaxed);

    typeParam->setHelpKey ("DitherModuleA");
    setHelpKey ("DitherModule");
    joinParamClock (*this);
}

DitherModule::~DitherModule()
{
    leaveParamClock (*this);
}

void DitherModule::paramClockTick (int)
{
    type.store (choiceIndex (*typeParam), std::memory_order_relaxed);
}

int DitherModule::processBlock (const float* left, const float* right, int numSamples, int latency,
                                bool silent) noexcept
{
    if (numSamples <= 0)
        return writeProbe<2> (*out, latency, silent);

    const int wanted = type.load (std::memory_order_relaxed);

    // The dither object is changed on the block path rather than in paramClockTick(), so its type
    // cannot switch in the middle of a block.
    if (wanted != dither.getType())
    {
        dither.setType (wanted);
        dither.configure();
    }

    const int n = std::min (numSamples, maxBlock);
    Buffers<2> buffers;

    for (int i = 0; i < n; ++i)
        dither.process (left[i], right[i], buffers[0][(size_t) i], buffers[1][(size_t) i]);

    return out->write (buffers[0].data(), buffers[1].data(), n, latency, silent);
}

//==============================================================================
void registerShapeModules (DspModuleFactory& factory)
{
    factory.registerClass ("Rectify",
                           [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule> {
                               // The variant decides between mono and stereo pins when the module
                               // is built; it does not change afterwards.
                               return std::make_unique<Rectify> (args.typeId(), args.displayName(), args.rate(),
                                                                 args.variant(), args.parent);
                           });
    factory.registerClass (
        "Comparator",
        [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
        { return std::make_unique<Comparator> (args.typeId(), args.displayName(), args.rate(), args.parent); });
    factory.registerClass (
        "DitherModule",
        [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
        { return std::make_unique<DitherModule> (args.typeId(), args.displayName(), args.floatRate(), args.parent); });
}
