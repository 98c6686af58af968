/*
 * Exercises process-wide services: the log sink, the random sequence, the clocks and the hand-over
 * locks. The log and random tests use their service from four threads at once and compare the
 * outcome with what one thread would have produced; the lock test tries each listed lock from a
 * second thread. The sink and the random seed outlive a single test, so the log test puts the old
 * sink back and the random tests seed before they draw.
 */
#include "platform/Clock.h"
#include "platform/Locks.h"
#include "platform/Log.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace
{

//==============================================================================
TEST (Log, CaptureCollectsLinesFromAnyThreadAndPutsBackThePreviousSink)
{
    juce::StringArray outer;
    // setLogSink returns the sink it replaces. This one refers to the local array, so the old sink
    // has to be back before the test returns.
    const auto before = platform::setLogSink ([&outer] (const juce::String& line) { outer.add (line); });

    {
        // The block ends the capture's life before "after" is logged; that line must then reach
        // the outer sink again.
        platform::ScopedLogCapture capture;
        platform::log ("first");

        std::vector<std::thread> threads;

        for (int t = 0; t < 4; ++t)
            threads.emplace_back (
                [t]
                {
                    for (int i = 0; i < 100; ++i)
                        platform::log ("thread " + juce::String (t));
                });

        // The threads must be finished before the lines are counted: 1 line from here and 4 times
        // 100 from them make 401.
        for (auto& thread : threads)
            thread.join();

        const auto lines = capture.getLines();
        ASSERT_EQ (lines.size(), 401);
        // "first" was logged before a thread started, so its place is fixed. The order among the
        // threads is not, hence the plain contains below.
        EXPECT_EQ (lines[0], "first");
        EXPECT_TRUE (capture.contains ("thread 3"));
        EXPECT_FALSE (capture.contains ("never logged"));
    }

    platform::log ("after");
    platform::setLogSink (before);

    // The 401 captured lines must not show up here: a capture takes lines away from the sink below
    // it and does not copy them.
    EXPECT_EQ (outer, juce::StringArray ("after"));
}

//==============================================================================
TEST (Random, FollowsTheClassicSequence)
{
    // Seeded with 1, the sequence is the one C run-time libraries of this generator are known for.
    platform::seedRandom (1);
    const int fromOne[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};

    for (const int expected : fromOne)
        EXPECT_EQ (platform::nextRandom(), expected);

    // Seeding again starts a new sequence, whatever was drawn before.
    platform::seedRandom (12345);
    const int from12345[] = {7584, 19164, 25795, 22125, 5828};
    std::vector<int> values;

    for (size_t i = 0; i < std::size (from12345); ++i)
        values.push_back (platform::nextRandom());

    EXPECT_EQ (values, std::vector<int> (std::begin (from12345), std::end (from12345)));
}

TEST (Random, ThreadsShareOneSequenceWithoutLosingSteps)
{
    constexpr int perThread = 2000;
    constexpr int numThreads = 4;

    // One thread draws 8000 values as the reference. Which thread gets which value later is up to
    // the scheduler, so the comparison ignores order but keeps duplicates: a step lost or handed
    // out twice changes the counts.
    platform::seedRandom (7);
    std::multiset<int> expected;

    for (int i = 0; i < perThread * numThreads; ++i)
        expected.insert (platform::nextRandom());

    platform::seedRandom (7);
    // The outer vector has its full size before the threads start and each thread appends to its
    // own inner vector, so the drawing needs no lock here.
    std::vector<std::vector<int>> drawn (numThreads);
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [&drawn, t]
            {
                for (int i = 0; i < perThread; ++i)
                    drawn[(size_t) t].push_back (platform::nextRandom());
            });

    for (auto& thread : threads)
        thread.join();

    std::multiset<int> got;

    for (auto& values : drawn)
        for (auto value : values)
        {
            EXPECT_GE (value, 0);
            EXPECT_LE (value, platform::randomMax);
            got.insert (value);
        }

    EXPECT_EQ (got, expected);
}

//==============================================================================
TEST (Clock, CountersMoveForwardTogether)
{
    const auto ms = platform::steadyMilliseconds();
    const auto counter = platform::millisecondCounter();
    const auto ticks = platform::highResolutionTicks();

    std::this_thread::sleep_for (std::chrono::milliseconds (5));

    EXPECT_GE (platform::steadyMilliseconds() - ms, 4u);
    // The cast keeps the difference in 32 bits, which stays right when the counter wraps between
    // the readings: from 4294967294 to 3 is 5.
    EXPECT_GE ((std::uint32_t) (platform::millisecondCounter() - counter), 4u);
    // Ticks per second divided by 1000 and multiplied by 5 is the number of ticks in the 5 ms
    // slept.
    EXPECT_GE (platform::highResolutionTicks() - ticks, platform::highResolutionTicksPerSecond() / 1000 * 5);
    EXPECT_EQ (platform::millisecondCounter(), (std::uint32_t) platform::steadyMilliseconds());
}

//==============================================================================
TEST (Locks, EachHandOverHasItsOwnLock)
{
    using Accessor = juce::CriticalSection& (*) () noexcept;

    const Accessor accessors[] = {
        platform::hostCallLock,      platform::midiHandoverLock,
        platform::presetQueueLock,   platform::universeQueueLock,
        platform::channelTableLock,  platform::networkOutputLock,
        platform::usbLock,           platform::fxLevelLock,
        platform::fxImageLock,       platform::sceneLock,
        platform::fxImageFileLock,   platform::performanceGridLock,
        platform::mainViewLock,      platform::surfaceLock,
        platform::remoteDisplayLock, platform::channelControllerLock,
        platform::imageStoreLock,
    };

    // Collects the addresses: if two accessors returned the same lock, the set would end up
    // smaller than the list.
    std::set<const juce::CriticalSection*> distinct;

    for (auto accessor : accessors)
    {
        auto& lock = accessor();
        // Two calls must give the same object, or two threads would each lock their own and
        // exclude nobody.
        EXPECT_EQ (&lock, &accessor());
        distinct.insert (&lock);

        // A thread that holds a lock may take it again; another thread cannot.
        const juce::ScopedLock outer (lock);
        const juce::ScopedLock inner (lock);
        // Starts as true, so the check fails unless the thread really ran and was turned away.
        bool otherThreadGotIt = true;
        std::thread (
            [&]
            {
                // tryEnter returns at once; a blocking enter would deadlock, because this thread
                // holds the lock while it waits in join.
                otherThreadGotIt = lock.tryEnter();
                if (otherThreadGotIt)
                    lock.exit();
            })
            .join();
        EXPECT_FALSE (otherThreadGotIt);
    }

    EXPECT_EQ (distinct.size(), std::size (accessors));
}

} // namespace
