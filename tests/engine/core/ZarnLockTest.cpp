/*
 * Tests a scoped lock that works on an atomic flag owned by the caller: true while held, false
 * after the holder's scope ends. The plain constructor gets the lock before it returns, while the
 * std::try_to_lock form may come back without it, so isHeld() must be asked first. The second test
 * runs both forms against each other on four threads.
 */
#include "engine/core/ZarnLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
TEST (ZarnLock, TryOnceFailsWhileHeldAndSucceedsAfterRelease)
{
    std::atomic<bool> busy{false};

    {
        const ZarnLock held (busy);
        EXPECT_TRUE (held.isHeld());
        EXPECT_TRUE (busy.load());

        const ZarnLock tried (busy, std::try_to_lock);
        EXPECT_FALSE (tried.isHeld());
    }

    EXPECT_FALSE (busy.load()) << "a failed try must not clear the holder's flag";

    {
        const ZarnLock tried (busy, std::try_to_lock);
        EXPECT_TRUE (tried.isHeld());
        EXPECT_TRUE (busy.load());
    }

    EXPECT_FALSE (busy.load());
}

TEST (ZarnLock, HoldersNeverOverlap)
{
    std::atomic<bool> busy{false};
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> skipped{0};
    int plainCounter = 0; // written only under the flag
    constexpr int rounds = 2000;

    auto enter = [&]
    {
        // fetch_add returns the count before the addition, so anything but 0 means another thread
        // was already inside.
        if (inside.fetch_add (1) != 0)
            ++overlaps;
        ++plainCounter;
        std::this_thread::yield();
        inside.fetch_sub (1);
    };

    std::vector<std::thread> threads;

    for (int t = 0; t < 3; ++t)
        threads.emplace_back (
            [&]
            {
                for (int i = 0; i < rounds; ++i)
                {
                    const ZarnLock lock (busy);
                    enter();
                }
            });

    threads.emplace_back (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                const ZarnLock lock (busy, std::try_to_lock);

                if (lock.isHeld())
                    enter();
                else
                    ++skipped;
            }
        });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (overlaps.load(), 0);
    // Three waiting threads enter 6000 times and the trying one 2000 times less its skips: with
    // 500 skips, 7500. A lost increment would break the sum.
    EXPECT_EQ (plainCounter, 4 * rounds - skipped.load());
    EXPECT_FALSE (busy.load());
}

} // namespace
