/*
 * Smooths a gated input with a one-pole filter that picks its coefficient per sample, one for a
 * rising and one for a falling level.
 */
#include "dmx/universe/StlFollower.h"

#include <cmath>

StlFollower::StlFollower()
{
    rate = 44100;
    setAttack (1.0f);
    setRelease (50.0f);
}

void StlFollower::setAttack (float x) noexcept
{
    if (x == attack)
        return;

    attack = x;
    // Attack 1 gives -86.4 dB, a gate of about 0.000048.
    gate = (float) std::pow (10.0, (double) ((-96.0f - x * -9.6f) * 0.05f));
    attackTime = (x > 0.0f ? x : 0.1f) * 0.01f;
    attackCoef = std::exp (-1000.0f / ((float) rate * attackTime));
}

void StlFollower::setRelease (float x) noexcept
{
    if (x == release)
        return;

    release = x;
    releaseTime = (x > 0.0f ? x : 0.1f) * 0.001333f;
    releaseCoef = std::exp (-1000.0f / ((float) rate * releaseTime));
}

float StlFollower::process (float x) noexcept
{
    if (off)
        return 0.0f;

    const float in = x >= gate ? std::abs (x) : 0.0f;
    const float c = envelope >= in ? releaseCoef : attackCoef;
    // The tiny constant keeps a decaying envelope out of the slow denormal range.
    envelope = (1.0f - c) * in + c * envelope + 1e-20f;
    return envelope * gain;
}
