/*
 * Exercises a fixed-capacity queue first on one thread, then between one producer and one
 * consumer. Push and pop report failure by returning false instead of waiting, so the threaded
 * loops yield and try again. The sequence numbers in the elements reveal a lost, repeated or
 * reordered one.
 */
#include "AllocationCounter.h"

#include "engine/core/SpscQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
TEST (SpscQueue, KeepsOrderThroughTheWrapAndRefusesWhenFull)
{
    SpscQueue<int, 4> queue;
    int value = 0;
    EXPECT_FALSE (queue.pop (value));

    // Several rounds, so that the counters wrap over the slots.
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE (queue.push (round * 10 + i));

        // All four slots hold elements, so this is refused; in round 1 the pops below must still
        // give 10, 11, 12, 13.
        EXPECT_FALSE (queue.push (99)) << "full";
        EXPECT_EQ (queue.size(), 4u);

        for (int i = 0; i < 4; ++i)
        {
            ASSERT_TRUE (queue.pop (value));
            EXPECT_EQ (value, round * 10 + i);
        }

        EXPECT_FALSE (queue.pop (value)) << "empty";
    }
}

/** The payload is written before the push: the consumer must see all of it. */
struct Payload
{
    int sequence = 0;
    int copy = 0;
};

TEST (SpscQueue, AConsumerThreadSeesEveryElementWholeAndInOrder)
{
    SpscQueue<Payload, 64> queue;
    constexpr int count = 200000;

    std::thread producer (
        [&queue]
        {
            // The index advances only after a successful push, so a full queue makes the producer
            // offer the same element again.
            LUMORA_EXPECT_NO_ALLOCATIONS (for (int i = 0; i < count;) if (queue.push ({i, i * 3}))++ i;
                                          else std::this_thread::yield());
        });

    int expected = 0;
    Payload payload;

    while (expected < count)
    {
        if (!queue.pop (payload))
        {
            std::this_thread::yield();
            continue;
        }

        ASSERT_EQ (payload.sequence, expected);
        ASSERT_EQ (payload.copy, expected * 3);
        ++expected;
    }

    producer.join();
    EXPECT_EQ (queue.size(), 0u);
}
} // namespace
