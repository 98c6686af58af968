#include "engine/clock/HostInfo.h"
#include "engine/clock/GlobalClock.h"
#include "engine/core/Observer.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct RecordingObserver : Observer
{
    void update (Observable*, int code) override { codes.push_back (code); }
    std::vector<int> codes;
};

/** A record at 120 bpm and 48000 Hz, released at the end as its holders do. */
struct HostInfoTest : ::testing::Test
{
    HostInfoTest() { info->setSampleRate (48000.0); }
    ~HostInfoTest() override { info->release(); }

    HostInfo* info = new HostInfo (nullptr);
    GlobalClock& clock = GlobalClock::instance();
};
} // namespace

TEST_F (HostInfoTest, StartsAsAStoppedHostAt120Bpm)
{
    EXPECT_EQ (info->getClassName(), "HostInfo");
    EXPECT_EQ (info->getRefCount(), 1);
    EXPECT_EQ (info->getEngine(), nullptr);
    EXPECT_EQ (info->getBlockSize(), 1024);
    EXPECT_EQ (info->getTimeSigNumerator(), 4);
    EXPECT_EQ (info->getTimeSigDenominator(), 4);
    EXPECT_EQ (info->getTempo(), 120.0);
    EXPECT_EQ (info->getBeatsPerBar(), 4.0);
    EXPECT_EQ (info->getHostPpqPosition(), -1.0);
    EXPECT_EQ (info->getPpqPerSlice(), 0.0);
    EXPECT_EQ (info->getBarStart(), -1.0);
    EXPECT_FALSE (info->isPlaying());
}

TEST_F (HostInfoTest, HostPositionAnchorsTheGlobalClock)
{
    clock.setSamplePosition (777);
    info->setPpqPosition (8.0);
    EXPECT_DOUBLE_EQ (info->getPpqPerSlice(), 2.0 * 64.0 / 48000.0);
    EXPECT_EQ (clock.getSamplePosition(), 192000);

    // No position from the host: the clock runs on untouched and the position is counted from it.
    clock.setSamplePosition (36000);
    info->setPpqPosition (-1.0);
    EXPECT_EQ (clock.getSamplePosition(), 36000);
    EXPECT_DOUBLE_EQ (info->getPpqPosition(), 36000.0 / (0.5 * 48000.0));

    // A position at or before the start leaves the clock alone.
    for (double ppq : {0.0, -0.5})
    {
        info->setPpqPosition (ppq);
        EXPECT_EQ (clock.getSamplePosition(), 36000) << ppq;
    }
}

TEST_F (HostInfoTest, PositionsBeyond32BitsAreKept)
{
    // A million quarter notes at 120 bpm is almost six days at 48 kHz: 24 000 000 000 samples.
    info->setPpqPosition (1.0e6);
    EXPECT_EQ (clock.getSamplePosition(), 24'000'000'000LL);

    info->setPpqPosition (-1.0);
    EXPECT_DOUBLE_EQ (info->getPpqPosition(), 1.0e6);

    clock.advance (64);
    EXPECT_EQ (clock.getSamplePosition(), 24'000'000'064LL);
}

TEST_F (HostInfoTest, PositionIsFoldedIntoWholeBarsFromTheBarStart)
{
    struct Case
    {
        double ppq, barStart, beatsPerBar, expected;
    };

    const Case cases[]{
        {9.5, 8.0, 4.0, 9.5},  // 1.5 into the bar that starts at 8
        {9.5, 6.0, 4.0, 7.5},  // one whole bar of 4 from the bar start 6, plus 3.5 into the bar
        {9.5, -1.0, 4.0, 9.5}, // no bar start: the host position as it stands
        {7.0, 3.0, 3.0, 4.0},  // three-four: 1 into the bar, plus one whole bar of 3
    };

    for (const auto& c : cases)
    {
        info->setBeatsPerBar (c.beatsPerBar);
        info->setPpqPosition (c.ppq);
        info->setBarStart (c.barStart);
        EXPECT_DOUBLE_EQ (info->getPpqPosition(), c.expected) << c.ppq << " " << c.barStart << " " << c.beatsPerBar;
    }
}

TEST_F (HostInfoTest, AdvancingMovesThePositionAndTheBarStart)
{
    info->setPpqPosition (3.5);
    info->setBarStart (0.0);
    const double perSlice = info->getPpqPerSlice();

    // 3.5 + 30 slices of 0.002666.. = 3.58: still within the bar that started at 0.
    for (int i = 0; i < 30; ++i)
        info->advanceSlice();
    EXPECT_NEAR (info->getHostPpqPosition(), 3.5 + 30 * perSlice, 1e-9);
    EXPECT_EQ (info->getBarStart(), 0.0);

    // Past 4 quarter notes the bar start moves on by one bar.
    for (int i = 0; i < 170; ++i)
        info->advanceSlice();
    EXPECT_GT (info->getHostPpqPosition(), 4.0);
    EXPECT_EQ (info->getBarStart(), 4.0);

    // Without a host position nothing moves.
    info->setPpqPosition (-1.0);
    info->setBarStart (-1.0);
    info->advanceSlice();
    EXPECT_EQ (info->getHostPpqPosition(), -1.0);
    EXPECT_EQ (info->getBarStart(), -1.0);
}

TEST_F (HostInfoTest, TempoChangesAreNotifiedOnceAndZeroIsIgnored)
{
    RecordingObserver observer;
    info->addObserver (&observer);

    info->setTempo (0.0);
    EXPECT_EQ (info->getTempo(), 120.0);
    EXPECT_TRUE (observer.codes.empty());

    info->setTempo (121.0);
    info->setTempo (121.0);
    EXPECT_EQ (info->getTempo(), 121.0);
    EXPECT_EQ (observer.codes, std::vector<int>{0});

    info->removeObserver (&observer);
}

TEST_F (HostInfoTest, BlockEntryAndSliceAdvanceMakeNoHeapAllocation)
{
    info->setBarStart (0.0);
    LUMORA_EXPECT_NO_ALLOCATIONS (for (int block = 0; block < 50; ++block) {
        info->setPpqPosition (block * 0.5);
        for (int slice = 0; slice < 16; ++slice)
        {
            info->advanceSlice();
            clock.advance (64);
        }
        (void) info->getPpqPosition();
    });
}
