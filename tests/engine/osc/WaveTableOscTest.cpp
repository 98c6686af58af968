/*
 * Checks the wavetable oscillator against figures worked out by hand: its starting state, the band
 * a frequency selects, the position it takes from the global clock, and the entries and reads of
 * its tables. A test sets the oscillator up, calls buildTables() where it needs fresh entries,
 * places the position and compares the result. Clock sync also depends on process-wide state
 * (GlobalClock, masterSpeedFactor, clockSync), which the fixture restores after each test. Two
 * tests compare float bits, so there a merely close position is a failure.
 */
#include "engine/osc/WaveTableOsc.h"
#include "engine/clock/GlobalClock.h"
#include "engine/osc/BandLimitedRamp.h"
#include "engine/osc/OscillatorSync.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace
{
/** Puts the process-wide oscillator settings back after a test. */
struct WaveTableOscTest : ::testing::Test
{
    // These settings outlive a test: a speed of 0 or a far clock position left by the sync cases
    // would shift the positions another test expects.
    ~WaveTableOscTest() override
    {
        masterSpeedFactor = 1.0f;
        clockSync = true;
        GlobalClock::resetInstance();
    }

    /** An oscillator as the DMX universe sets one up: 500 points at 48000 Hz, 2 Hz. */
    static std::unique_ptr<WaveTableOsc> makeDmxStyle (int offsetMode = 1, float amplitude = 1.0f)
    {
        // At 2 Hz this makes a cycle of 48000 / 2 = 24000 samples and an increment of about 0.0208
        // points per sample; the position tests build on these numbers. buildTables() comes last
        // so that it fills the table for the 500 points just set.
        auto osc = std::make_unique<WaveTableOsc> (offsetMode, amplitude);
        osc->setTableSize (500);
        osc->setSampleRate (48000.0f);
        osc->setPosition (0.0f);
        osc->buildTables();
        return osc;
    }
};
} // namespace

TEST_F (WaveTableOscTest, StartsAsA2HzSineOf8000Points)
{
    WaveTableOsc osc (2, 0.5f);
    EXPECT_EQ (osc.getFrequency(), 2.0f);
    EXPECT_EQ (osc.getTableSize(), 8000);
    EXPECT_FLOAT_EQ (osc.getIncrement(), 8000.0f / 44100.0f * 2.0f);
    EXPECT_FLOAT_EQ (osc.getSamplesPerCycle(), 22050.0f);
    EXPECT_EQ (osc.getBand(), 0);

    // The sine-like wave starts at its top (1) and reaches its floor (1 - 0.5) at half the cycle.
    EXPECT_FLOAT_EQ (osc.getSample(), 1.0f);
    EXPECT_FLOAT_EQ (osc.getMainTableEntry (4000), 0.5f);
}

TEST_F (WaveTableOscTest, FrequencyPicksTheBandOfItsOctave)
{
    struct Case
    {
        float frequency;
        int band;
    };

    // Band 1 starts at 32.703197 Hz and each doubling starts the next, so 2000 lies in band 6
    // (1046.5 to 2093) and 2100 in band 7. Band 8 has no upper end: 8372.0186 is one more doubling
    // and still gives 8.
    const Case cases[]{{30.0f, 0},   {32.703197f, 1}, {40.0f, 1},      {2000.0f, 6},  {2100.0f, 7},
                       {4200.0f, 8}, {8000.0f, 8},    {8372.0186f, 8}, {10000.0f, 8}, {1.0f, 0}};

    WaveTableOsc osc (0, 1.0f);
    for (const auto& c : cases)
    {
        osc.setFrequency (c.frequency);
        EXPECT_EQ (osc.getBand(), c.band) << c.frequency;
    }
}

TEST_F (WaveTableOscTest, SettersKeepIncrementAndCycleInStep)
{
    auto osc = makeDmxStyle();
    EXPECT_FLOAT_EQ (osc->getIncrement(), 500.0f / 48000.0f * 2.0f);
    EXPECT_FLOAT_EQ (osc->getSamplesPerCycle(), 24000.0f);

    osc->setSampleRate (44100.0f);
    EXPECT_EQ (osc->getFrequency(), 2.0f);
    EXPECT_FLOAT_EQ (osc->getIncrement(), 500.0f / 44100.0f * 2.0f);
    EXPECT_FLOAT_EQ (osc->getSamplesPerCycle(), 22050.0f);
}

TEST_F (WaveTableOscTest, ZeroFrequencyStandsStillWithoutHarm)
{
    auto osc = makeDmxStyle();
    osc->setPhaseOffset (0.5f);
    // A frequency of 0 has no finite cycle length, so dividing the clock by it could end in NaN.
    // The position expected is the phase offset alone, 0.5 * 499 = 249.5, whatever the clock says.
    osc->setFrequency (0.0f);
    EXPECT_EQ (osc->getIncrement(), 0.0f);
    EXPECT_EQ (osc->getBand(), 0);

    GlobalClock::instance().setSamplePosition (123456);
    osc->syncToClock (true);
    EXPECT_FLOAT_EQ (osc->getPosition(), 249.5f);
    EXPECT_TRUE (std::isfinite (osc->getSample()));

    osc->setFrequency (2.0f);
    EXPECT_FLOAT_EQ (osc->getIncrement(), 500.0f / 48000.0f * 2.0f);
}

TEST_F (WaveTableOscTest, SyncPlacesThePositionWithinTheClocksCycle)
{
    struct Case
    {
        const char* what;
        std::int64_t clockPosition;
        float speed;
        float phaseOffset;
        bool syncOn;
        bool force;
        // Clock remainder / cycle * 500, plus phase offset * 499, folded into the table. "and
        // wraps" gives 18000 / 24000 * 500 = 375, plus 249.5 is 624.5, and so 124.5. At double
        // speed the cycle is 12000 samples, and 12000 leaves no remainder.
        float expected;
    };

    // 500 points at 48000 Hz and 2 Hz: a cycle is 24000 samples.
    const Case cases[]{
        {"half a cycle", 12000, 1.0f, 0.0f, true, false, 250.0f},
        {"forced while sync is off", 12000, 1.0f, 0.0f, false, true, 250.0f},
        {"sync off, not forced: untouched", 12000, 1.0f, 0.0f, false, false, 17.0f},
        {"whole cycles drop out", 24000 * 7 + 6000, 1.0f, 0.0f, true, false, 125.0f},
        {"double speed halves the cycle", 12000, 2.0f, 0.0f, true, false, 0.0f},
        {"speed 0 stands at the phase offset", 12000, 0.0f, 0.25f, true, false, 124.75f},
        {"phase offset adds on", 12000, 1.0f, 0.25f, true, false, 374.75f},
        {"and wraps", 18000, 1.0f, 0.5f, true, false, 124.5f},
        {"beyond 32 bits", 24000LL * 1'000'000 + 12000, 1.0f, 0.0f, true, false, 250.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto osc = makeDmxStyle();
        osc->setFrequency (2.0f);
        osc->setPhaseOffset (c.phaseOffset);
        // 17 marks a position the sync has not touched. It is set after the phase offset because
        // setPhaseOffset() itself moves the position.
        osc->setPosition (17.0f);
        GlobalClock::instance().setSamplePosition (c.clockPosition);
        masterSpeedFactor = c.speed;
        clockSync = c.syncOn;

        osc->syncToClock (c.force);
        EXPECT_NEAR (osc->getPosition(), c.expected, 1e-3);
    }
}

TEST_F (WaveTableOscTest, WrapMatchesTheRemainderToTheBit)
{
    // The wrap as a plain remainder: what every oscillator position went through before the
    // division-free paths near the table.
    const auto byRemainder = [] (double p, int tableSize)
    {
        const double size = tableSize;
        // fmod keeps the sign of p: -7.25 tables of 500 points leave -125, which the next step
        // lifts to 375. An infinite p leaves NaN.
        p = std::fmod (p, size);

        if (p < 0.0)
            p += size;

        // Narrowing to float can round up to the table size itself: the double just below 500
        // becomes 500.0f, one past the last index. That case and NaN, which fails both
        // comparisons, fall to 0.
        const auto wrapped = (float) p;
        return wrapped < (float) tableSize && wrapped >= 0.0f ? wrapped : 0.0f;
    };

    // Comparing bits tells -0.0 from 0.0, which == would treat as equal.
    const auto bits = [] (float x) { return std::bit_cast<std::uint32_t> (x); };
    const double inf = std::numeric_limits<double>::infinity();

    for (const int size : {1, 3, 500, 8000})
    {
        const double n = size;
        std::vector<double> positions{0.0,
                                      -0.0,
                                      n,
                                      -n,
                                      2.0 * n,
                                      -2.0 * n,
                                      3.5 * n,
                                      -7.25 * n,
                                      1.0e300,
                                      -1.0e300,
                                      inf,
                                      -inf,
                                      std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::denorm_min(),
                                      -std::numeric_limits<double>::denorm_min()};

        for (const double edge : {n, 2.0 * n, -n, 0.0})
        {
            positions.push_back (std::nextafter (edge, inf));
            positions.push_back (std::nextafter (edge, -inf));
        }

        std::uint64_t seed = 99;

        for (int k = 0; k < 20000; ++k)
        {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            // The shift keeps the upper 53 bits, as many as a double holds exactly, and the
            // divisor is 2 to the 53rd, so unit stays below 1. The next line spreads it over three
            // table lengths on either side of 0.
            const double unit = (double) (seed >> 11) / 9007199254740992.0; // 0 .. 1
            positions.push_back ((unit * 6.0 - 3.0) * n);
        }

        for (const double p : positions)
            ASSERT_EQ (bits (wrapTablePosition (p, size)), bits (byRemainder (p, size)))
                << "size " << size << ", p " << p;
    }
}

TEST_F (WaveTableOscTest, SyncFromATakenCyclePositionIsSyncToClock)
{
    // syncToCyclePosition() with trunc (fmod (clock, cycle)) and the speed gives syncToClock()'s position.
    const auto makeCore = [] (float frequency, float phaseOffset)
    {
        TableOscCore core (500);
        core.setSampleRate (48000.0f);
        core.setFrequency (frequency);
        core.setPhaseOffset (phaseOffset);
        core.setPosition (17.0f);
        return core;
    };

    for (const std::int64_t clockPosition : {0LL, 12345LL, 987654321LL, 24000LL * 1'000'000 + 17})
        for (const float speed : {1.0f, 0.25f, 1.7f, 4.0f})
            for (const float frequency : {2.0f, 0.37f, 11.0f})
                for (const float phaseOffset : {0.0f, 0.3f, 0.99f})
                {
                    auto reference = makeCore (frequency, phaseOffset);
                    GlobalClock::instance().setSamplePosition (clockPosition);
                    masterSpeedFactor = speed;
                    reference.syncToClock (true);

                    auto taken = makeCore (frequency, phaseOffset);
                    // Speed shortens the cycle: at 2 Hz and speed 4 it is 24000 / 4 = 6000
                    // samples, and clock position 12345 leaves 345. The division is done in
                    // double, as a small rounding error in the cycle adds up over the many cycles
                    // of a far clock position.
                    const double cycle = (double) taken.getSamplesPerCycle() / (double) speed;
                    taken.syncToCyclePosition (std::trunc (std::fmod ((double) clockPosition, cycle)), (double) speed);

                    ASSERT_EQ (std::bit_cast<std::uint32_t> (taken.getPosition()),
                               std::bit_cast<std::uint32_t> (reference.getPosition()))
                        << clockPosition << " " << speed << " " << frequency << " " << phaseOffset;
                }
}

TEST_F (WaveTableOscTest, PhaseOffsetMovesTheRunningPositionByTheChange)
{
    // The offset spans 499 points, the table size less one, so 0.25 stands for 124.75 and not 125.
    // Setting it shifts the position by the difference from the old offset.
    auto osc = makeDmxStyle();

    osc->setPhaseOffset (0.25f);
    EXPECT_FLOAT_EQ (osc->getPosition(), 124.75f);

    osc->setPhaseOffset (1.25f); // folds to the same offset
    EXPECT_FLOAT_EQ (osc->getPosition(), 124.75f);

    osc->setPhaseOffset (-0.75f); // |x| mod 1 = 0.75: moves on by half of 499
    EXPECT_FLOAT_EQ (osc->getPhaseOffset(), 0.75f);
    EXPECT_FLOAT_EQ (osc->getPosition(), 374.25f);

    osc->setPosition (400.0f);
    osc->setPhaseOffset (0.25f); // moves back by 249.5
    EXPECT_FLOAT_EQ (osc->getPosition(), 150.5f);

    osc->setPosition (450.0f);
    osc->setPhaseOffset (0.75f); // on by 249.5, wrapped
    EXPECT_FLOAT_EQ (osc->getPosition(), 199.5f);

    // NaN must be ignored. resetPhase() below lands on 0.75 * 499 = 374.25, which shows that the
    // stored offset has survived as well.
    osc->setPhaseOffset (std::nanf (""));
    EXPECT_FLOAT_EQ (osc->getPosition(), 199.5f);

    osc->resetPhase();
    EXPECT_FLOAT_EQ (osc->getPosition(), 374.25f);
}

TEST_F (WaveTableOscTest, ShapesFillTheTable)
{
    // Centred, amplitude 1: the waveform spans 0..1.
    auto osc = makeDmxStyle (1, 1.0f);

    osc->setShape (1);
    osc->buildTables();
    EXPECT_EQ (osc->getMainTableEntry (0), 1.0f);
    EXPECT_EQ (osc->getMainTableEntry (249), 1.0f);
    EXPECT_EQ (osc->getMainTableEntry (250), 0.0f);
    EXPECT_EQ (osc->getMainTableEntry (499), 0.0f);

    // The expected values fit a rise of i / 250 and a fall of (499 - i) / 250: entry 125 gives
    // 0.5, and entry 250 gives 249 / 250, so the second half starts just below 1.
    osc->setShape (2);
    osc->buildTables();
    EXPECT_FLOAT_EQ (osc->getMainTableEntry (0), 0.0f);
    EXPECT_FLOAT_EQ (osc->getMainTableEntry (125), 0.5f);
    EXPECT_FLOAT_EQ (osc->getMainTableEntry (250), 249.0f / 250.0f);
    EXPECT_FLOAT_EQ (osc->getMainTableEntry (499), 0.0f);

    osc->setShape (0);
    osc->buildTables();
    EXPECT_FLOAT_EQ (osc->getMainTableEntry (0), 1.0f);
    EXPECT_NEAR (osc->getMainTableEntry (125), 0.5f, 1e-6);
    EXPECT_NEAR (osc->getMainTableEntry (250), 0.0f, 1e-6);
    EXPECT_NEAR (osc->getMainTableEntry (375), 0.5f, 1e-6);

    // A bent ramp: duty 0 gives (i / N) to the 7th.
    osc->setShape (3);
    osc->setDuty (0.0f);
    osc->buildTables();
    EXPECT_NEAR (osc->getMainTableEntry (250), std::pow (0.5f, 7.0f), 1e-6);

    osc->setShape (4);
    osc->setDuty (0.5f);
    osc->buildTables();
    EXPECT_NEAR (osc->getMainTableEntry (0), 499.0f / 500.0f, 1e-6);
    EXPECT_NEAR (osc->getMainTableEntry (499), 0.0f, 1e-6);

    // Offset mode 2 with amplitude 0.25 ends at 1; a gain scales the whole table.
    osc->setOffsetMode (2);
    // An amplitude of 0.25 hung from 1 spans 0.75 to 1. The gain of 2 applies after the offset and
    // makes that 1.5 to 2.
    osc->setAmplitude (0.25f);
    osc->setGain (2.0f);
    osc->setShape (1);
    osc->buildTables();
    EXPECT_FLOAT_EQ (osc->getMainTableEntry (0), 2.0f);
    EXPECT_FLOAT_EQ (osc->getMainTableEntry (499), 1.5f);
}

TEST_F (WaveTableOscTest, ReadsPlainInterpolatedOrHeld)
{
    auto osc = makeDmxStyle (0, 1.0f);
    osc->setShape (3); // entry i is i / 500
    osc->buildTables();

    osc->setPosition (10.75f);
    EXPECT_NEAR (osc->getSample(), 10.0f / 500.0f, 1e-6);

    osc->setInterpolate (true);
    EXPECT_NEAR (osc->getSample(), 10.75f / 500.0f, 1e-6);

    // The neighbour of entry 499 is entry 0, so the result is halfway between 499 / 500 and 0,
    // which is 0.499.
    osc->setPosition (499.5f); // between the last entry and the first
    EXPECT_NEAR (osc->getSample(), 0.5f * 499.0f / 500.0f, 1e-6);

    // Hold returns the constant 0.5 instead of the table. The comparison is exact because the
    // interpolated value here, 0.499, lies close by.
    osc->setHold (true);
    EXPECT_EQ (osc->getSample(), 0.5f);
}

TEST_F (WaveTableOscTest, BandLimitedRampReadsTheSharedTablesScaled)
{
    auto osc = std::make_unique<WaveTableOsc> (2, 0.8f);
    osc->setTableSize (1024);
    osc->buildTables();
    // Kept from the sine-like table, to show later that building the band-limited ramp leaves the
    // main table as it was.
    const float mainEntry = osc->getMainTableEntry (100);

    // Before any band-limited ramp is built the band tables read 0.
    osc->setBandLimited (true);
    osc->setPosition (100.0f);
    EXPECT_EQ (osc->getSample(), 0.0f);

    osc->setShape (3);
    osc->setFrequency (200.0f); // band 3
    osc->buildTables();
    EXPECT_EQ (osc->getMainTableEntry (100), mainEntry);

    const auto* ramp = BandLimitedRamp::find (1024);
    ASSERT_NE (ramp, nullptr);
    // The shared ramp swings around 0, so the oscillator scales it by 0.8 and adds the base of
    // offset mode 2, 1 - 0.8 = 0.2. 200 Hz lies between 130.8 and 261.6, hence band 3.
    EXPECT_FLOAT_EQ (osc->getSample(), 0.2f + 0.8f * ramp->getBand (3)[100]);

    osc->setFrequency (5000.0f); // band 8, no rebuild needed
    EXPECT_FLOAT_EQ (osc->getSample(), 0.2f + 0.8f * ramp->getBand (8)[100]);

    osc->setBandLimited (false);
    EXPECT_EQ (osc->getSample(), mainEntry);
}

TEST_F (WaveTableOscTest, SteadyStateAndRebuildsMakeNoHeapAllocation)
{
    auto osc = makeDmxStyle();
    auto banded = std::make_unique<WaveTableOsc> (1, 1.0f);
    banded->setTableSize (1024);
    banded->setShape (3);
    banded->setBandLimited (true);
    GlobalClock::instance().setSamplePosition (5000);

    float sum = 0.0f;
    LUMORA_EXPECT_NO_ALLOCATIONS (for (int shape = 0; shape < 5; ++shape) {
        osc->setShape (shape);
        osc->setFrequency (1.0f + (float) shape);
        osc->setPhaseOffset (0.1f * (float) shape);
        osc->buildTables();
        banded->setAmplitude (0.1f * (float) shape);
        banded->buildTables();
        osc->syncToClock (true);
        for (int i = 0; i < 4096; ++i)
        {
            sum += osc->getSample() + banded->getSample();
            // getSample() leaves the position where it is, so the caller advances it by the
            // increment and folds it at the 500 points.
            osc->setPosition (std::fmod (osc->getPosition() + osc->getIncrement(), 500.0f));
        }
    });
    EXPECT_TRUE (std::isfinite (sum));
}
