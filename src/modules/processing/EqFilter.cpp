/*
 * Runs one second-order equaliser section per channel and recomputes its coefficients when the
 * parameters or the sample rate change. A parameter tick leaves three values in pending; the next
 * block with samples takes them over, filters into local buffers, checks the result and hands it
 * to the output pin. The mono and stereo pin callbacks share one template, so both widths follow
 * the same path. The last values taken are kept, so the coefficients can be rebuilt without
 * reading the parameters again.
 */
#include "modules/processing/EqFilter.h"

#include "engine/graph/DspModuleFactory.h"
#include "engine/params/FreqParam.h"
#include "engine/params/VolParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include <algorithm>
#include <cmath>

using namespace module_support;

// The band type is clamped to the enum's range, 4 to 6, so an argument of 0 gives a low shelf and
// 9 a peak. It is fixed for the module's life and decides whether a "Q" parameter exists.
EqFilter::EqFilter (int typeId, const juce::String& name, float rate, bool stereo, int type, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), bandType (std::clamp (type, (int) lowShelf, (int) peak)),
      channels (stereo ? 2 : 1)
{
    setClassName ("EqFilter");

    if (stereo)
    {
        addInputPinS (inputS = new InputPinS (this, "In", &EqFilter::processBlock, false));
        addOutputPinS (outputS = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInputPinM (inputM = new InputPinM (this, "In", &EqFilter::processBlock, false));
        addOutputPinM (outputM = new OutputPinM (this, "Out", false));
    }

    setHelpKey (bandType == lowShelf ? "EqFilter1" : bandType == highShelf ? "EqFilter2" : "EqFilter3");

    addParam (freqParam = new FreqParam (this, "Freq", 20.0f, 1000.0f, true));
    freqParam->setHelpKey ("EqFilterA");
    addParam (gainParam = new VolParam (this, "Gain", -24.0f, 24.0f, 0.0f, true));
    gainParam->setHelpKey ("EqFilterB");

    // Shelves leave qParam null, so code that reads it has to test it first, as paramClockTick()
    // does.
    if (bandType == peak)
    {
        addParam (qParam = new ADspParam (this, "Q", 0.1f, 50.0f, 1.0f, false, true));
        qParam->setMin (0.1f);
        qParam->setMax (10.0f);
        qParam->setHelpKey ("EqFilterC");
    }

    // The order matters: the tick records the starting values, applyPending() copies them into the
    // last values, and sampleRateChanged() computes from those. The clock is joined last, because
    // a tick reads the parameters created above.
    paramClockTick (0);
    applyPending();
    sampleRateChanged();
    joinParamClock (*this);
}

EqFilter::~EqFilter()
{
    // Done before the members go, so that the clock no longer holds a module under destruction.
    leaveParamClock (*this);
}

void EqFilter::sampleRateChanged()
{
    // Also called by process() after a runaway block, where clearing the state is the part that
    // counts: the coefficients come out the same for unchanged values and rate.
    states = {};
    coefficients = computeCoefficients (bandType, lastFreq, lastGain, lastQ, getSampleRate());
}

EqFilter::Coefficients EqFilter::computeCoefficients (int type, float freq, float gainDb, float q,
                                                      double sampleRate) noexcept
{
    // A rate of zero or below falls back to 44100, which keeps the division for w0 defined.
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const double hz = std::clamp ((double) freq, 0.0, maxFrequencyRatio * rate);

    // A is the square root of the linear gain, since dB / 40 is the exponent: 24 dB gives 10^0.6 =
    // 3.98, and the band reaches A * A = 15.8. At 0 dB A is 1, the b and a terms match, and the
    // signal passes unchanged.
    const auto A = (float) std::pow (10.0, (double) gainDb * 0.025);
    const auto w0 = (float) (hz * 6.283185307179586 / rate);
    const float s = std::sin (w0), c = std::cos (w0);
    Coefficients k;

    if (type == peak)
    {
        // The floor of 0.1 on q keeps a zero or negative value from dividing by zero or turning
        // alpha negative.
        const float alpha = s * 0.5f / std::max (q, 0.1f);
        const float a0 = 1.0f + alpha / A;
        k.a1 = -2.0f * c / a0;
        k.a2 = (1.0f - alpha / A) / a0;
        k.b0 = (1.0f + alpha * A) / a0;
        k.b1 = k.a1;
        k.b2 = (1.0f - alpha * A) / a0;
        return k;
    }

    // The root simplifies to sqrt (2 * A), the cookbook's shelf term for slope 1; at 0 dB beta is
    // 1.414 * s.
    const auto beta = (float) ((double) s * std::sqrt ((double) (A * A + 1.0f - (A - 1.0f) * (A - 1.0f))));

    if (type == lowShelf)
    {
        // With these signs the gain is A * A at 0 Hz and 1 at half the sample rate; the other
        // branch flips the signs of the cosine terms and so swaps the two ends.
        const float a0 = (A + 1.0f) + (A - 1.0f) * c + beta;
        k.a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * c) / a0;
        k.a2 = ((A + 1.0f) + (A - 1.0f) * c - beta) / a0;
        k.b0 = A * ((A + 1.0f) - (A - 1.0f) * c + beta) / a0;
        k.b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * c) / a0;
        k.b2 = A * ((A + 1.0f) - (A - 1.0f) * c - beta) / a0;
    }
    else
    {
        const float a0 = (A + 1.0f) - (A - 1.0f) * c + beta;
        k.a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * c) / a0;
        k.a2 = ((A + 1.0f) - (A - 1.0f) * c - beta) / a0;
        k.b0 = A * ((A + 1.0f) + (A - 1.0f) * c + beta) / a0;
        k.b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * c) / a0;
        k.b2 = A * ((A + 1.0f) + (A - 1.0f) * c - beta) / a0;
    }

    return k;
}

void EqFilter::paramClockTick (int)
{
    pending.store (
        {freqParam->getValueAt (0), gainParam->getValueAt (0), qParam != nullptr ? qParam->getValueAt (0) : 1.0f});
}

void EqFilter::applyPending() noexcept
{
    std::array<float, 3> values;

    // Without new values the coefficients stay as they are, which spares the block the power, sine
    // and cosine calls.
    if (!pending.take (values))
        return;

    lastFreq = values[0];
    lastGain = values[1];
    lastQ = values[2];
    coefficients = computeCoefficients (bandType, lastFreq, lastGain, lastQ, getSampleRate());
}

int EqFilter::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return process<1> ({samples}, numSamples, latency, silent);
}

int EqFilter::processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    return process<2> ({left, right}, numSamples, latency, silent);
}

template <int numChannels>
int EqFilter::process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept
{
    using Pins = ChannelPins<numChannels>;
    auto& output = *Pins::pick (outputM, outputS);

    // A call without samples is a latency probe: it is answered before pending values are taken
    // and leaves the filter state alone.
    if (numSamples <= 0)
        return writeProbe<numChannels> (output, latency, silent);

    applyPending();

    jassert (numSamples <= maxBlock);
    const int n = std::min (numSamples, maxBlock);
    const auto k = coefficients;
    Buffers<numChannels> buffers;

    for (size_t ch = 0; ch < (size_t) numChannels; ++ch)
    {
        auto st = states[ch];

        for (int i = 0; i < n; ++i)
        {
            const float x = input[ch][i];
            // The tiny constant keeps the feedback from decaying into denormal numbers, which are
            // slow on many processors, once the input falls silent. The silent flag does not skip
            // this loop, so the filter's tail still rings out.
            const float y = k.b0 * x + k.b1 * st.x1 + k.b2 * st.x2 - k.a1 * st.y1 - k.a2 * st.y2 + 1e-20f;
            // The older sample moves first; the other way round, x2 would receive the new input.
            st.x2 = st.x1;
            st.x1 = x;
            st.y2 = st.y1;
            st.y1 = y;
            buffers[ch][(size_t) i] = y;
        }

        states[ch] = st;
    }

    // Checked after the states are written back, so the reset below clears what this block left
    // behind. A bad value kept in y1 or y2 would feed into every later block.
    if (ranAway<numChannels> (buffers, n))
    {
        sampleRateChanged();
        silence<numChannels> (buffers, n);
    }

    return Pins::write (output, blockOf<numChannels> (buffers), n, latency, silent);
}

//==============================================================================
void registerEqModules (DspModuleFactory& factory)
{
    factory.registerClass ("EqFilter",
                           [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
                           {
                               // A non-zero variant selects stereo, and the extra argument carries
                               // the band type, which the constructor clamps.
                               return std::make_unique<EqFilter> (args.typeId(), args.displayName(), args.floatRate(),
                                                                  args.variant() != 0, args.extra(), args.parent);
                           });
}
