/*
 * Runs mono or stereo audio through a resonant ladder low-pass, with separate ladder state for
 * each channel. A parameter tick records cut-off and resonance, and the next non-empty block turns
 * them into coefficients before it filters its first sample. The result is built in stack buffers,
 * checked for runaway values and then written to the output pin.
 */
#include "modules/processing/MoogModule.h"

#include "engine/graph/DspModuleFactory.h"
#include "engine/params/FreqParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include <algorithm>

using namespace module_support;

MoogModule::MoogModule (int typeId, const juce::String& name, float rate, bool stereo, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), channels (stereo ? 2 : 1)
{
    setClassName ("MoogModule");

    // The pin's type selects the processBlock overload with the matching channel count; the pins
    // of the other layout stay null.
    if (stereo)
    {
        addInputPinS (inputS = new InputPinS (this, "In", &MoogModule::processBlock, false));
        addOutputPinS (outputS = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInputPinM (inputM = new InputPinM (this, "In", &MoogModule::processBlock, false));
        addOutputPinM (outputM = new OutputPinM (this, "Out", false));
    }

    addParam (freqParam = new FreqParam (this, "Freq", 20.0f, 1000.0f, true));
    addParam (qParam = new ADspParam (this, "Q", 0.01f, 100.0f, 0.5f, false, true));

    // The first store is always pending, so these two calls set the coefficients before any block
    // arrives. Joining the clock comes last, once the parameters a tick reads exist.
    paramClockTick (0);
    applyPending();
    joinParamClock (*this);
}

MoogModule::~MoogModule()
{
    leaveParamClock (*this);
}

// Scales the cut-off to f = freq / 20000. With freq 1000 and q 0.5, f = 0.05, d = 0.95, p = 0.088,
// k = -0.824 and r is about 1.71. At 20000 d is 0, so p = k = 1 and r = q.
MoogModule::Coefficients MoogModule::computeCoefficients (float freq, float q) noexcept
{
    const float f = freq * 0.00005f;
    const float d = 1.0f - f;
    Coefficients c;
    c.p = f + 0.8f * f * d;
    c.k = 2.0f * c.p - 1.0f;
    c.r = q * (1.0f + 0.5f * d * (1.0f - d + 5.6f * d * d));
    return c;
}

float MoogModule::tickLadder (Ladder& s, const Coefficients& c, float x) noexcept
{
    x -= c.r * s.b4;
    // A stage adds its input's previous value, which is the old output of the stage before it, so
    // t1 and t2 save that output before it is overwritten.
    float t1 = s.b1;
    s.b1 = (x + s.b0) * c.p - s.b1 * c.k;
    const float t2 = s.b2;
    s.b2 = (s.b1 + t1) * c.p - s.b2 * c.k;
    t1 = s.b3;
    s.b3 = (s.b2 + t2) * c.p - s.b3 * c.k;
    // At the limit the cubic gives about 0.943, its peak; beyond it the curve would fold back.
    const float b4 = std::clamp ((s.b3 + t1) * c.p - s.b4 * c.k, -stageLimit, stageLimit);
    s.b4 = b4 - b4 * b4 * b4 * 0.166667f;
    s.b0 = x;
    return s.b4;
}

void MoogModule::paramClockTick (int)
{
    pending.store ({freqParam->getValueAt (0), qParam->getValueAt (0)});
}

void MoogModule::applyPending() noexcept
{
    std::array<float, 2> values;

    if (pending.take (values))
        coefficients = computeCoefficients (values[0], values[1]);
}

int MoogModule::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return process<1> ({samples}, numSamples, latency, silent);
}

int MoogModule::processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    return process<2> ({left, right}, numSamples, latency, silent);
}

template <int numChannels>
int MoogModule::process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept
{
    using Pins = ChannelPins<numChannels>;
    auto& output = *Pins::pick (outputM, outputS);

    // A probe returns before applyPending, so recorded values wait for the next real block.
    if (numSamples <= 0)
        return writeProbe<numChannels> (output, latency + 2, silent);

    applyPending();

    jassert (numSamples <= maxBlock);
    const int n = std::min (numSamples, maxBlock);
    Buffers<numChannels> buffers;

    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        auto& ladder = ladders[c];

        for (int i = 0; i < n; ++i)
            buffers[c][(size_t) i] = tickLadder (ladder, coefficients, input[c][i]);
    }

    if (ranAway<numChannels> (buffers, n))
    {
        // A NaN in b4 would feed back into every stage, so the state is cleared too, for both
        // channels even if one ran away.
        ladders = {};
        silence<numChannels> (buffers, n);
    }

    return Pins::write (output, blockOf<numChannels> (buffers), n, latency, silent);
}

//==============================================================================
void registerMoogModule (DspModuleFactory& factory)
{
    factory.registerClass ("MoogModule",
                           [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
                           {
                               return std::make_unique<MoogModule> (args.typeId(), args.displayName(), args.floatRate(),
                                                                    args.variant() != 0, args.parent);
                           });
}
