/*
 * Turns level and time settings into what the per-sample gain code reads: a table of gains by
 * level, plus step sizes and hold counts. The threshold, slope and knee setters store atomics and
 * mark the table dirty; buildGainTable() fills the free table and publishes it, and beginBlock()
 * adopts it on the audio side. Timing fields act only through updateTiming(), which must follow a
 * change to them and also reads threshold and slope for the makeup.
 */
#include "modules/dynamics/Compressor.h"

#include <algorithm>
#include <cmath>
#include <limits>

Sensor::Sensor() noexcept = default;

void Sensor::setWindowLength (int samples) noexcept
{
    if (samples == length)
        return;

    length = std::clamp (samples, 1, maxLength);
    invLength = 1.0f / (float) length;
    // The position may lie beyond a shorter ring and the sum covers the old length, so measuring
    // restarts from silence.
    clear();
}

void Sensor::clear() noexcept
{
    index = 0;
    sum = 0.0;
    passSum = 0.0;
    window.fill (0.0f);
}

//==============================================================================
Compressor::Compressor (float sampleRate, float linearThreshold, float newSlope, float attack, float release,
                        float knee, bool automaticGain, bool expanderMode)
    : rate (sampleRate), attackMs (attack), releaseMs (release), autoGain (automaticGain), expander (expanderMode),
      kneeDb (knee), threshold (linearThreshold), thresholdDb (20.0f * std::log10 (std::max (linearThreshold, 1e-24f))),
      slope (newSlope)
{
    for (auto& table : tables)
        table.fill (1.0f);

    current = tables[0].data();
    published.store (current);
    inUse.store (nullptr); // no block has read a table yet
    updateTiming();
}

int Compressor::samplesFor (float ms, float sampleRate) noexcept
{
    const float samples = ms * sampleRate * 0.001f;

    // Written as a negation so that NaN also ends here.
    if (!(samples > 0.0f))
        return 0;

    // Casting a float beyond the int range is undefined, so long times saturate. 0.1 ms at 48000
    // gives 4.8, truncated to 4.
    return samples >= (float) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : (int) samples;
}

void Compressor::setThreshold (float linearThreshold) noexcept
{
    if (linearThreshold == threshold.load (std::memory_order_relaxed))
        return;

    threshold.store (linearThreshold, std::memory_order_relaxed);
    // The 1e-24 limit keeps the logarithm finite for a threshold of 0, which becomes -480 dB.
    thresholdDb.store (20.0f * std::log10 (std::max (linearThreshold, 1e-24f)), std::memory_order_relaxed);
    // Must come after both stores: its release pairs with the acquire in buildGainTable(), which
    // then sees the new values.
    markDirty();
}

void Compressor::setThresholdDb (float db) noexcept
{
    if (db == thresholdDb.load (std::memory_order_relaxed))
        return;

    thresholdDb.store (db, std::memory_order_relaxed);
    threshold.store (std::pow (10.0f, db * 0.05f), std::memory_order_relaxed);
    markDirty();
}

void Compressor::setSlope (float newSlope) noexcept
{
    if (newSlope == slope.load (std::memory_order_relaxed))
        return;

    slope.store (newSlope, std::memory_order_relaxed);
    markDirty();
}

void Compressor::setKneeDb (float db) noexcept
{
    if (db == kneeDb.load (std::memory_order_relaxed))
        return;

    kneeDb.store (db, std::memory_order_relaxed);
    markDirty();
}

//==============================================================================
void Compressor::updateTiming() noexcept
{
    sensor.setWindowLength (samplesFor (rmsMs, rate));

    const int hold = samplesFor (holdMs, rate);
    // A gate holds after opening, a compressor after reducing; the other direction gets no hold.
    holdAfterRise = expander ? hold : 0;
    holdAfterFall = expander ? 0 : hold;

    const float tDb = getThresholdDb();
    const float s = getSlope();
    // Cancels the reduction of a 0 dB level: threshold -20 and slope 0.25 turn 0 dB into -15, so
    // makeup is +15 dB, a factor of about 5.62.
    makeup = autoGain ? (float) std::pow (10.0, (double) ((tDb * s - tDb) * 0.05f)) : 1.0f;

    // Every length is at least one sample, so every step is finite.
    const auto stepOf = [this] (float ms, int& length, float& coef)
    {
        length = std::max (1, samplesFor (ms, rate));
        coef = (float) (1.0 / (double) length);
    };

    if (expander)
    {
        stepOf (attackMs, riseLength, riseCoef);
        stepOf (releaseMs, fallLength, fallCoef);
    }
    else
    {
        if (attackMs == 0.0f)
        {
            fallLength = 0;
            fallCoef = 1.0f;
        }
        else
        {
            stepOf (attackMs, fallLength, fallCoef);
        }

        stepOf (releaseMs, riseLength, riseCoef);
    }
}

void Compressor::beginBlock() noexcept
{
    // Announce the table about to be read, then check that it is still the published one: once
    // the builder sees the announcement it leaves that table alone.
    for (;;)
    {
        const float* table = published.load();
        // Store and second load need their default sequential consistency: reordered, the builder
        // could miss the announcement and overwrite this table.
        inUse.store (table);

        if (published.load() == table)
        {
            current = table;
            return;
        }
    }
}

bool Compressor::buildGainTable() noexcept
{
    // Cleared before the settings are read, so a change made during the fill marks the table
    // again.
    if (!tableDirty.exchange (false, std::memory_order_acquire))
        return false;

    const float* live = published.load();
    float* target = live == tables[0].data() ? tables[1].data() : tables[0].data();

    if (inUse.load() == target)
    {
        // The audio thread has not yet moved to the last table published; try again next time.
        markDirty();
        return false;
    }

    fillGainTable (target);
    published.store (target);
    return true;
}

void Compressor::fillGainTable (float* table) const noexcept
{
    const float t = getThresholdDb();
    const float s = getSlope();
    const float step = 1.0f / levelsPerEntry;

    if (expander)
    {
        const float lin = getThreshold();
        // The slope is inverted: with threshold -20 and slope 0.5, a level of -30 dB goes to -40,
        // a gain of about 0.316.
        const double f = 1.0 / ((double) s + 1e-24);
        float x = 1e-20f;

        for (int i = 0; i < tableSize; ++i, x += step)
        {
            if (x >= lin)
            {
                table[i] = 1.0f;
                continue;
            }

            const double o = 20.0 * std::log10 (std::max ((double) x, 1e-24));
            const double r = (o - (double) t) * f + (double) t;
            table[i] = (float) (std::pow (10.0, r * 0.05) / (double) x);
        }

        return;
    }

    // A knee of 0 would divide by zero below, so it becomes 0.1 dB wide.
    const float knee = getKneeDb() == 0.0f ? 0.1f : getKneeDb();
    const double k = (double) knee;
    const double c = k / 2.0;
    const double lower = (double) t - c;
    const auto kneeStart = (float) std::pow (10.0, lower / 20.0);
    const auto kneeEnd = (float) std::pow (10.0, ((double) t + c) / 20.0);
    const double rise = ((double) t + c * (double) s) - lower;
    float x = 0.0f;

    for (int i = 0; i < tableSize; ++i, x += step)
    {
        // Also catches entry 0, whose level of 0 must not reach the division by x.
        if (x <= kneeStart)
        {
            table[i] = 1.0f;
            continue;
        }

        const double o = 20.0 * std::log10 (std::max ((double) x, 1e-24));
        double r;

        if (x > kneeEnd)
        {
            r = (o - (double) t) * (double) s + (double) t;
        }
        else
        {
            // Blends from the unity line into the chord across the knee, meeting both outer lines
            // without a corner. Threshold -20, knee 10, slope 0.25: a level of -20 gives u0 0.5, u
            // -21.875 and r about -20.94.
            const double u0 = (o - lower) / k;
            const double u = lower + u0 * rise;
            r = u + (1.0 - u0) * (o - u);
        }

        table[i] = (float) (std::pow (10.0, r * 0.05) / (double) x);
    }
}
