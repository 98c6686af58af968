/*
 * Shapes audio with one of two saturation curves, either directly at the base rate or, for mono
 * with oversampling on, at four times the rate. Ticks record the parameter values, and the next
 * non-empty block converts them into the drive, skew, stage count and path that it uses. The
 * direct path fills stack buffers, while the oversampled path works in place on a member buffer.
 */
#include "modules/processing/Saturate.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "modules/processing/ModuleSupport.h"

#include <algorithm>
#include <cmath>

using namespace module_support;

namespace
{
// The order matters: index 0 selects curve "A" in driveFor() and shape(), and any other index
// selects "B".
const char* const curveNames[] = {"A", "B"};
using module_support::switchNames;

/** Each of the two 2x stages: transition width and stop-band attenuation (an all-pass order of 15). */
constexpr float transitionWidth = 0.05f;
constexpr float stopbandDb = -90.0f;
} // namespace

Saturate::Saturate (int typeId, const juce::String& name, double rate, int variant, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), stereo (variant != 0)
{
    setClassName ("Saturate");

    if (stereo)
    {
        addInputPinS (inputS = new InputPinS (this, "In", &Saturate::processBlock, false));
        addOutputPinS (outputS = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInputPinM (inputM = new InputPinM (this, "In", &Saturate::processBlock, false));
        addOutputPinM (outputM = new OutputPinM (this, "Out", false));
    }

    addParam (amountParam = new ADspParam (this, "Amount", 0.0f, 0.999f, 0.0f, false, true));
    amountParam->setHelpKey ("SaturateA");
    addParam (typeParam = new EnumParam (this, "Type", curveNames, 2));
    typeParam->setHelpKey ("SaturateB");
    addParam (oversampleParam = new EnumParam (this, "Oversample", switchNames, 2));
    addParam (skewParam = new ADspParam (this, "Skew", 0.0f, 1.0f, 0.0f, false, true));
    addParam (stagesParam = new IntegerParam (this, "Stages", 1.0f, 4.0f, 1.0f, true));
    oversampleParam->setIndex (0, ChangeCode::valueChanged);
    setHelpKey ("Saturate");

    using Oversampling = juce::dsp::Oversampling<float>;
    // Two 2x stages give four times the rate. They are added before initProcessing(), which sizes
    // the buffers for them, so a full block of 64 samples becomes 256.
    oversampler = std::make_unique<Oversampling> ((size_t) (stereo ? 2 : 1));

    for (int stage = 0; stage < 2; ++stage)
        oversampler->addOversamplingStage (Oversampling::filterHalfBandPolyphaseIIR, transitionWidth, stopbandDb,
                                           transitionWidth, stopbandDb);

    oversampler->initProcessing ((size_t) maxBlock);

    // Joined last, so that a tick finds every parameter in place. Until recorded values are taken,
    // the drive is 0 and both curves return their input unchanged.
    joinParamClock (*this);
}

Saturate::~Saturate()
{
    // Runs before the members are destroyed, so the clock lets go of the module while its
    // parameters and pending values still exist.
    leaveParamClock (*this);
}

// The drive grows steeply towards the top of the range: amount 0.5 gives 10 for type 0 and 40 for
// type 1, while 0.999 gives about 9990 and 39960. An amount of 1 would divide by zero, so the
// caller clamps to 0.999 first.
float Saturate::driveFor (float amount, int type) noexcept
{
    const float scale = type == 0 ? 10.0f : 40.0f;
    return scale * amount / (1.0f - amount);
}

void Saturate::paramClockTick (int)
{
    // The order must match the Value enum, by which applyPending() reads the array back. Choices
    // and the rounded stage count travel as floats because the store holds a single element type.
    pending.store ({amountParam->getValueAt (0), (float) choiceIndex (*typeParam),
                    (float) choiceIndex (*oversampleParam), skewParam->getValueAt (0),
                    (float) std::lround (stagesParam->getValue())});
}

void Saturate::applyPending() noexcept
{
    std::array<float, numValues> values;

    if (!pending.take (values))
        return;

    stages = std::clamp ((int) values[valueStages], 1, 4);
    skew = values[valueSkew];
    // The drive depends on both amount and type, so a recorded change of either one recomputes it
    // here and not per sample.
    drive = driveFor (std::clamp (values[valueAmount], 0.0f, 0.999f), (int) values[valueType]);
    oversampling = values[valueOversample] >= 1.0f;
}

int Saturate::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return process<1> ({samples}, numSamples, latency, silent);
}

int Saturate::processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    return process<2> ({left, right}, numSamples, latency, silent);
}

template <int numChannels>
int Saturate::process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept
{
    using Pins = ChannelPins<numChannels>;
    auto& output = *Pins::pick (outputM, outputS);

    // An empty block only passes the latency on; it leaves pending values and filter state
    // untouched.
    if (numSamples <= 0)
        return writeProbe<numChannels> (output, latency, silent);

    applyPending();

    jassert (numSamples <= maxBlock);
    // The assertion is active only in debug builds. This bound also holds in release builds and
    // keeps writes inside the 64-sample buffers and the size the oversampler was prepared for.
    const int n = std::min (numSamples, maxBlock);
    const int type = choiceIndex (*typeParam);
    const float k = drive;

    if constexpr (numChannels == 1)
    {
        if (oversampling)
        {
            // The input is const and processSamplesDown() writes its result back into the block,
            // so the samples are copied to a buffer the module owns.
            std::copy_n (input[0], n, work.data());
            float* channels[] = {work.data()};
            juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
            // The returned block refers to the oversampler's own memory. Shaping it in place is
            // what hands the result to processSamplesDown() below.
            auto up = oversampler->processSamplesUp (block);
            float* samples = up.getChannelPointer (0);
            const auto upCount = (int) up.getNumSamples();

            for (int i = 0; i < upCount; ++i)
            {
                // Skew is added once, ahead of the first pass. With curve "A", k = 10 and skew
                // 0.1, a zero input leaves the first pass as 11 * 0.1 / 2 = 0.55.
                float x = samples[i] + skew;

                // Each pass shapes the previous result: for curve "A" with k = 10, an x of 0.5
                // becomes about 0.917 and then about 0.992.
                for (int stage = 0; stage < stages; ++stage)
                    x = shape (x, k, type);

                samples[i] = x;
            }

            oversampler->processSamplesDown (block);
            return Pins::write (output, {work.data()}, n, latency, silent);
        }
    }

    Buffers<numChannels> buffers;

    // Stereo, and mono with oversampling off, take this path: a single pass that ignores skew and
    // the stage count.
    for (size_t c = 0; c < (size_t) numChannels; ++c)
        for (int i = 0; i < n; ++i)
            buffers[c][(size_t) i] = shape (input[c][i], k, type);

    return Pins::write (output, blockOf<numChannels> (buffers), n, latency, silent);
}

//==============================================================================
void registerSaturateModule (DspModuleFactory& factory)
{
    // Variant 0 builds the mono module and any other value the stereo one.
    factory.registerClass ("Saturate",
                           [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule> {
                               return std::make_unique<Saturate> (args.typeId(), args.displayName(), args.rate(),
                                                                  args.variant(), args.parent);
                           });
}
