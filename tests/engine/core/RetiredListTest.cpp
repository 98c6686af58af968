/*
 * Checks that objects handed to a RetiredList are deleted only while no WalkCounter walk is open.
 * Each Copy writes its number to a shared vector when it dies, so the tests read both the moment
 * and the order of deletion from that vector. A walk is held open on this thread or another,
 * copies are retired against the same counter, and the walk ends before deletions are expected.
 */
#include "engine/core/RetiredList.h"
#include "engine/core/WalkCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace
{
/** A replaced copy that records its deletion by its number. */
struct Copy
{
    Copy (int copyNumber, std::vector<int>& deletedList) : number (copyNumber), deleted (deletedList) {}
    ~Copy() { deleted.push_back (number); }

    const int number;
    // Must outlive the copy, since the destructor writes to it; the tests declare the vector
    // before the list, so it is destroyed after it.
    std::vector<int>& deleted;
    Copy* nextRetired = nullptr;
};

std::vector<int> numbersOf (const RetiredList<Copy>& list)
{
    std::vector<int> numbers;
    list.forEach ([&numbers] (Copy& copy) { numbers.push_back (copy.number); });
    return numbers;
}

/** Holds a walk of the counter open, on this thread or on another one, until end() or destruction. */
class OpenWalk
{
public:
    OpenWalk (WalkCounter& walks, bool onOtherThread)
    {
        if (!onOtherThread)
        {
            here.emplace (walks);
            return;
        }

        other = std::thread (
            [this, &walks]
            {
                const WalkCounter::Walk walk (walks);
                started.store (true);

                while (!ending.load())
                    std::this_thread::yield();
            });

        // Returns only once the other thread's walk is open, so a copy retired right after
        // construction meets a running walk.
        while (!started.load())
            std::this_thread::yield();
    }

    ~OpenWalk() { end(); }

    // May run twice, by hand and from the destructor: resetting an empty optional does nothing,
    // and a joined thread is no longer joinable.
    void end()
    {
        here.reset();
        ending.store (true);

        if (other.joinable())
            other.join();
    }

private:
    std::optional<WalkCounter::Walk> here;
    // Started in the constructor's body, when the two flags below already exist, and joined in
    // end() before they are destroyed.
    std::thread other;
    std::atomic<bool> started{false}, ending{false};
};

TEST (RetiredList, KeepsReplacedCopiesWhileAWalkRunsAndFreesThemAllOnceNoneDoes)
{
    for (const bool onOtherThread : {false, true})
    {
        SCOPED_TRACE (onOtherThread ? "walk on another thread" : "walk on this thread");
        WalkCounter walks;
        std::vector<int> deleted;
        RetiredList<Copy> retired;

        OpenWalk walk (walks, onOtherThread);
        retired.retire (new Copy (1, deleted), walks);
        retired.retire (new Copy (2, deleted), walks);
        retired.freeIfIdle (walks);

        EXPECT_TRUE (deleted.empty());
        EXPECT_EQ (numbersOf (retired), (std::vector<int>{2, 1})) << "most recently replaced first";

        walk.end();
        retired.freeIfIdle (walks);

        EXPECT_EQ (deleted, (std::vector<int>{2, 1}));
        EXPECT_TRUE (numbersOf (retired).empty());
    }
}

TEST (RetiredList, ACopyRetiredWhileNoWalkRunsGoesAtOnceWithTheOnesKeptBefore)
{
    WalkCounter walks;
    std::vector<int> deleted;
    RetiredList<Copy> retired;

    {
        const WalkCounter::Walk walk (walks);
        retired.retire (new Copy (1, deleted), walks);
    }

    ASSERT_TRUE (deleted.empty());
    retired.retire (new Copy (2, deleted), walks);
    EXPECT_EQ (deleted, (std::vector<int>{2, 1}));
}

TEST (RetiredList, WhatIsLeftGoesWithTheList)
{
    WalkCounter walks;
    std::vector<int> deleted;

    {
        RetiredList<Copy> retired;
        // Declared after the list, so the walk ends first and the list's destructor then deletes
        // both copies.
        const WalkCounter::Walk walk (walks);
        retired.retire (new Copy (1, deleted), walks);
        retired.retire (new Copy (2, deleted), walks);
        ASSERT_TRUE (deleted.empty());
    }

    EXPECT_EQ (deleted, (std::vector<int>{2, 1}));
}
} // namespace
