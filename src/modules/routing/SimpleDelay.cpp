/*
 * Runs a stereo echo through two ring buffers, with a write and a read position per channel plus a
 * target position used while a delay change fades in. Parameter notifications set bits in an
 * atomic mask; processBlock takes the mask at the start of a block, and applyChanges turns it into
 * target positions, a fade length and gains. Outside a fade the target follows the read position,
 * and at the end of a fade the read position takes the target's place. sampleRateChanged sets up
 * this state and has to run before the first block, which the constructor sees to.
 */
#include "modules/routing/SimpleDelay.h"

#include "engine/graph/DspModuleFactory.h"
#include "engine/params/TimeParam.h"
#include "modules/processing/ModuleSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace module_support;

namespace
{
/** Keeps the decaying echoes out of the denormal range. */
constexpr float antiDenormal = 1.0e-20f;
} // namespace

// The ring holds one second, but at least two samples; a rate that is not finite also gives two,
// which keeps such a value out of the cast to an integer.
SimpleDelay::SimpleDelay (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule),
      ringLength ((std::uint32_t) std::max (2.0, std::isfinite (rate) ? std::trunc (rate) : 2.0)),
      ringL (ringLength, 0.0f), ringR (ringLength, 0.0f)
{
    setClassName ("SimpleDelay");
    addInputPinS (new InputPinS (this, "In", &SimpleDelay::processBlock, false));
    addOutputPinS (output = new OutputPinS (this, "Out", false));

    addParam (delayL = new TimeParam (this, "Delay L", 0.0f, 1000.0f, 100.0f, true));
    addParam (delayR = new TimeParam (this, "Delay R", 0.0f, 1000.0f, 150.0f, true));
    addParam (fbL = new ADspParam (this, "Fb L", 0.0f, 1.0f, 0.5f, false, true));
    addParam (fbR = new ADspParam (this, "Fb R", 0.0f, 1.0f, 0.5f, false, true));
    addParam (levelParam = new ADspParam (this, "Level", 0.0f, 1.0f, 0.5f, false, true));
    addParam (width = new ADspParam (this, "Width", 0.0f, 1.0f, 1.0f, false, true));
    addParam (softMs = new ADspParam (this, "SoftMs", 1.0f, 100.0f, 1.0f, false, true));

    // SoftMs is not observed: applyChanges reads it when a delay change starts a fade, so moving
    // it has no effect on a fade under way.
    for (auto* param : {delayL, delayR, fbL, fbR, levelParam, width})
        param->addObserver (this);

    sampleRateChanged();
}

SimpleDelay::~SimpleDelay()
{
    for (auto* param : {delayL, delayR, fbL, fbR, levelParam, width})
        param->removeObserver (this);
}

void SimpleDelay::sampleRateChanged()
{
    wL = wR = rL = rR = tL = tR = 0;
    fadeLeft = 0;
    std::fill (ringL.begin(), ringL.end(), 0.0f);
    std::fill (ringR.begin(), ringR.end(), 0.0f);
    // Marks still waiting can go, since the next call reads every observed parameter again.
    changes.store (0, std::memory_order_relaxed);
    applyChanges (delayLeftChanged | delayRightChanged | gainsChanged);
}

void SimpleDelay::update (Observable* source, int code)
{
    if (code != 2)
        return;

    std::uint32_t change = 0;

    if (source == delayL)
        change = delayLeftChanged;
    else if (source == delayR)
        change = delayRightChanged;
    else if (source == fbL || source == fbR || source == levelParam || source == width)
        change = gainsChanged;

    // The bits add up until a block takes them: a left delay change (1) and a gain change (4)
    // leave 5.
    if (change != 0)
        changes.fetch_or (change, std::memory_order_release);
}

std::uint32_t SimpleDelay::wrap (std::int64_t position) const noexcept
{
    // The remainder keeps the sign of a negative position, hence the correction: with a length of
    // 48000, position -4700 becomes 43300.
    const auto length = (std::int64_t) ringLength;
    position %= length;
    return (std::uint32_t) (position < 0 ? position + length : position);
}

std::uint32_t SimpleDelay::delaySamples (const ADspParam& param) const noexcept
{
    const double samples = std::trunc ((double) param.getValueAt (0) * getSampleRate() * 0.001);

    // Written as a negated test so that NaN also ends as zero delay.
    if (!(samples > 0.0))
        return 0;

    // A delay of the full length would wrap onto the write position and read as zero, so 1000 ms
    // in a ring of 48000 gives 47999.
    return (std::uint32_t) std::min (samples, (double) (ringLength - 1));
}

// During a fade this still reports the old delay, because the read position moves to the target at
// the fade's end.
std::uint32_t SimpleDelay::getDelay (int channel) const noexcept
{
    const auto w = channel == 0 ? wL : wR;
    const auto r = channel == 0 ? rL : rR;
    return wrap ((std::int64_t) w - (std::int64_t) r);
}

void SimpleDelay::applyChanges (std::uint32_t change) noexcept
{
    if ((change & (delayLeftChanged | delayRightChanged)) != 0)
    {
        const double frames = std::trunc ((double) softMs->getValueAt (0) * getSampleRate() * 0.001);
        // At least one frame, so the division below is defined; 1 ms at 48000 Hz gives 48 frames
        // and a step of 1/48.
        fadeLeft = (int) std::clamp (frames, 1.0, (double) ringLength);
        fadeStep = 1.0f / (float) fadeLeft;
        u = 1.0f;
        v = 0.0f;

        if ((change & delayLeftChanged) != 0)
            tL = wrap ((std::int64_t) wL - (std::int64_t) delaySamples (*delayL));

        if ((change & delayRightChanged) != 0)
            tR = wrap ((std::int64_t) wR - (std::int64_t) delaySamples (*delayR));
    }

    if ((change & gainsChanged) != 0)
    {
        feedbackL = fbL->getValueAt (0);
        feedbackR = fbR->getValueAt (0);
        level = levelParam->getValueAt (0);
        const float w = width->getValueAt (0);
        // The two gains add up to 1: a width of 0.5 gives 0.75 on the echo's own side and 0.25
        // across.
        direct = (w + 1.0f) * 0.5f;
        cross = 0.5f - w * 0.5f;
    }
}

int SimpleDelay::processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    // A call without samples leaves before the marks are taken, so they wait for the next real
    // block.
    if (numSamples <= 0)
        return writeProbe<2> (*output, latency, silent);

    // Taking and clearing the mask is one atomic step, so a change marked while applyChanges runs
    // stays for the next block.
    if (const auto change = changes.exchange (0, std::memory_order_acquire); change != 0)
        applyChanges (change);

    jassert (numSamples <= maxBlock);
    const int n = std::min (numSamples, maxBlock);
    const auto length = ringLength;
    auto advance = [length] (std::uint32_t& position) noexcept
    {
        if (++position == length)
            position = 0;
    };

    Buffers<2> out;
    float* ringLeft = ringL.data();
    float* ringRight = ringR.data();

    for (int i = 0; i < n; ++i)
    {
        const float inL = left[i], inR = right[i];

        if (fadeLeft == 0)
        {
            ringLeft[wL] = ringLeft[rL] * feedbackL + inL * level + antiDenormal;
            ringRight[wR] = ringRight[rR] * feedbackR + inR * level + antiDenormal;
            advance (wL);
            advance (wR);

            // Read after the write, so a zero delay hears the sample just stored.
            const float echoL = ringLeft[rL], echoR = ringRight[rR];
            out[0][(size_t) i] = inL + echoL * direct + echoR * cross;
            out[1][(size_t) i] = inR + echoL * cross + echoR * direct;
            advance (rL);
            advance (rR);
            // Keeps an idle target on the read position; when one delay changes later, the other
            // channel fades between two equal positions and stays as it is.
            tL = rL;
            tR = rR;
        }
        else
        {
            ringLeft[wL] = (ringLeft[tL] * v + ringLeft[rL] * u) * feedbackL + inL * level + antiDenormal;
            ringRight[wR] = (ringRight[tR] * v + ringRight[rR] * u) * feedbackR + inR * level + antiDenormal;
            advance (wL);
            advance (wR);

            const float oldL = ringLeft[rL], oldR = ringRight[rR];
            float outL = inL + (oldL * direct + oldR * cross) * u;
            float outR = inR + (oldL * cross + oldR * direct) * u;
            advance (rL);
            advance (rR);

            const float newL = ringLeft[tL], newR = ringRight[tR];
            outL += (newL * direct + newR * cross) * v;
            outR += (newL * cross + newR * direct) * v;
            advance (tL);
            advance (tR);

            out[0][(size_t) i] = outL;
            out[1][(size_t) i] = outR;

            --fadeLeft;
            u -= fadeStep;
            v += fadeStep;

            if (fadeLeft == 0)
            {
                rL = tL;
                rR = tR;
            }
        }
    }

    return output->write (out[0].data(), out[1].data(), n, latency, silent);
}

//==============================================================================
void registerSimpleDelayModule (DspModuleFactory& factory)
{
    factory.registerClass ("SimpleDelay",
                           [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                           { return std::make_unique<SimpleDelay> (a.typeId(), a.displayName(), a.rate(), a.parent); });
}
