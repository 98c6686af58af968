/*
 * Holds the clock's three lists and runs them in a fixed order. Modules enter through the slow
 * list and can move to the per-slice list; the ramps advance before the per-slice modules run, but
 * after a slow tick.
 */
#include "engine/clock/ParamClock.h"

#include "engine/core/ListHelpers.h"

ParamClock::ParamClock() = default;

ParamClock::~ParamClock() = default;

void ParamClock::addModule (ParamClockObserver* module)
{
    slowModules.push_back (module);
}

void ParamClock::removeModule (ParamClockObserver* module) noexcept
{
    removeFirst (slowModules, module);
    removeFirst (blockModules, module);
}

bool ParamClock::promoteToBlockList (ParamClockObserver* module)
{
    // Both removals run before the test, since a short-circuiting || would skip the second and
    // leave an old per-slice entry beside the new one.
    const bool wasSlow = removeFirst (slowModules, module);
    const bool wasPerSlice = removeFirst (blockModules, module);

    if (!(wasSlow || wasPerSlice))
        return false;

    blockModules.push_back (module);
    return true;
}

void ParamClock::addSmoothable (ParamClockSmoothable* param)
{
    if (std::find (smoothedParams.begin(), smoothedParams.end(), param) == smoothedParams.end())
        smoothedParams.push_back (param);
}

void ParamClock::removeSmoothable (ParamClockSmoothable* param) noexcept
{
    removeFirst (smoothedParams, param);
}

void ParamClock::tick (int numSamples) noexcept
{
    // The loops run by index and re-read the size before each call, so an entry that a tick
    // removes or appends does not invalidate the loop.
    sampleCount += numSamples;

    // Slices of 64 give 960 after fifteen and 1024 on the sixteenth, which triggers the slow tick;
    // the 24 samples of excess are dropped.
    if (sampleCount > slowTickInterval)
    {
        sampleCount = 0;

        for (std::size_t i = 0; i < slowModules.size(); ++i)
            slowModules[i]->paramClockTick (numSamples);
    }

    for (std::size_t i = 0; i < smoothedParams.size(); ++i)
        smoothedParams[i]->smoothTick (numSamples);

    for (std::size_t i = 0; i < blockModules.size(); ++i)
        blockModules[i]->paramClockTick (numSamples);
}
