// The lighting step sequencer: its pins and parameters, its step times at 48 kHz, the order of
// each type, and its outputs' blocks.

#include "dmx/sequencing/DmxSequencer.h"

#include "engine/params/EnumParam.h"
#include "engine/pins/OutputPinM.h"
#include "platform/Random.h"

#include "../../modules/signal/SignalTestRig.h"
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using lumora::test::SignalRig;

/** Which outputs the last tick left at 1.0, from the blocks the outputs wrote; checks the rest are 0. */
std::vector<int> litOutputs (SignalRig& rig)
{
    std::vector<int> lit;

    for (int i = 0; i < DmxSequencer::numOutputs; ++i)
    {
        const auto& block = rig.sink ((size_t) i).left;
        EXPECT_EQ (block.size(), 64u) << "output " << i;

        if (block.empty())
            continue;

        for (float v : block)
            EXPECT_EQ (v, block.front()) << "output " << i;

        if (block.front() == 1.0f)
            lit.push_back (i);
        else
            EXPECT_EQ (block.front(), 0.0f) << "output " << i;
    }

    return lit;
}

/** Ticks until the lit output changes (at most `limit` ticks); the ticks taken and the new lit outputs. */
std::pair<int, std::vector<int>> ticksToNextStep (SignalRig& rig, std::vector<int>& lit, int limit = 400)
{
    for (int t = 1; t <= limit; ++t)
    {
        rig.clearSinks();
        rig.module->tick (64);
        auto now = litOutputs (rig);

        if (now != lit)
        {
            lit = now;
            return {t, now};
        }
    }

    return {-1, lit};
}
} // namespace

TEST (DmxSequencer, PinsParametersAndDefaults)
{
    SignalRig rig (11003);
    ASSERT_NE (rig.module, nullptr);
    auto& seq = dynamic_cast<DmxSequencer&> (*rig.module);

    EXPECT_EQ (seq.getModuleName(), "8 Step Seq");
    ASSERT_EQ (seq.getOutputPinsM().size(), 8u);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (seq.getOutputPinsM()[(size_t) i]->getName(), "Output " + juce::String (i));

    ASSERT_EQ (seq.getParams().size(), 2u);
    EXPECT_EQ (seq.getSpeedParam()->getName(), "Speed");
    EXPECT_EQ (seq.getSpeedParam()->getValue(), 250.0f);
    seq.getSpeedParam()->setValue (1.0f, 2);
    EXPECT_EQ (seq.getSpeedParam()->getValue(), 10.0f);
    seq.getSpeedParam()->setValue (1.0e6f, 2);
    EXPECT_EQ (seq.getSpeedParam()->getValue(), 10000.0f);
    EXPECT_EQ (seq.getTypeParam()->getItems(), juce::StringArray ({"OFF", "Up", "Down", "PingPong", "Random"}));

    // Before the first parameter tick no type is applied: nothing lights however long it runs.
    for (int t = 0; t < 500; ++t)
    {
        rig.clearSinks();
        seq.tick (64);
    }

    EXPECT_TRUE (litOutputs (rig).empty());
}

TEST (DmxSequencer, StepsComeAlternatelyAfter188And187TicksAt48kHz)
{
    SignalRig rig (11003, 48000);
    rig.set ({{"Type", (float) DmxSequencer::up}});
    auto& seq = dynamic_cast<DmxSequencer&> (*rig.module);

    std::vector<int> lit;
    auto [first, now] = ticksToNextStep (rig, lit);
    EXPECT_EQ (first, 1); // a new type steps at once
    EXPECT_EQ (now, std::vector<int>{1});
    EXPECT_EQ (seq.getPeriod(), 12000);

    // 12000 / 64 = 187.5: the remainder is carried in the count. The first step left 64 samples
    // counted, so the second comes a tick early; from then on 188 and 187 alternate.
    std::vector<int> gaps;

    for (int k = 0; k < 6; ++k)
        gaps.push_back (ticksToNextStep (rig, lit).first);

    EXPECT_EQ (gaps, (std::vector<int>{187, 187, 188, 187, 188, 187}));

    // A new speed applies at the next parameter tick without restarting the count: 64 samples
    // short of a 12000-sample step, a 6000-sample step is long overdue and comes at once.
    for (int t = 0; t < 100; ++t)
        seq.tick (64);

    rig.set ({{"Speed", 125.0f}});
    EXPECT_EQ (ticksToNextStep (rig, lit).first, 1);
    EXPECT_EQ (seq.getPeriod(), 6000);
}

TEST (DmxSequencer, EachTypeLightsItsOrderOneOutputAtATime)
{
    struct Case
    {
        DmxSequencer::Mode type;
        std::vector<int> order;
    };

    const Case cases[] = {
        {DmxSequencer::up, {1, 2, 3, 4, 5, 6, 7, 0, 1}},
        {DmxSequencer::down, {7, 6, 5, 4, 3, 2, 1, 0, 7}},
        {DmxSequencer::pingPong, {1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.type);
        SignalRig rig (11003, 6400); // 10 ms: a step every tick
        rig.set ({{"Speed", 10.0f}, {"Type", (float) c.type}});

        std::vector<int> order;

        for (size_t k = 0; k < c.order.size(); ++k)
        {
            rig.clearSinks();
            rig.module->tick (64);
            const auto lit = litOutputs (rig);
            ASSERT_EQ (lit.size(), 1u) << k;
            order.push_back (lit[0]);
        }

        EXPECT_EQ (order, c.order);
    }
}

TEST (DmxSequencer, RandomNeverRepeatsAndOffDarkensAtTheNextTick)
{
    platform::seedRandom (7);
    SignalRig rig (11003, 6400);
    rig.set ({{"Speed", 10.0f}, {"Type", (float) DmxSequencer::random}});

    int previous = 0; // a new type starts from output 0, which "Random" never lights first
    std::array<int, 8> seen{};

    for (int k = 0; k < 400; ++k)
    {
        rig.clearSinks();
        rig.module->tick (64);
        const auto lit = litOutputs (rig);
        ASSERT_EQ (lit.size(), 1u);
        EXPECT_NE (lit[0], previous) << k;
        previous = lit[0];
        ++seen[(size_t) lit[0]];
    }

    for (int count : seen)
        EXPECT_GT (count, 20);

    // "OFF": dark from the first tick after the parameter tick that sees it, and stays dark.
    rig.set ({{"Type", (float) DmxSequencer::off}});

    for (int k = 0; k < 5; ++k)
    {
        rig.clearSinks();
        rig.module->tick (64);
        EXPECT_TRUE (litOutputs (rig).empty());
    }
}

TEST (DmxSequencer, ChangingTypeLeavesOnlyTheNewStepLit)
{
    SignalRig rig (11003, 6400);
    rig.set ({{"Speed", 10.0f}, {"Type", (float) DmxSequencer::up}});

    for (int k = 0; k < 5; ++k)
        rig.module->tick (64); // output 5 lit

    // Down restarts from step 0 and lights 7: output 5 must not stay lit beside it.
    rig.set ({{"Type", (float) DmxSequencer::down}});
    rig.clearSinks();
    rig.module->tick (64);
    EXPECT_EQ (litOutputs (rig), std::vector<int>{7});
}

TEST (DmxSequencer, TicksAndParameterTicksAllocateNothing)
{
    SignalRig rig (11003, 48000);
    rig.set ({{"Speed", 10.0f}, {"Type", (float) DmxSequencer::random}});
    rig.module->tick (64);
    rig.clearSinks();

    lumora::test::AllocationCounter counter;

    for (int k = 0; k < 200; ++k)
    {
        rig.module->paramClockTick (64);
        rig.module->tick (64);
    }

    EXPECT_EQ (counter.count(), 0u);
}
