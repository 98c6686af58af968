/*
 * Passes audio through while gathering it into fixed-length blocks for analysis, and offers an end
 * point that discards its input. The chosen size travels in two steps: the parameter clock stores
 * an entry index in an atomic, and the next audio call turns it into the block length through
 * takeSize(). Mono input then runs through analyseMono() and analyseBlock(), which window,
 * transform and measure each full block; stereo input goes through collectChannel() once per
 * channel and is stored without a transform. Both paths keep their counts between calls, so a
 * block may span several calls.
 */
#include "modules/analysis/FftModules.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "modules/analysis/FftRoutines.h"
#include "modules/processing/ModuleSupport.h"

#include <algorithm>

using namespace module_support;

namespace
{
namespace fft_module_detail
{
// Entry i must read as 32 << i, because sizeOfIndex() computes the length from the index and never
// parses these texts.
const char* const sizeNames[] = {"32", "64", "128", "256", "512", "1024", "2048", "4096", "8192"};
const char* const windowNames[] = {"None", "Hann"};
const char* const channelModeNames[] = {"Left", "Stereo", "Right"};
const char* const windowingNames[] = {"Off", "ON"};
constexpr int numSizes = 9;
} // namespace fft_module_detail
} // namespace

//==============================================================================
FFTModule::FFTModule (int typeId, const juce::String& name, double rate, bool isStereo, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), leftImag ((size_t) maxSize), leftSamples ((size_t) maxSize),
      window ((size_t) maxSize + 2), rightSamples ((size_t) maxSize), leftResult ((size_t) maxSize),
      rightResult ((size_t) maxSize), stereo (isStereo)
{
    using namespace fft_module_detail;
    setClassName ("FFTModule");

    // Pins of one kind only are made, so the other output pointer stays null; this is sound
    // because only the matching process method is attached to an input.
    if (stereo)
    {
        addInputPinS (new InputPinS (this, "In", &FFTModule::processStereo, false));
        addOutputPinS (outS = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInputPinM (new InputPinM (this, "In", &FFTModule::processMono, false));
        addOutputPinM (outM = new OutputPinM (this, "Out", false));
    }

    addParam (sizeParam = new EnumParam (this, "Sample Size", sizeNames, numSizes));
    // The last entry, index 8, agrees with the starting values of sizeIndex and activeSize, so the
    // module works at 8192 samples even before the first clock tick.
    sizeParam->setIndex (numSizes - 1, ChangeCode::valueChanged);
    addParam (windowParam = new EnumParam (this, "Window", windowNames, 2));
    addParam (channelModeParam = new EnumParam (this, "Channel Mode", channelModeNames, 3));
    channelModeParam->setIndex (stereo ? 1 : 0, ChangeCode::valueChanged);

    // Joined last, when the parameter that paramClockTick() reads exists.
    joinParamClock (*this);
}

FFTModule::~FFTModule()
{
    leaveParamClock (*this);
}

int FFTModule::sizeOfIndex (int index) noexcept
{
    // Index 3 gives 32 << 3 = 256; an index of 12 is clamped to 8 and gives 8192, so the result
    // never exceeds the buffers.
    return 32 << std::clamp (index, 0, fft_module_detail::numSizes - 1);
}

int FFTModule::getSampleSize() const noexcept
{
    return sizeOfIndex (sizeIndex.load (std::memory_order_relaxed));
}

void FFTModule::paramClockTick (int)
{
    sizeIndex.store (sizeParam->getIndex (true, false), std::memory_order_relaxed);
}

void FFTModule::takeSize() noexcept
{
    // Read once per call, so the length stays fixed while the samples of this call are collected.
    // When it grows from 128 to 256 with 100 samples held, the block goes on and ends after 156
    // more.
    const int size = getSampleSize();

    // A block in progress completes at a larger size; at a smaller one it could never end, so the
    // channels start their blocks afresh.
    if (size < activeSize)
        leftCount = rightCount = 0;

    activeSize = size;
}

int FFTModule::processMono (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    if (numSamples > 0)
        analyseMono (samples, numSamples);

    return outM->write (samples, numSamples, latency, silent);
}

int FFTModule::processStereo (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    if (numSamples > 0)
    {
        takeSize();
        // Only the left channel's blocks are counted. Both channels receive equally many samples
        // and are reset together, so they complete their blocks at the same moments.
        leftBlocks += collectChannel (left, numSamples, leftSamples, leftResult, leftCount);
        collectChannel (right, numSamples, rightSamples, rightResult, rightCount);
    }

    return outS->write (left, right, numSamples, latency, silent);
}

// One call may complete several blocks or none: at size 32, 100 samples starting from an empty
// block complete three and leave 4 for the next call.
void FFTModule::analyseMono (const float* samples, int numSamples) noexcept
{
    takeSize();

    for (int i = 0; i < numSamples; ++i)
    {
        leftSamples[(size_t) leftCount++] = (double) samples[i];

        if (leftCount >= activeSize)
        {
            analyseBlock();
            leftCount = 0;
        }
    }
}

// Works in place: the weighting and the transform overwrite leftSamples, which is why this runs
// only on a full block and the caller restarts the count afterwards.
void FFTModule::analyseBlock() noexcept
{
    const int n = activeSize;

    // The window of n + 2 points depends on the size alone: it is made again only when that changes.
    if (windowSize != n)
    {
        // For n = 32 this makes 34 points, of which sample 0 takes point 1 and sample 31 takes
        // point 32. The two extra elements of the window buffer leave room for this at the largest
        // size.
        hannWindow (window.data(), n + 2);
        windowSize = n;
    }

    // The input is real, and the previous transform left its imaginary output here, so it must be
    // cleared for each block.
    std::fill_n (leftImag.begin(), n, 0.0);

    // The window's two end points, both 0, are skipped: no sample is weighted by 0.
    for (int i = 0; i < n; ++i)
        leftSamples[(size_t) i] *= window[(size_t) i + 1];

    fftForward (leftSamples.data(), leftImag.data(), n);
    // Writes the first n results only; after a change to a smaller size the entries beyond n still
    // hold values of an earlier block.
    fftMagnitude (leftSamples.data(), leftImag.data(), n, leftResult.data());
    ++leftBlocks;
}

int FFTModule::collectChannel (const float* samples, int numSamples, std::vector<double>& buffer,
                               std::vector<float>& result, int& count) noexcept
{
    int completed = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        buffer[(size_t) count++] = (double) samples[i];

        if (count >= activeSize)
        {
            // The samples came from floats, so narrowing them back loses nothing. When one call
            // completes several blocks, each overwrites the one before and the last remains.
            for (int k = 0; k < activeSize; ++k)
                result[(size_t) k] = (float) buffer[(size_t) k];

            ++completed;
            count = 0;
        }
    }

    return completed;
}

//==============================================================================
FFTCollector::FFTCollector (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("FFTCollector");

    addInputPinS (new InputPinS (this, "In", &FFTCollector::dropStereo, false));
    addInputPinM (new InputPinM (this, "In", &FFTCollector::dropMono, false));
    addParam (windowingParam = new EnumParam (this, "Windowing", fft_module_detail::windowingNames, 2));
    // Index 1 is the "ON" entry.
    windowingParam->setIndex (1, ChangeCode::valueChanged);

    joinParamClock (*this);
}

FFTCollector::~FFTCollector()
{
    leaveParamClock (*this);
}

int FFTCollector::dropMono (const float*, int, int latency, bool) noexcept
{
    // The samples go nowhere, so the latency is handed back as it came.
    return latency;
}

int FFTCollector::dropStereo (const float*, const float*, int, int latency, bool) noexcept
{
    return latency;
}

//==============================================================================
void registerFftModules (DspModuleFactory& factory)
{
    // A variant other than 0 selects stereo, which is fixed for the module's lifetime because the
    // constructor builds the pins from it.
    factory.registerClass ("FFTModule",
                           [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
                           {
                               return std::make_unique<FFTModule> (args.typeId(), args.displayName(), args.rate(),
                                                                   args.variant() != 0, args.parent);
                           });
    factory.registerClass (
        "FFTCollector",
        [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
        { return std::make_unique<FFTCollector> (args.typeId(), args.displayName(), args.rate(), args.parent); });
}
