/*
 * Turns a mono signal into a control curve by one-pole smoothing, either tracking its magnitude or
 * running a gated four-stage envelope. After construction the parameter tick only posts settings
 * to a pending slot and a rate change only raises a flag. The next block consumes the flag first,
 * then the settings, and then runs its samples, so coefficients and envelope state are changed in
 * block code alone.
 */
#include "modules/dynamics/EnvelopeModules.h"

#include "engine/graph/DspModuleFactory.h"
#include "engine/params/PercentParam.h"
#include "engine/params/TimeParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/OutputPinM.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using namespace module_support;

// The result is the share of the old value kept per sample. For 10 ms at 48000 Hz the exponent is
// -1000 / 480000, giving about 0.99792, so after 480 samples about 37 % of the distance to the
// target is left. A coefficient of 0 makes the smoother jump to its target at once.
float onePoleCoefficient (float ms, double rate) noexcept
{
    const double t = (double) ms * rate;
    return t > 0.0 ? (float) std::exp (-1000.0 / t) : 0.0f;
}

//==============================================================================
EnvFollower::EnvFollower (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("EnvFollower");
    addInputPinM (input = new InputPinM (this, "In", &EnvFollower::processBlock, false));
    addOutputPinM (output = new OutputPinM (this, "Out", false));
    addParam (attackParam = new TimeParam (this, "Attack", 0.1f, 2000.0f, 10.0f, true));
    addParam (releaseParam = new TimeParam (this, "Release", 0.1f, 2000.0f, 100.0f, true));
    addParam (gainParam = new ADspParam (this, "Gain", 0.0f, std::numeric_limits<float>::max(), 1.0f, false, true));
    gainParam->setMin (0.01f);
    gainParam->setMax (100.0f);

    // Gives the first block valid coefficients even if no tick has run; the stored times of -1
    // force both to be computed.
    applySettings (attackParam->getValue(), releaseParam->getValue(), gainParam->getValue());
    joinParamClock (*this);

    setHelpKey ("EnvFollower");
    attackParam->setHelpKey ("EnvFollowerA");
    releaseParam->setHelpKey ("EnvFollowerB");
    gainParam->setHelpKey ("EnvFollowerC");
}

EnvFollower::~EnvFollower()
{
    leaveParamClock (*this);
}

void EnvFollower::paramClockTick (int)
{
    pending.store ({attackParam->getValueAt (0), releaseParam->getValueAt (0), gainParam->getValueAt (0)});
}

void EnvFollower::sampleRateChanged()
{
    resetRequested.store (true, std::memory_order_release);
}

// Compares times only, not the rate, so a caller that needs new coefficients for a new rate must
// invalidate the stored times first.
void EnvFollower::applySettings (float attack, float release, float newGain) noexcept
{
    if (attack != lastAttack)
    {
        lastAttack = attack;
        attackCoef = onePoleCoefficient (attack, getSampleRate());
    }

    if (release != lastRelease)
    {
        lastRelease = release;
        releaseCoef = onePoleCoefficient (release, getSampleRate());
    }

    gain = newGain;
}

int EnvFollower::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    if (resetRequested.exchange (false, std::memory_order_acquire))
    {
        // The coefficients follow the new rate; the times stay.
        envelope = 0.0f;
        // The times are copied before -1 overwrites them; no time in the parameters' range equals
        // -1, so both coefficients are recomputed.
        const float attack = lastAttack, release = lastRelease;
        lastAttack = lastRelease = -1.0f;
        applySettings (attack, release, gain);
    }

    std::array<float, 3> values;

    // Runs after the reset so that newly posted settings replace the restored ones.
    if (pending.take (values))
        applySettings (values[0], values[1], values[2]);

    const int n = std::clamp (numSamples, 0, maxBlock);
    std::array<float, maxBlock> out;

    for (int i = 0; i < n; ++i)
    {
        const float a = std::abs (samples[i]);
        // A magnitude equal to the envelope counts as release. With an envelope of 0.5, an input
        // of 1 and a coefficient of 0.9, the next envelope is 0.1 + 0.45 = 0.55. The added 1e-20
        // keeps a long decay into silence out of the denormal range.
        const float c = envelope >= a ? releaseCoef : attackCoef;
        envelope = (1.0f - c) * a + c * envelope + 1e-20f;
        out[(size_t) i] = envelope * gain;
    }

    return output->write (out.data(), n, latency, silent);
}

//==============================================================================
namespace ZARN
{
ADSR::ADSR (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("ZARN::ADSR");
    addInputPinM (input = new InputPinM (this, "In", &ADSR::processBlock, false));
    addOutputPinM (output = new OutputPinM (this, "Out", false));
    addParam (attackParam = new TimeParam (this, "Attack", 0.1f, 2000.0f, 10.0f, true));
    addParam (decayParam = new TimeParam (this, "Decay", 0.1f, 2000.0f, 10.0f, true));
    addParam (sustainParam = new PercentParam (this, "Sustain", 0.5f));
    addParam (releaseParam = new TimeParam (this, "Release", 0.1f, 2000.0f, 100.0f, true));

    applySettings (attackParam->getValue(), decayParam->getValue(), sustainParam->getValue(), releaseParam->getValue());
    joinParamClock (*this);
}

ADSR::~ADSR()
{
    leaveParamClock (*this);
}

void ADSR::paramClockTick (int)
{
    pending.store ({attackParam->getValueAt (0), decayParam->getValueAt (0), sustainParam->getValueAt (0),
                    releaseParam->getValueAt (0)});
}

void ADSR::sampleRateChanged()
{
    resetRequested.store (true, std::memory_order_release);
}

// The sample loop copies a coefficient when it enters a stage, so a changed time does not alter
// the stage already running.
void ADSR::applySettings (float attackMs, float decayMs, float newSustain, float releaseMs) noexcept
{
    sustainLevel = newSustain;
    const double rate = getSampleRate();

    if (attackMs != lastAttack)
    {
        lastAttack = attackMs;
        attackCoef = onePoleCoefficient (attackMs, rate);
    }

    if (decayMs != lastDecay)
    {
        lastDecay = decayMs;
        decayCoef = onePoleCoefficient (decayMs, rate);
    }

    if (releaseMs != lastRelease)
    {
        lastRelease = releaseMs;
        releaseCoef = onePoleCoefficient (releaseMs, rate);
    }
}

int ADSR::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    if (resetRequested.exchange (false, std::memory_order_acquire))
    {
        coefficient = 1.0f;
        stage = idle;
        // With the previous gate cleared, a gate that is still on starts a new attack in this same
        // block.
        level = target = previousGate = 0.0f;
        const float a = lastAttack, d = lastDecay, s = sustainLevel, r = lastRelease;
        lastAttack = lastDecay = lastRelease = sustainLevel = 0.0f;
        applySettings (a, d, s, r);
    }

    std::array<float, 4> values;

    if (pending.take (values))
        applySettings (values[0], values[1], values[2], values[3]);

    const int n = std::clamp (numSamples, 0, maxBlock);
    float gate = 0.0f;

    if (n > 0)
        gate = *std::max_element (samples, samples + n);

    // The gate is one value for the whole block, so a change acts from the first sample. Going
    // from 0.8 to 0.5 restarts the attack towards 0.5, while a repeated 0.8 leaves the stage
    // alone.
    bool retrigger = gate > 0.0f && gate != previousGate;
    previousGate = gate;
    std::array<float, maxBlock> out;

    for (int i = 0; i < n; ++i)
    {
        // The flag is cleared on use, otherwise each sample of the block would re-enter the
        // attack.
        if (retrigger || (stage == idle && gate > 0.0f))
        {
            stage = attack;
            coefficient = attackCoef;
            target = gate;
            retrigger = false;
        }
        else if (gate <= 0.0f && stage != idle && stage != release && level > 0.0f)
        {
            stage = release;
            coefficient = releaseCoef;
            target = 0.0f;
        }

        level = coefficient * level + (1.0f - coefficient) * target + 1e-20f;
        out[(size_t) i] = level;

        // A one-pole curve only approaches its target, so the attack ends at 99 %. From 0 that
        // takes about 4.6 time constants, or 46 ms for a 10 ms attack. A level already above a
        // lowered gate passes this test after one sample.
        if (stage == attack && level >= 0.99f * gate)
        {
            stage = decay;
            coefficient = decayCoef;
            target = gate * sustainLevel;
        }
        else if (stage == decay && level <= gate * sustainLevel)
        {
            // A coefficient of 1 ignores the target and holds the level, which is snapped to the
            // exact sustain value for the following samples.
            stage = sustain;
            level = target = gate * sustainLevel;
            coefficient = 1.0f;
        }
    }

    return output->write (out.data(), n, latency, silent);
}
} // namespace ZARN

//==============================================================================
void registerEnvelopeModules (DspModuleFactory& factory)
{
    factory.registerClass ("EnvFollower",
                           [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                           { return std::make_unique<EnvFollower> (a.typeId(), a.displayName(), a.rate(), a.parent); });
    factory.registerClass ("ZARN::ADSR",
                           [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                           { return std::make_unique<ZARN::ADSR> (a.typeId(), a.displayName(), a.rate(), a.parent); });
}
