/*
 * Plays one cycle of a waveform from either its own main table or the shared band-limited ramp.
 * The constructor prepares the 1024-point set, sets 2 Hz and builds the tables. Later calls to
 * setFrequency() and setTableSize() adjust the core without rebuilding, so a new size needs
 * buildTables() afterwards, and for the band-limited ramp prepareBandTables() before that, since
 * buildTables() only looks a set up. getSample() reads at the core's position and does not move
 * it.
 */
#include "engine/osc/WaveTableOsc.h"

#include "engine/osc/BandLimitedRamp.h"

#include <cmath>

namespace
{
/** The lowest frequency of each band: the note C in octaves 1 to 9. */
constexpr std::array<float, WaveTableOsc::numBands> bandThresholds{
    32.703197f, 65.40639f, 130.81279f, 261.62558f, 523.25116f, 1046.5023f, 2093.0046f, 4186.0093f, 8372.0186f};

/** The size of the band-limited tables every oscillator can rely on. */
constexpr int standardBandTableSize = 1024;

// The band that setFrequency() picks from the thresholds indexes the shared set directly, so both
// counts must agree.
static_assert (BandLimitedRamp::numBands == WaveTableOsc::numBands);

float baseForOffsetMode (int offsetMode, float amplitude) noexcept
{
    switch (offsetMode)
    {
        case 1:
            return 0.5f - 0.5f * amplitude;
        case 2:
            return 1.0f - amplitude;
        default:
            return 0.0f;
    }
}

/**
    A slope from 0 to 1 over x in 0..1, bent by the duty: straight at 0.5, sagging below it (x raised
    to a power above 1) and bulging above it (the mirror image).
*/
float bentSlope (float x, float duty) noexcept
{
    // Duty 0.25 gives the power 4, so x = 0.5 returns 0.0625; duty 0.75 returns the mirrored
    // 0.9375.
    if (duty < 0.5f)
        return std::pow (x, (0.5f - duty) * 12.0f + 1.0f);

    return 1.0f - std::pow (1.0f - x, (duty - 0.5f) * 12.0f + 1.0f);
}
} // namespace

WaveTableOsc::WaveTableOsc (int offsetModeToUse, float amplitudeToUse)
    : amplitude (amplitudeToUse), offsetMode (offsetModeToUse)
{
    BandLimitedRamp::prepare (standardBandTableSize);
    setFrequency (2.0f);
    buildTables();
}

bool WaveTableOsc::prepareBandTables (int numPoints)
{
    return BandLimitedRamp::prepare (numPoints) != nullptr;
}

void WaveTableOsc::setFrequency (float newFrequency) noexcept
{
    if (!core.setFrequency (newFrequency))
        return;

    // Counts the thresholds at or below the frequency: 440 Hz passes four and uses band 4. Below
    // the first threshold it is band 0; from the last one up the count is 9, hence the cap at 8.
    int reached = 0;
    while (reached < numBands && newFrequency >= bandThresholds[(size_t) reached])
        ++reached;

    band = juce::jmin (reached, numBands - 1);
}

void WaveTableOsc::setTableSize (int numPoints) noexcept
{
    jassert (numPoints >= 1 && numPoints <= maxTableSize);
    core.setTableSize (juce::jlimit (1, maxTableSize, numPoints));
}

float WaveTableOsc::getSample() const noexcept
{
    if (hold)
        return 0.5f;

    const float position = core.getPosition();
    const int tableSize = core.getTableSize();
    const auto index = (int) position;
    jassert (index >= 0 && index < tableSize);

    if (bandLimited)
    {
        if (bandRamp == nullptr)
            return 0.0f;

        const int bandIndex = juce::jmin (index, BandLimitedRamp::maxTableSize - 1);
        return bandBase + bandAmplitude * bandRamp->getBand (band)[bandIndex];
    }

    if (!interpolate)
        return mainTable[(size_t) index];

    const float fraction = position - (float) index;
    // The last point blends into entry 0, which closes the cycle. Position 10.25 mixes a quarter
    // of entry 11 with three quarters of entry 10.
    const int next = index + 1 < tableSize ? index + 1 : 0;
    return fraction * mainTable[(size_t) next] + (1.0f - fraction) * mainTable[(size_t) index];
}

void WaveTableOsc::buildTables() noexcept
{
    const float base = baseForOffsetMode (offsetMode, amplitude);

    if (shape == 3 && bandLimited)
    {
        // The shared tables hold the ramp at amplitude 1 on base 0; the reader scales them.
        bandRamp = BandLimitedRamp::find (core.getTableSize());
        jassert (bandRamp != nullptr); // prepareBandTables() was not called for this size
        // getSample() scales the shared entries with these two copies, not with amplitude and
        // offsetMode themselves.
        bandAmplitude = amplitude;
        bandBase = base;
        return;
    }

    buildMainTable (base);
}

void WaveTableOsc::buildMainTable (float base) noexcept
{
    const int n = core.getTableSize();
    const auto size = (float) n;
    const float a = amplitude;
    const float d = duty;
    auto* table = mainTable.data();

    switch (shape)
    {
        case 0:
        {
            const float pi = juce::MathConstants<float>::pi;
            // Duty 0 leaves no falling entries and duty 1 no rising ones, so neither loop gets to
            // divide by zero.
            const int falling = juce::jlimit (0, n, (int) (size * d));

            for (int i = 0; i < falling; ++i)
                table[i] = (std::sin ((float) i * pi / (size * d) + pi * 0.5f) + 1.0f) * 0.5f * a + base;

            for (int i = 0; i < n - falling; ++i)
                table[falling + i] =
                    (std::sin ((float) i * pi / ((1.0f - d) * size) + pi * 1.5f) + 1.0f) * 0.5f * a + base;
            break;
        }

        case 1:
        {
            const int top = juce::jlimit (0, n, (int) (size * d));
            for (int i = 0; i < n; ++i)
                table[i] = i < top ? base + a : base;
            break;
        }

        case 2:
        {
            const int half = (int) (size * 0.5f);
            // The second part takes the extra point of an odd size. Eight points at duty 0.5 give
            // slopes of 0, 0.25, 0.5, 0.75, 0.75, 0.5, 0.25, 0.
            const int rest = n - half;

            for (int i = 0; i < half; ++i)
                table[i] = bentSlope ((float) i / (float) half, d) * a + base;

            for (int k = 0; k < rest; ++k)
                table[half + k] = bentSlope ((float) (rest - 1 - k) / (float) rest, d) * a + base;
            break;
        }

        case 3:
            for (int i = 0; i < n; ++i)
                table[i] = bentSlope ((float) i / size, d) * a + base;
            break;

        // The values of shape 3 in reverse order, so the cycle ends exactly on the base.
        case 4:
            for (int k = 0; k < n; ++k)
                table[k] = bentSlope ((float) (n - 1 - k) / size, d) * a + base;
            break;

        default:
            return; // an unknown shape leaves the table as it is
    }

    // Scales the offset along with the wave. An unknown shape has returned before this, so its old
    // entries are not multiplied again.
    if (gain != 1.0f)
        for (int i = 0; i < n; ++i)
            table[i] *= gain;
}
