#include "engine/osc/BandLimitedRamp.h"
#include "engine/osc/WaveTableOsc.h"

#include "platform/Log.h"
#include "platform/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <thread>
#include <vector>

namespace
{
/** Magnitudes of the harmonics 0 .. n/2 of one period of n points (a plain DFT, in double). */
std::vector<double> harmonicMagnitudes (const std::vector<double>& period)
{
    const auto n = (int) period.size();
    std::vector<double> magnitudes;

    for (int k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum;
        for (int j = 0; j < n; ++j)
            sum += period[(size_t) j] *
                   std::polar (1.0, -juce::MathConstants<double>::twoPi * ((std::int64_t) k * j % n) / n);

        magnitudes.push_back (std::abs (sum) * 2.0 / n);
    }

    return magnitudes;
}

/** A frequency that selects each band: below C1 for band 0, then the Cs of octaves 1 to 8. */
constexpr float bandFrequencies[]{20.0f,      32.703197f, 65.40639f,  130.81279f, 261.62558f,
                                  523.25116f, 1046.5023f, 2093.0046f, 4186.0093f};

/**
    Reads one period of each band through an oscillator and checks its spectrum: every harmonic at or
    above the band's limit is gone, and the highest one below it is there.
*/
void expectBandLimitedSpectra (int tableSize)
{
    ASSERT_TRUE (WaveTableOsc::prepareBandTables (tableSize));

    auto osc = std::make_unique<WaveTableOsc> (1, 0.6f);
    osc->setTableSize (tableSize);
    osc->setShape (3);
    osc->setBandLimited (true);
    osc->buildTables();

    for (int band = 0; band < WaveTableOsc::numBands; ++band)
    {
        SCOPED_TRACE ("table size " + std::to_string (tableSize) + ", band " + std::to_string (band));
        osc->setFrequency (bandFrequencies[band]);
        ASSERT_EQ (osc->getBand(), band);

        std::vector<double> period;
        for (int j = 0; j < tableSize; ++j)
        {
            osc->setPosition ((float) j);
            period.push_back (osc->getSample());
        }

        const auto magnitudes = harmonicMagnitudes (period);
        const double limit = BandLimitedRamp::getHarmonicLimit (band);
        int highestKept = 0;

        for (int k = 1; k < (int) magnitudes.size(); ++k)
        {
            if ((double) k / tableSize < limit)
                highestKept = k;
            else
                EXPECT_LT (magnitudes[(size_t) k], 1.0e-5) << "harmonic " << k;
        }

        // Harmonic k of the ramp has the amplitude 0.6 * 0.571^2 / k * cos (2 pi k / n).
        ASSERT_GT (highestKept, 0);
        const double expected = 0.6 * 0.571 * 0.571 / highestKept *
                                std::abs (std::cos (juce::MathConstants<double>::twoPi * highestKept / tableSize));
        EXPECT_NEAR (magnitudes[(size_t) highestKept], expected, 1.0e-5) << "harmonic " << highestKept;

        // The ramp swings around the offset mode's base, here 0.5 - 0.6 / 2.
        EXPECT_NEAR (magnitudes[0] / 2.0, 0.2, 1.0e-5);
    }
}
} // namespace

TEST (BandLimitedRamp, EachBandHoldsNoHarmonicAboveItsLimit)
{
    expectBandLimitedSpectra (1024);
    expectBandLimitedSpectra (500);
}

TEST (BandLimitedRamp, BuiltOncePerSizeAndShared)
{
    EXPECT_EQ (BandLimitedRamp::find (333), nullptr);

    platform::ScopedLogCapture capture;
    const BandLimitedRamp* first = nullptr;
    const BandLimitedRamp* second = nullptr;
    std::thread other ([&] { second = BandLimitedRamp::prepare (333); });
    first = BandLimitedRamp::prepare (333);
    other.join();

    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    EXPECT_EQ (BandLimitedRamp::find (333), first);
    EXPECT_EQ (first->getTableSize(), 333);

    // One line per band, written once, to the log.
    const auto lines = capture.getLines();
    ASSERT_EQ (lines.size(), 9);
    for (int band = 0; band < 9; ++band)
    {
        EXPECT_TRUE (lines[band].startsWith ("Wavetable " + juce::String (band) + " : ")) << lines[band];
        EXPECT_TRUE (lines[band].contains (" --> ")) << lines[band];
    }

    EXPECT_EQ (BandLimitedRamp::prepare (0), nullptr);
    EXPECT_EQ (BandLimitedRamp::prepare (1025), nullptr);
    EXPECT_EQ (BandLimitedRamp::find (1025), nullptr);
}

TEST (BandLimitedRamp, LogLinesGiveTheLowestAndHighestEntry)
{
    platform::ScopedLogCapture capture;
    const auto* ramp = BandLimitedRamp::prepare (64);
    ASSERT_NE (ramp, nullptr);
    const auto lines = capture.getLines();
    ASSERT_EQ (lines.size(), 9);

    // Band 8 of 64 points keeps no harmonic (1 / 64 is above 0.0035): all zeros.
    EXPECT_EQ (lines[8], "Wavetable 8 : 0 --> 0");

    // Band 0 is a falling ramp around 0.
    const float* band0 = ramp->getBand (0);
    float lowest = 0.0f, highest = 0.0f;
    for (int j = 0; j < 64; ++j)
    {
        lowest = std::min (lowest, band0[j]);
        highest = std::max (highest, band0[j]);
    }
    EXPECT_LT (lowest, -0.1f);
    EXPECT_GT (highest, 0.1f);
    EXPECT_EQ (lines[0], "Wavetable 0 : " + platform::formatSignificant (lowest, 6) + " --> " +
                             platform::formatSignificant (highest, 6));
}
