/*
 * Provides a white noise source and a sample-and-hold. The noise source renders in tick(), and all
 * its instances draw from one process-wide random sequence. The sample-and-hold is driven by its
 * input instead: each arriving block is answered with an equally timed block of held values. Its
 * counter is set again from the global clock's sample position at each parameter tick, so
 * instances with equal settings count in step.
 */
#include "modules/modulation/NoiseSampleHold.h"

#include "engine/clock/GlobalClock.h"
#include "engine/params/ADspParam.h"
#include "engine/params/PercentParam.h"
#include "engine/params/TimeParam.h"
#include "engine/pins/InputPinM.h"
#include "modules/modulation/ModulationSupport.h"

#include <cmath>

using namespace modulation;

//==============================================================================
NoiseGenerator::NoiseGenerator (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("NoiseGenerator");
    addParam (minParam = new ADspParam (this, "Min", -1000000.0f, 1000000.0f, -0.5f, false, true));
    addParam (maxParam = new ADspParam (this, "Max", -1000000.0f, 1000000.0f, 0.5f, false, true));
    minParam->setMin (-1.0f);
    minParam->setMax (1.0f);
    maxParam->setMin (-1.0f);
    maxParam->setMax (1.0f);
    addOutputPinM (output = new OutputPinM (this, "Out", false));
    joinParamClock (*this);

    setHelpKey ("NoiseGenerator");
    minParam->setHelpKey ("NoiseGeneratorA");
    maxParam->setHelpKey ("NoiseGeneratorB");
}

NoiseGenerator::~NoiseGenerator()
{
    leaveParamClock (*this);
}

// A function-local static, so its initialisation is thread-safe and each generator continues the
// sequence where the last block left it. Two generators therefore put out different stretches of
// it.
std::atomic<std::uint32_t>& NoiseGenerator::seed() noexcept
{
    static std::atomic<std::uint32_t> noiseSeed{2222};
    return noiseSeed;
}

void NoiseGenerator::tick (int numSamples)
{
    std::array<float, maxBlock> block;
    const int n = std::clamp (numSamples, 0, maxBlock);
    const float minimum = minParam->getValueAt (0);
    // Min above Max gives a negative span, which still covers the same range.
    const float span = maxParam->getValueAt (0) - minimum;

    // One engine ticks its generators in turn on its audio thread; the seed is taken and put back
    // once per block.
    auto& shared = seed();
    std::uint32_t s = shared.load (std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
    {
        // The product wraps modulo 2^32 by design, and the factor below is about 1 / 2^32. From
        // the seed 2222 the first state is 3326011249, about 0.774, which becomes 0.274 between
        // -0.5 and 0.5.
        s = s * 196314165u + 907633515u;
        block[(size_t) i] = minimum + span * ((float) s * 2.3283064e-10f);
    }

    shared.store (s, std::memory_order_relaxed);
    output->write (block.data(), n, 0, false);
}

//==============================================================================
SampleAndHold::SampleAndHold (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("SampleAndHold");
    addParam (holdTimeParam = new TimeParam (this, "Hold Time", 0.01f, 10000.0f, 1.0f, true));
    addParam (phaseParam = new PercentParam (this, "Phase", 0.0f));
    addInputPinM (input = new InputPinM (this, "In", &SampleAndHold::processBlock, false));
    addOutputPinM (output = new OutputPinM (this, "Out", false));
    joinParamClock (*this);

    setHelpKey ("SampleAndHold");
    holdTimeParam->setHelpKey ("SampleAndHoldA");
    phaseParam->setHelpKey ("SampleAndHoldB");

    resynchronise();
}

SampleAndHold::~SampleAndHold()
{
    leaveParamClock (*this);
}

void SampleAndHold::resynchronise() noexcept
{
    const std::int64_t position = GlobalClock::instance().getSamplePosition();
    const std::int64_t within = position % holdLength;
    // The remainder takes the sign of the position, so a negative one is shifted up: -5 with a
    // length of 48 gives 43. The length must not be 0 here.
    counter = within < 0 ? within + holdLength : within;
}

void SampleAndHold::sampleRateChanged()
{
    counter = 0;
    resynchronise();
}

void SampleAndHold::paramClockTick (int)
{
    // The phase is taken against the length in force before this tick.
    const double phase = std::clamp ((double) phaseParam->getValueAt (0), 0.0, 1.0);
    offset = (std::int64_t) (phase * (double) holdLength);

    // Milliseconds to samples: 1 ms at 48000 Hz is 48.
    const auto length = (float) ((double) holdTimeParam->getValueAt (0) * getSampleRate() * 0.001);

    // Converting infinity or NaN to an integer is undefined, so such a length becomes 1. The lower
    // bound also keeps the modulus in resynchronise() valid: 0.01 ms at 48000 Hz is 0.48 samples,
    // which would truncate to 0.
    if (length != (float) holdLength)
        holdLength = std::max<std::int64_t> (1, std::isfinite (length) ? (std::int64_t) length : 1);

    resynchronise();
}

int SampleAndHold::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    std::array<float, maxBlock> block;
    const int n = std::clamp (numSamples, 0, maxBlock);

    for (int i = 0; i < n; ++i)
    {
        // Threshold and restart value both contain the offset, so between two resynchronisations
        // captures lie holdLength samples apart. With length 48 and offset 0, the counter goes
        // from 47 to 48, captures and restarts at 0.
        if (++counter >= holdLength + offset)
        {
            counter = offset;
            heldValue = samples[i];
        }

        // The held value is a member, so it carries on into the next block until another capture
        // replaces it.
        block[(size_t) i] = heldValue;
    }

    return output->write (block.data(), n, latency, silent);
}

void registerNoiseSampleHoldModules (DspModuleFactory& factory)
{
    registerRateParent<NoiseGenerator> (factory, "NoiseGenerator");
    registerRateParent<SampleAndHold> (factory, "SampleAndHold");
}
