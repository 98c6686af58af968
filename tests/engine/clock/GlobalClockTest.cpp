/*
 * Checks that every caller, on whichever thread, shares one sample position, which can be set,
 * advanced and zeroed.
 */
#include "engine/clock/GlobalClock.h"

#include <gtest/gtest.h>

#include <thread>

TEST (GlobalClock, OneProcessWideClockThatCountsAndResets)
{
    auto& clock = GlobalClock::instance();
    EXPECT_EQ (&clock, &GlobalClock::instance());

    clock.setSamplePosition (1000);
    clock.advance (64);
    EXPECT_EQ (clock.getSamplePosition(), 1064);

    // Another thread sees the same clock and position.
    std::int64_t seen = 0;
    std::thread reader ([&] { seen = GlobalClock::instance().getSamplePosition(); });
    reader.join();
    EXPECT_EQ (seen, 1064);

    // The reset zeroes the position and keeps the same object, so the reference taken above still
    // works.
    GlobalClock::resetInstance();
    EXPECT_EQ (&clock, &GlobalClock::instance());
    EXPECT_EQ (clock.getSamplePosition(), 0);
}
