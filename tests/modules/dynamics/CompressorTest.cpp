/*
 * Checks a compressor/expander in three layers: the sliding RMS window that measures the level,
 * the table that turns a level into a gain, and the sample-by-sample motion of that gain with
 * attack, release and hold. Tests that need a real table start from Engine, which sets threshold
 * and timing, builds the table and takes it with beginBlock before a sample is processed. Table
 * entries lie at 5000 per unit of level, so expected gains can be worked out by hand. The last two
 * tests leave Engine out and drive buildGainTable and beginBlock directly, the final one from two
 * threads.
 */
#include "modules/dynamics/Compressor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace
{
// A gain of exactly 0 gives minus infinity, which still passes the "less than" checks below.
double toDb (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** An engine whose real table is built and taken, as a module's first prepareBlock and block do. */
struct Engine
{
    // The threshold goes in twice: as a linear gain to the constructor, where -20 dB becomes
    // 10^(-20 * 0.05) = 0.1, and in dB through the setter.
    Engine (float rate, float thresholdDb, float slope, float attack, float release, float knee, bool autoGain,
            bool expander)
        : compressor (rate, std::pow (10.0f, thresholdDb * 0.05f), slope, attack, release, knee, autoGain, expander)
    {
        compressor.setThresholdDb (thresholdDb);
        compressor.updateTiming();
        EXPECT_TRUE (compressor.buildGainTable());
        compressor.beginBlock();
    }

    float entry (int index) const { return compressor.getCurrentTable()[index]; }

    Compressor compressor;
};

/** Uniform noise in -1 .. 1 (xorshift32). */
struct XorshiftNoise
{
    // Must not be 0: xorshift maps 0 to 0, and next() would then return -1 for ever. The fixed
    // seed gives the same noise on each run.
    std::uint32_t state = 0x2545f491u;

    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) ((double) state / 2147483648.0 - 1.0);
    }
};

//==============================================================================
TEST (Sensor, LengthIsClampedAndAChangeClearsTheWindow)
{
    Sensor sensor;
    EXPECT_EQ (sensor.getLength(), 10);

    // Pairs of asked and expected length: anything below 1 becomes 1, anything above 44100 becomes
    // 44100.
    const int lengths[][2] = {{0, 1}, {-5, 1}, {1, 1}, {441, 441}, {44100, 44100}, {100000, 44100}};

    for (const auto& [asked, expected] : lengths)
    {
        sensor.setWindowLength (asked);
        EXPECT_EQ (sensor.getLength(), expected) << asked;
    }

    sensor.setWindowLength (100);

    for (int i = 0; i < 100; ++i)
        sensor.processSample (1.0f);

    EXPECT_NEAR (sensor.processSample (1.0f), 1.0f, 1e-6f);

    // The same length keeps the window; another clears it, so the level reads near 0 until it refills.
    sensor.setWindowLength (100);
    EXPECT_NEAR (sensor.processSample (1.0f), 1.0f, 1e-6f);
    sensor.setWindowLength (200);
    EXPECT_NEAR (sensor.processSample (0.0f), 0.0f, 1e-6f);
    // One sample of 1 in an otherwise empty window: the mean divides by the full length, not by
    // the two samples seen so far, so the level is sqrt (1 / 200) = 0.0707.
    EXPECT_NEAR (sensor.processSample (1.0f), std::sqrt (1.0f / 200.0f), 1e-6f);
}

TEST (Sensor, SilenceReadsAsSilenceAfterTenMinutesOfFullScaleNoise)
{
    // One second of noise magnitudes, played 600 times.
    XorshiftNoise noise;
    std::vector<float> second (44100);

    for (auto& x : second)
        x = std::abs (noise.next());

    for (const int length : {44, 441, 44100})
    {
        Sensor sensor;
        sensor.setWindowLength (length);

        // 600 passes of 44100 samples are 26.46 million updates, enough for rounding errors to
        // show if a running sum lets them pile up.
        for (int repeat = 0; repeat < 10 * 60; ++repeat)
            for (const float x : second)
                sensor.processSample (x);

        float level = 1.0f;

        // Exactly one window of zeros pushes out the noise, so what remains is accumulated error.
        // The limit of -120 dB is a level of 1e-6, or a mean square of 1e-12.
        for (int i = 0; i < length; ++i)
            level = sensor.processSample (0.0f);

        EXPECT_LT (toDb (level), -120.0) << length;
    }
}

TEST (Sensor, NonFiniteInputNeitherSticksNorGoesNegative)
{
    Sensor sensor;
    sensor.setWindowLength (8);

    // Neither value can be taken out of a sum by subtraction: NaN - NaN and infinity - infinity
    // are both NaN. One sensor serves both rounds, so infinity arrives after the NaN has been
    // flushed.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        const float level = sensor.processSample (bad);
        // NaN compares false with 0 and needs its own branch; what fails here is a negative level.
        EXPECT_TRUE (level >= 0.0f || std::isnan (level));

        // One window later the bad sample has left it and silence is silence again.
        float after = 1.0f;

        for (int i = 0; i < 16; ++i)
            after = sensor.processSample (0.0f);

        EXPECT_TRUE (std::isfinite (after));
        EXPECT_LT (after, 1e-6f);
    }
}

//==============================================================================
TEST (GainTable, WorkedValues)
{
    struct Case
    {
        const char* what;
        float thresholdDb, slope, knee;
        bool expander;
        int entry;
        double expectedDb, tolerance;
    };

    // Entry 1000 is level 0.2, or -13.98 dB. That is 6.02 dB over the threshold, and slope 0.25
    // gives a gain of 6.02 * (0.25 - 1) = -4.52 dB. The 10 dB knee is a parabola, at the threshold
    // -0.75 * 5^2 / (2 * 10) = -0.94 dB. For the expander, entry 50 is -40 dB, 20 dB under the
    // threshold; slope 0.5 doubles that distance, hence -20 dB. A tolerance of 0 demands a gain of
    // exactly 1.
    const Case cases[] = {
        {"4:1 at 0.2", -20.0f, 0.25f, 0.0f, false, 1000, -4.52, 0.01},
        {"4:1 at 0.5", -20.0f, 0.25f, 0.0f, false, 2500, -10.5, 0.03},
        {"4:1 at 1.0", -20.0f, 0.25f, 0.0f, false, 5000, -15.0, 0.01},
        {"4:1 below the threshold", -20.0f, 0.25f, 0.0f, false, 400, 0.0, 0.0},
        {"4:1 silence", -20.0f, 0.25f, 0.0f, false, 0, 0.0, 0.0},
        {"10 dB knee at the threshold", -20.0f, 0.25f, 10.0f, false, 500, -0.94, 0.01},
        {"expander 1:2 at -40 dB", -20.0f, 0.5f, 0.0f, true, 50, -20.0, 0.01},
        {"expander 1:2 at the threshold", -20.0f, 0.5f, 0.0f, true, 500, 0.0, 0.0},
        {"expander 1:2 at full scale", -20.0f, 0.5f, 0.0f, true, 9999, 0.0, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Engine engine (44100.0f, c.thresholdDb, c.slope, 1.0f, 10.0f, c.knee, false, c.expander);
        EXPECT_NEAR (toDb (engine.entry (c.entry)), c.expectedDb, c.tolerance);
    }

    // Expander: entry 0 holds the gain for 1e-20, effectively 0; every entry from the threshold on is 1.
    Engine expander (44100.0f, -20.0f, 0.5f, 1.0f, 10.0f, 0.0f, false, true);
    EXPECT_LT (expander.entry (0), 1e-9f);

    for (int i = 500; i < Compressor::tableSize; ++i)
        ASSERT_EQ (expander.entry (i), 1.0f) << i;
}

TEST (GainTable, KneeIsContinuousWithTheIdentityAndTheSlopeLine)
{
    // A 12 dB knee reaches 6 dB to either side of the threshold, from -26 to -14 dB, or about
    // entries 250 to 998.
    Engine soft (44100.0f, -20.0f, 0.25f, 1.0f, 10.0f, 12.0f, false, false);
    Engine hard (44100.0f, -20.0f, 0.25f, 1.0f, 10.0f, 0.0f, false, false);

    // Adjacent entries never jump by more than a smooth curve's step.
    for (int i = 2; i < Compressor::tableSize; ++i)
        ASSERT_NEAR (toDb (soft.entry (i)), toDb (soft.entry (i - 1)), 0.05) << i;

    // Beyond the knee (-14 dB, entry 998) both follow the same slope line.
    for (const int i : {1100, 2500, 5000, 9999})
        EXPECT_NEAR (soft.entry (i), hard.entry (i), 1e-6f) << i;
}

TEST (GainTable, LevelsIndexTheTableWithinItsBounds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Level 2.0 would be entry 10000, one past the end, so it is held at 9999. NaN and the
    // infinities must be sorted out before the conversion, because casting them to int is
    // undefined in C++.
    const std::pair<float, int> cases[] = {{0.0f, 0},    {-1.0f, 0},       {nan, 0},     {0.0002f, 1},
                                           {0.2f, 1000}, {1.99999f, 9999}, {2.0f, 9999}, {5.0f, 9999},
                                           {inf, 9999},  {1e30f, 9999},    {-inf, 0}};

    for (const auto& [level, index] : cases)
        EXPECT_EQ (Compressor::indexForLevel (level), index) << level;
}

//==============================================================================
TEST (Compressor, DirectCurrentSettlesAtTheTableGainWithMakeup)
{
    Engine plain (44100.0f, -20.0f, 0.25f, 1.0f, 10.0f, 0.0f, false, false);
    Engine automatic (44100.0f, -20.0f, 0.25f, 1.0f, 10.0f, 0.0f, true, false);
    EXPECT_FLOAT_EQ (plain.compressor.getMakeup(), 1.0f);
    // A 0 dB input loses 15 dB at this setting, and the automatic makeup gives it back: 10^(15 /
    // 20) = 5.623.
    EXPECT_NEAR (automatic.compressor.getMakeup(), 5.623f, 0.001f);

    float x = 0.0f, y = 0.0f;

    // processMono overwrites its argument with the output, so both inputs are set to 1 again in
    // each round.
    for (int i = 0; i < 44100; ++i)
    {
        x = 1.0f;
        y = 1.0f;
        plain.compressor.processMono (x);
        automatic.compressor.processMono (y);
    }

    EXPECT_NEAR (plain.compressor.getGain(), 0.1778f, 0.0002f);
    EXPECT_NEAR (x, 0.1778f, 0.0002f);
    EXPECT_NEAR (y, 0.1778f * 5.623f, 0.002f);
}

TEST (Compressor, ZeroAttackDropsToTheTableInTheSameSample)
{
    Engine engine (44100.0f, -20.0f, 0.25f, 0.0f, 100.0f, 0.0f, false, false);
    engine.compressor.rmsMs = 0.0f; // a one-sample window
    // Engine has already derived the timing from the earlier rmsMs, so it must be derived again
    // once the field is written.
    engine.compressor.updateTiming();
    EXPECT_EQ (engine.compressor.getSensor().getLength(), 1);
    EXPECT_EQ (engine.compressor.getFallLength(), 0);
    // A coefficient of 1 covers the whole distance to the target in one step.
    EXPECT_EQ (engine.compressor.getFallCoef(), 1.0f);

    float x = 1.0f;
    const float gain = engine.compressor.processMono (x);
    EXPECT_NEAR (gain, engine.entry (5000), 1e-7f);
}

TEST (Compressor, StepLengthsAreAtLeastOneSample)
{
    // Times too short for one sample, and times that are not numbers, still give finite steps.
    for (const float ms : {0.0f, 0.001f, -3.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        for (const bool expander : {false, true})
        {
            Engine engine (8000.0f, -20.0f, 0.5f, ms, ms, 0.0f, false, expander);
            engine.compressor.holdMs = ms;
            engine.compressor.rmsMs = ms;
            engine.compressor.updateTiming();
            EXPECT_GE (engine.compressor.getRiseLength(), 1);
            // A coefficient above 1 would step past its target. The comparison is also false for
            // NaN, so a coefficient spoiled by a NaN time fails here.
            EXPECT_LE (engine.compressor.getRiseCoef(), 1.0f);
            EXPECT_LE (engine.compressor.getFallCoef(), 1.0f);
            EXPECT_EQ (engine.compressor.getSensor().getLength(), 1);

            float x = 0.5f;

            for (int i = 0; i < 100; ++i)
                engine.compressor.processMono (x = 0.5f);

            EXPECT_TRUE (std::isfinite (x) && std::isfinite (engine.compressor.getGain())) << ms;
        }
    }
}

TEST (Compressor, ExpanderHoldDelaysTheFallAfterTheLevelLastReachedTheThreshold)
{
    // 10 ms hold at 44100 Hz: 441 samples.
    Engine engine (44100.0f, -20.0f, 0.5f, 0.1f, 1.0f, 0.0f, false, true);
    engine.compressor.holdMs = 10.0f;
    // With a one-sample window the level drops on the first zero. A longer window would add its
    // own delay to the hold and shift the count below.
    engine.compressor.rmsMs = 0.0f;
    engine.compressor.updateTiming();
    EXPECT_EQ (engine.compressor.getHoldAfterRise(), 441);

    float x = 0.0f;

    for (int i = 0; i < 1000; ++i)
        engine.compressor.processMono (x = 0.5f);

    const float open = engine.compressor.getGain();
    EXPECT_NEAR (open, 1.0f, 1e-6f);

    int firstFall = -1;

    for (int i = 0; i < 1000 && firstFall < 0; ++i)
    {
        engine.compressor.processMono (x = 0.0f);

        if (engine.compressor.getGain() < open - 1e-6f)
            firstFall = i;
    }

    // The last open sample re-armed the hold; the counter runs out on the 441st silent sample.
    EXPECT_EQ (firstFall, 440);
}

TEST (Compressor, StereoKeysOnTheLouderChannelAndSidechainFormsKeepTheirFloor)
{
    Engine stereo (44100.0f, -20.0f, 0.25f, 0.0f, 10.0f, 0.0f, false, false);
    Engine mono (44100.0f, -20.0f, 0.25f, 0.0f, 10.0f, 0.0f, false, false);

    for (int i = 0; i < 200; ++i)
    {
        // Left alone sits at the threshold, where the table gives no reduction, so the reduction
        // both channels get comes from the right one.
        float left = 0.1f, right = 0.8f, m = 0.8f;
        const float g = stereo.compressor.processStereo (left, right);
        mono.compressor.processMono (m);
        ASSERT_FLOAT_EQ (left / 0.1f, right / 0.8f);
        ASSERT_NEAR (g, mono.compressor.getGain(), 1e-6f);
    }

    Engine gate (44100.0f, -20.0f, 0.1f, 0.1f, 0.1f, 0.0f, false, true);
    float x = 1.0f;

    for (int i = 0; i < 5000; ++i)
    {
        x = 1.0f;
        // The key is 0 while the signal is 1, so the gate closes on the key. The last argument is
        // the floor at which the gain stops.
        gate.compressor.processSidechainMono (x, 0.0f, 0.1f);
    }

    EXPECT_NEAR (x, 0.1f, 1e-6f);

    float l = 1.0f, r = 1.0f;

    for (int i = 0; i < 5000; ++i)
    {
        l = r = 1.0f;
        gate.compressor.processSidechainStereo (l, r, 0.0f, 0.0f, 0.0f);
    }

    EXPECT_LT (l, 1e-3f);
}

//==============================================================================
TEST (Compressor, TableBuildWaitsUntilTheAudioSideLeftTheOnlyFreeTable)
{
    Compressor compressor (44100.0f, 0.1f, 0.25f, 1.0f, 10.0f, 0.0f, false, false);
    const float* first = compressor.getCurrentTable();
    EXPECT_TRUE (compressor.isTableDirty());

    // Before any block has read a table, builds follow each other freely.
    EXPECT_TRUE (compressor.buildGainTable());
    compressor.setSlope (0.3f);
    EXPECT_TRUE (compressor.buildGainTable());
    EXPECT_EQ (compressor.getCurrentTable(), first);

    // A block reads the first table; the next build goes into the other.
    compressor.beginBlock();
    EXPECT_EQ (compressor.getCurrentTable(), first);
    compressor.setSlope (0.4f);
    EXPECT_TRUE (compressor.buildGainTable());

    // Published but not yet taken: the next build would have to overwrite the table in use.
    compressor.setSlope (0.5f);
    EXPECT_FALSE (compressor.buildGainTable());
    // A refused build leaves the dirty flag set, so the slope of 0.5 is not lost and the build can
    // be repeated after the next beginBlock.
    EXPECT_TRUE (compressor.isTableDirty());
    EXPECT_EQ (compressor.getCurrentTable(), first);

    compressor.beginBlock();
    EXPECT_NE (compressor.getCurrentTable(), first);
    EXPECT_TRUE (compressor.buildGainTable());
    compressor.beginBlock();
    EXPECT_EQ (compressor.getCurrentTable(), first);
    // Slope 0.5 at 0 dB gives 20 * (0.5 - 1) = -10 dB, so this table holds the setting whose first
    // build was refused.
    EXPECT_NEAR (toDb (compressor.getCurrentTable()[5000]), -10.0, 0.01);
}

TEST (Compressor, TablesChangeHandsWhileTheAudioSideReads)
{
    // A builder thread rebuilds the table between two settings while the audio side reads it: every
    // table it sees is whole (all its entries from one setting).
    Compressor compressor (44100.0f, 0.1f, 0.25f, 1.0f, 10.0f, 0.0f, false, false);
    compressor.buildGainTable();
    std::atomic<bool> done{false};

    std::thread builder (
        [&]
        {
            for (int i = 0; i < 400; ++i)
            {
                compressor.setSlope (i % 2 == 0 ? 0.5f : 0.25f);

                // A refused build is retried until the audio side has freed a table with
                // beginBlock. The reading loop therefore has to keep calling beginBlock until done
                // is set, or this loop could spin without end.
                while (compressor.isTableDirty() && !compressor.buildGainTable())
                    std::this_thread::yield();
            }

            done = true;
        });

    const float atHalf = std::pow (10.0f, -10.0f / 20.0f), atQuarter = std::pow (10.0f, -15.0f / 20.0f);
    int blocks = 0, torn = 0;

    while (!done.load())
    {
        compressor.beginBlock();
        // Fetched again after each beginBlock, because the builder may overwrite the table that
        // the block before was reading.
        const float* table = compressor.getCurrentTable();
        const float mid = table[5000];

        const bool known = std::abs (mid - atHalf) < 1e-3f || std::abs (mid - atQuarter) < 1e-3f;
        torn += known ? 0 : 1;
        // Entry 9999 is about twice the level of entry 5000, 6.02 dB more. Slope 0.5 turns that
        // into 3.01 dB less gain, a ratio of 0.7071, and slope 0.25 into 4.52 dB, a ratio of
        // 0.5946. The middle entry tells which ratio to expect, so a table mixed from both
        // settings is counted as torn.
        torn += (std::abs (table[9999] / table[5000] - (mid > 0.3f ? 0.7071f : 0.5946f)) > 1e-3f) ? 1 : 0;
        ++blocks;
    }

    builder.join();
    EXPECT_GT (blocks, 0);
    EXPECT_EQ (torn, 0);
}
} // namespace
