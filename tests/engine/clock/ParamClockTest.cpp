/*
 * Drives a ParamClock by hand with chosen sample counts and checks who gets called, in which order
 * and how often. Modules start on the slow list, which runs on the first tick and then after more
 * than 1000 samples. Promotion moves them to the block list, which runs on each tick, after the
 * smoothed parameters. The logging doubles share one TickLog to show order across lists, while the
 * counting doubles only add up calls and so allocate nothing themselves.
 */
#include "engine/clock/ParamClock.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** Every tick any participant receives, in order, as "name:samples". */
struct TickLog
{
    std::vector<std::string> entries;
    void add (const std::string& name, int numSamples) { entries.push_back (name + ":" + std::to_string (numSamples)); }
};

struct LoggingModule : ParamClockObserver
{
    // The log is held by reference, so it must outlive the module; sharing one log is what makes
    // the order between different participants visible.
    LoggingModule (TickLog& l, std::string n) : log (l), name (std::move (n)) {}
    void paramClockTick (int numSamples) override { log.add (name, numSamples); }

    TickLog& log;
    std::string name;
};

struct LoggingParam : ParamClockSmoothable
{
    LoggingParam (TickLog& l, std::string n) : log (l), name (std::move (n)) {}
    void smoothTick (int numSamples) override { log.add (name, numSamples); }

    TickLog& log;
    std::string name;
};

struct CountingModule : ParamClockObserver
{
    void paramClockTick (int) override { ++ticks; }
    int ticks = 0;
};

struct CountingParam : ParamClockSmoothable
{
    void smoothTick (int) override { ++ticks; }
    int ticks = 0;
};
} // namespace

TEST (ParamClock, SlowListRunsOnFirstTickAndWheneverMoreThan1000SamplesHavePassed)
{
    struct Case
    {
        const char* what;
        std::vector<int> ticks;          // sample counts passed to tick(), in order
        std::vector<int> expectedSlowAt; // indices of the ticks that run the slow list
    };

    // Tick 0 runs the slow list; the next 16 slices add up to 1024, the first sum above 1000, so
    // it runs again at 16 and then at 32.
    std::vector<int> sixtyFours (33, 64);

    // After the first slow tick, 15 slices of 64 leave the count at 960: 40 probe ticks of 1 keep it
    // at 1000, the 41st passes it.
    std::vector<int> probes{64};
    probes.insert (probes.end(), 15, 64);
    // Index 0 is the first slow tick, 1 to 15 are the slices and 16 to 56 the single samples, so
    // the sum reaches 1001 at index 56.
    probes.insert (probes.end(), 41, 1);

    const std::vector<Case> cases{
        {"slices of 64", sixtyFours, {0, 16, 32}},
        {"a fresh clock's latency probe", {1, 64, 64}, {0}},
        {"probe ticks count toward the slow tick", probes, {0, 56}},
        {"exactly 1000 samples is not more than 1000", {64, 1000, 1}, {0, 2}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ParamClock clock;
        CountingModule slow;
        clock.addModule (&slow);

        std::vector<int> slowAt;
        for (size_t i = 0; i < c.ticks.size(); ++i)
        {
            // The module stays on the slow list, so a changed count means that this very tick ran
            // that list.
            const int before = slow.ticks;
            clock.tick (c.ticks[i]);
            if (slow.ticks != before)
                slowAt.push_back ((int) i);
        }

        EXPECT_EQ (slowAt, c.expectedSlowAt);
    }
}

TEST (ParamClock, TickRunsSlowListThenSmoothedParamsThenBlockListInListOrder)
{
    TickLog log;
    LoggingModule slowA (log, "slowA"), slowB (log, "slowB"), blockA (log, "blockA"), blockB (log, "blockB");
    LoggingParam paramA (log, "paramA"), paramB (log, "paramB");

    ParamClock clock;
    // Modules are added in mixed order, blockB before blockA, but promoted A first: the expected
    // log shows that the block list follows the order of promotion, not of adding.
    clock.addModule (&blockB);
    clock.addModule (&slowA);
    clock.addModule (&blockA);
    clock.addModule (&slowB);
    ASSERT_TRUE (clock.promoteToBlockList (&blockA));
    ASSERT_TRUE (clock.promoteToBlockList (&blockB));
    clock.addSmoothable (&paramA);
    clock.addSmoothable (&paramB);

    clock.tick (64);
    EXPECT_EQ (log.entries,
               (std::vector<std::string>{"slowA:64", "slowB:64", "paramA:64", "paramB:64", "blockA:64", "blockB:64"}));

    log.entries.clear();
    // Only 64 samples have passed since the slow list ran, so it is left out this time.
    clock.tick (64);
    EXPECT_EQ (log.entries, (std::vector<std::string>{"paramA:64", "paramB:64", "blockA:64", "blockB:64"}));
}

TEST (ParamClock, ModulesMoveBetweenListsAndLeaveBoth)
{
    CountingModule a, b, stranger;
    ParamClock clock;
    clock.addModule (&a);
    clock.addModule (&b);

    // A module that was never added can't be promoted, and the failed attempt must not put it on
    // the block list.
    EXPECT_FALSE (clock.promoteToBlockList (&stranger));
    EXPECT_TRUE (clock.getBlockModules().empty());

    // Promoting twice keeps a single per-slice entry.
    EXPECT_TRUE (clock.promoteToBlockList (&a));
    EXPECT_TRUE (clock.promoteToBlockList (&a));
    EXPECT_EQ (clock.getSlowModules(), (std::vector<ParamClockObserver*>{&b}));
    EXPECT_EQ (clock.getBlockModules(), (std::vector<ParamClockObserver*>{&a}));

    // Removal has to find a module on the block list too, and removing an unknown one changes
    // nothing.
    clock.removeModule (&a);
    clock.removeModule (&stranger);
    EXPECT_EQ (clock.getSlowModules(), (std::vector<ParamClockObserver*>{&b}));
    EXPECT_TRUE (clock.getBlockModules().empty());

    // Only what is still listed is ticked.
    clock.tick (64);
    EXPECT_EQ (a.ticks, 0);
    EXPECT_EQ (b.ticks, 1);
}

TEST (ParamClock, AParamRegisteredTwiceIsSmoothedOncePerTick)
{
    CountingParam param, stranger;
    ParamClock clock;
    clock.addSmoothable (&param);
    clock.addSmoothable (&param); // e.g. by its constructor and again when smoothing is switched on

    clock.tick (64);
    EXPECT_EQ (param.ticks, 1);

    clock.removeSmoothable (&stranger);
    // One removal is enough after two registrations, because the second one added no entry.
    clock.removeSmoothable (&param);
    clock.tick (64);
    EXPECT_EQ (param.ticks, 1);
    EXPECT_TRUE (clock.getSmoothedParams().empty());
}

TEST (ParamClock, TickMakesNoHeapAllocation)
{
    ParamClock clock;
    // Both vectors get their full size up front, as the clock is given pointers to their elements
    // and growth would move them.
    std::vector<CountingParam> params (600);
    std::vector<CountingModule> modules (20);

    for (auto& p : params)
        clock.addSmoothable (&p);
    for (size_t i = 0; i < modules.size(); ++i)
    {
        clock.addModule (&modules[i]);
        // Even indices become per-slice modules and odd ones stay slow, so the measured loop
        // covers both lists.
        if (i % 2 == 0)
            clock.promoteToBlockList (&modules[i]);
    }

    LUMORA_EXPECT_NO_ALLOCATIONS (for (int i = 0; i < 100; ++i) clock.tick (64));
    EXPECT_EQ (params.front().ticks, 100);
    EXPECT_EQ (modules[0].ticks, 100); // per-slice
    EXPECT_EQ (modules[1].ticks, 7);   // slow: slices 0, 16, 32, 48, 64, 80, 96
}
