/*
 * Converts between channel layouts inside the input callback. Each constructor gives its
 * processBlock() to the input pin and keeps pointers to the output pins; processBlock() then
 * writes the converted block to them and returns the latency that the writes answer. Modules that
 * compute samples use local buffers limited to maxBlock, while the others pass the incoming
 * pointers straight on.
 */
#include "modules/routing/ChannelConverters.h"

#include "engine/graph/DspModuleFactory.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include <algorithm>
#include <memory>

using namespace module_support;

// A plain minimum would let -1 win over a real latency, so negative values are sorted out first:
// (-1, 64) gives 64, (32, 64) gives 32, and (-1, -1) stays -1.
int smallerLatency (int a, int b) noexcept
{
    if (a < 0)
        return b;

    if (b < 0)
        return a;

    return std::min (a, b);
}

//==============================================================================
StereoMono::StereoMono (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("StereoMono");
    addInputPinS (new InputPinS (this, "In", &StereoMono::processBlock, false));
    addOutputPinM (output = new OutputPinM (this, "Out", false));
    setHelpKey ("StereoMono");
    output->setHelpKey ("StereoMonoA");
}

int StereoMono::processBlock (const float* left, const float* right, int n, int latency, bool silent) noexcept
{
    jassert (n <= maxBlock);
    // The assertion is active only in debug builds; the clamp keeps the loop inside the buffer in
    // every build. A longer block is cut to maxBlock, and a negative count becomes 0.
    n = std::clamp (n, 0, maxBlock);
    Buffers<1> out;

    // Halving keeps two full-scale channels in range: 1.0 and 1.0 give 1.0, while 0.8 and -0.8
    // cancel to 0.
    for (size_t i = 0; i < (size_t) n; ++i)
        out[0][i] = (left[i] + right[i]) * 0.5f;

    return output->write (out[0].data(), n, latency, silent);
}

//==============================================================================
MonoStereo::MonoStereo (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("MonoStereo");
    addInputPinM (new InputPinM (this, "In", &MonoStereo::processBlock, false));
    addOutputPinS (output = new OutputPinS (this, "Out", false));
    setHelpKey ("MonoStereo");
    output->setHelpKey ("MonoStereoA");
}

int MonoStereo::processBlock (const float* samples, int n, int latency, bool silent) noexcept
{
    // No local buffer is filled, so the block length needs no clamp here.
    return output->write (samples, samples, n, latency, silent);
}

//==============================================================================
StereoSplitter::StereoSplitter (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("StereoSplitter");
    addInputPinS (new InputPinS (this, "In", &StereoSplitter::processBlock, false));
    addOutputPinM (outLeft = new OutputPinM (this, "Out L", false));
    addOutputPinM (outRight = new OutputPinM (this, "Out R", false));
    setHelpKey ("StereoSplitter");
}

int StereoSplitter::processBlock (const float* left, const float* right, int n, int latency, bool silent) noexcept
{
    // Kept in a local to fix the order: C++ does not specify which function argument is evaluated
    // first, so with both writes inside the call the right channel could go out before the left.
    const int first = outLeft->write (left, n, latency, silent);
    return smallerLatency (first, outRight->write (right, n, latency, silent));
}

//==============================================================================
MSEncoder::MSEncoder (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("MSEncoder");
    InputPinS* input;
    addInputPinS (input = new InputPinS (this, "In", &MSEncoder::processBlock, false));
    addOutputPinM (mid = new OutputPinM (this, "Mid", false));
    addOutputPinM (side = new OutputPinM (this, "Side", false));
    setHelpKey ("MSEncoder");
    input->setHelpKey ("MSEncoderA");
    mid->setHelpKey ("MSEncoderB");
    side->setHelpKey ("MSEncoderC");
}

int MSEncoder::processBlock (const float* left, const float* right, int n, int latency, bool silent) noexcept
{
    jassert (n <= maxBlock);
    n = std::clamp (n, 0, maxBlock);
    Buffers<2> out;

    for (size_t i = 0; i < (size_t) n; ++i)
    {
        // With left 0.8 and right 0.2, mid is 0.5 and side 0.3; their sum gives left again and
        // their difference right.
        out[0][i] = (left[i] + right[i]) * 0.5f;
        out[1][i] = (left[i] - right[i]) * 0.5f;
    }

    // Separate from the call below so that mid is written before side.
    const int first = mid->write (out[0].data(), n, latency, silent);
    return smallerLatency (first, side->write (out[1].data(), n, latency, silent));
}

//==============================================================================
namespace
{
// The class to build comes from the template argument, so the lambda captures nothing; a module
// fits if its constructor takes these four arguments.
template <typename Module> void registerConverter (DspModuleFactory& factory, const char* className)
{
    factory.registerClass (className,
                           [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                           { return std::make_unique<Module> (a.typeId(), a.displayName(), a.rate(), a.parent); });
}
} // namespace

void registerChannelConverters (DspModuleFactory& factory)
{
    // The names match those the constructors pass to setClassName().
    registerConverter<StereoMono> (factory, "StereoMono");
    registerConverter<MonoStereo> (factory, "MonoStereo");
    registerConverter<StereoSplitter> (factory, "StereoSplitter");
    registerConverter<MSEncoder> (factory, "MSEncoder");
}
