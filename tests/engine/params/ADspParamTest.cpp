/*
 * Tests a parameter together with what surrounds it: the root with its clock and MIDI lists, the
 * module that owns it, and its observers. A value set from outside is clamped and stored, then
 * taken at once or, with smoothing, approached slice by slice as the clock ticks; a connected
 * output pin can replace it or add to it. The tests therefore follow three things side by side:
 * getValue() for the stored value, getValueAt() for what a sample reads, and the change codes and
 * change count for what was reported.
 */
#include "engine/params/ADspParam.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/EngineRoot.h"
#include "engine/pins/OutputPinM.h"

#include "AllocationCounter.h"
#include "CoreTestModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{
using lumora::test::PassModule;
using lumora::test::RecordingObserver;
using lumora::test::TestRoot;

/** A root, a module in it and a parameter of that module, with an observer on the parameter. */
struct ParamFixture
{
    // addParam() hands the parameter over to the module, so it is made with new and not deleted
    // here. The smoothed flag registers the parameter with the root's clock at construction;
    // ramping itself is switched on by setSmoothing().
    explicit ParamFixture (float minimum = 0.0f, float maximum = 1.0f, float defaultValue = 0.0f, bool smoothed = false,
                           bool additive = false, bool sampleAccurate = true)
        : root (additive, sampleAccurate), module (&root),
          param (new ADspParam (&module, "P", minimum, maximum, defaultValue, false, smoothed))
    {
        module.addParam (param);
        param->addObserver (&observer);
    }

    // Members are destroyed in reverse order, so the observer goes before the module and its
    // parameter. A dying parameter notifies its observers, and without this call it would reach
    // one that no longer exists.
    ~ParamFixture() { param->removeObserver (&observer); }

    // The order of the members matters: the module takes the root's address and the parameter the
    // module's, and the root has to outlive both.
    TestRoot root;
    PassModule module;
    ADspParam* param;
    RecordingObserver observer;
};

//==============================================================================
TEST (ADspParam, ClampsIntoItsRangeInEitherOrderAndIgnoresUnchangedValues)
{
    struct Step
    {
        float set;
        float stored;
        bool notified;
    };

    struct Case
    {
        const char* name;
        float minimum, maximum;
        std::vector<Step> steps;
    };

    // Values are compared after clamping: 1.2 becomes the 1.0 already stored, so nobody is told.
    // In the reversed range -3 clamps to 0, the default, and is silent for the same reason.
    const Case cases[] = {
        {"0 to 1", 0.0f, 1.0f, {{1.5f, 1.0f, true}, {1.2f, 1.0f, false}, {-3.0f, 0.0f, true}, {0.4f, 0.4f, true}}},
        {"1 to 0", 1.0f, 0.0f, {{-3.0f, 0.0f, false}, {0.4f, 0.4f, true}, {7.0f, 1.0f, true}}},
        {"-60 to 6", -60.0f, 6.0f, {{-100.0f, -60.0f, true}, {6.5f, 6.0f, true}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ParamFixture f (c.minimum, c.maximum, 0.0f);

        for (const auto& step : c.steps)
        {
            const auto before = f.observer.received.size();
            const int countBefore = f.param->getChangeCount();
            f.param->setValue (step.set, ChangeCode::valueChanged);

            EXPECT_FLOAT_EQ (f.param->getValue(), step.stored) << "set " << step.set;
            EXPECT_FLOAT_EQ (f.param->getValueAt (0), step.stored);
            EXPECT_EQ (f.observer.received.size(), before + (step.notified ? 1 : 0)) << "set " << step.set;
            EXPECT_EQ (f.param->getChangeCount(), countBefore + (step.notified ? 1 : 0));
        }

        for (auto& entry : f.observer.received)
        {
            EXPECT_EQ (entry.first, f.param);
            EXPECT_EQ (entry.second, ChangeCode::valueChanged);
        }
    }
}

TEST (ADspParam, CodeOneChangesAnUnsmoothedValueWithoutTellingAnyone)
{
    ParamFixture f;
    f.param->setValue (0.3f, ChangeCode::silent);
    EXPECT_FLOAT_EQ (f.param->getValue(), 0.3f);
    // The change count still goes up, so code that polls it can see a change the observers were
    // not told about.
    EXPECT_EQ (f.param->getChangeCount(), 1);
    EXPECT_TRUE (f.observer.received.empty());

    // While smoothing, code 1 is notified like any other code.
    f.param->setSmoothing (true);
    f.param->setValue (0.6f, ChangeCode::silent);
    EXPECT_EQ (f.observer.codes(), std::vector<int> ({ChangeCode::silent}));
}

TEST (ADspParam, ForceValueTellsTheObserversEvenWhenNothingChanged)
{
    struct Case
    {
        const char* name;
        bool smoothing;
        float force;
        float expected;
    };

    // The test stores the expected value first and then forces it. In the second case 2 clamps to
    // the 1 already stored, which setValue() would have ignored.
    const Case cases[] = {
        {"plain, same value", false, 0.5f, 0.5f},
        {"plain, a value one above the maximum", false, 2.0f, 1.0f},
        {"smoothing, same value", true, 0.5f, 0.5f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ParamFixture f (0.0f, 1.0f, 0.5f);
        f.param->setSmoothing (c.smoothing);
        f.param->setValue (c.expected, ChangeCode::valueChanged);
        f.observer.received.clear();

        const int countBefore = f.param->getChangeCount();
        f.param->forceValue (c.force);

        EXPECT_EQ (f.observer.codes(), std::vector<int> ({ChangeCode::valueChanged}));
        EXPECT_EQ (f.param->getChangeCount(), countBefore + 1);
        EXPECT_FLOAT_EQ (f.param->getValue(), c.expected);
        // No dip: the value never leaves where it was, and no ramp starts.
        EXPECT_FLOAT_EQ (f.param->getValueAt (0), c.expected);
        EXPECT_TRUE (f.param->isSettled());
    }
}

TEST (ADspParam, RangeChangesStayInsideTheHardRangeAndReclampTheValue)
{
    ParamFixture f (0.0f, 10.0f, 8.0f);

    // The constructor's 0 and 10 stay as the hard range, while setMin() and setMax() move the
    // working range inside it. The value 8 no longer fits below 5, so it is pulled down and
    // reported.
    f.param->setMax (5.0f);
    EXPECT_FLOAT_EQ (f.param->getMax(), 5.0f);
    EXPECT_FLOAT_EQ (f.param->getValue(), 5.0f);
    EXPECT_EQ (f.observer.codes(), std::vector<int> ({ChangeCode::valueChanged}));

    f.param->setMin (-4.0f); // below the hard range
    EXPECT_FLOAT_EQ (f.param->getMin(), 0.0f);
    f.param->setMax (20.0f); // above it
    EXPECT_FLOAT_EQ (f.param->getMax(), 10.0f);
    // The threshold is 1e-5 of the working range's width: a width of 10 gives 0.0001, and the
    // width of 1 after setRange() below gives 0.00001.
    EXPECT_FLOAT_EQ (f.param->getThreshold(), 10.0f * 1e-5f);

    // Equal bounds are separated by 1.
    f.param->setRange (3.0f, 3.0f);
    EXPECT_FLOAT_EQ (f.param->getMin(), 3.0f);
    EXPECT_FLOAT_EQ (f.param->getMax(), 4.0f);
    EXPECT_FLOAT_EQ (f.param->getThreshold(), 1e-5f);

    EXPECT_FLOAT_EQ (f.param->getHardMin(), 0.0f);
    EXPECT_FLOAT_EQ (f.param->getHardMax(), 10.0f);
}

//==============================================================================
TEST (ADspParam, SmoothingRampsSampleBySampleWhenTheEngineIsSampleAccurate)
{
    ParamFixture f (0.0f, 1.0f, 0.0f, true);
    f.param->setSmoothing (true);
    // A factor of 1 covers the whole distance within one slice of 64 samples.
    f.param->setSmoothFactor (1.0f);

    f.param->setValue (1.0f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (f.param->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (f.param->getValueAt (0), 0.0f) << "the value moves only with the clock";
    EXPECT_FALSE (f.param->isSettled());
    EXPECT_EQ (f.observer.codes(), std::vector<int> ({ChangeCode::valueChanged}));

    // Sample i reads (i + 1) / 64: the first has already moved by 1 / 64 and the last lands on 1.
    // The tick reports a change of its own, after the one setValue() reported for the new goal.
    f.root.getRootParamClock().tick (64);
    for (int i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ (f.param->getValueAt (i), (float) (i + 1) / 64.0f) << i;

    EXPECT_EQ (f.observer.codes(), std::vector<int> ({ChangeCode::valueChanged, ChangeCode::valueChanged}));

    // The next tick settles, quietly.
    const int countBefore = f.param->getChangeCount();
    // The ramp arrived in the slice before, but the parameter counts as settled one tick later.
    // That step raises the change count without telling the observers.
    f.root.getRootParamClock().tick (64);
    EXPECT_TRUE (f.param->isSettled());
    EXPECT_FLOAT_EQ (f.param->getValueAt (17), 1.0f);
    EXPECT_EQ (f.observer.received.size(), 2u);
    EXPECT_EQ (f.param->getChangeCount(), countBefore + 1);

    // A new ramp reads the value itself until the clock fills the buffer, never the old ramp.
    f.param->setValue (0.0f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (f.param->getValueAt (0), 1.0f);
    EXPECT_FLOAT_EQ (f.param->getValueAt (63), 1.0f);
    f.root.getRootParamClock().tick (64);
    EXPECT_FLOAT_EQ (f.param->getValueAt (0), 63.0f / 64.0f);
}

TEST (ADspParam, ASmallerFactorApproachesTheTargetAndAlwaysArrives)
{
    struct Case
    {
        const char* name;
        float minimum, maximum, start, goal, factor;
    };

    // The last case moves less per sample than a float can show near 10000.
    const Case cases[] = {
        {"half per slice", 0.0f, 1.0f, 0.0f, 1.0f, 0.5f},
        {"slow, downwards", 0.0f, 1.0f, 1.0f, 0.0f, 0.01f},
        {"steps below float resolution", 20.0f, 20000.0f, 10000.0f, 10000.4f, 0.001f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ParamFixture f (c.minimum, c.maximum, c.start, true);
        f.param->setSmoothing (true);
        f.param->setSmoothFactor (c.factor);
        // In the last case the goal is 0.4 away. The range of 19980 puts the threshold at about
        // 0.2, so a ramp does start, but a factor of 0.001 moves it about 0.0004 in a whole slice,
        // while floats near 10000 lie about 0.001 apart.
        f.param->setValue (c.goal, ChangeCode::valueChanged);

        float previousDistance = std::abs (c.goal - c.start);
        int slices = 0;

        // The slice limit turns a ramp that gets stuck into a failed expectation instead of a
        // hanging test.
        while (!f.param->isSettled() && slices < 100000)
        {
            f.root.getRootParamClock().tick (64);
            // The distance may stand still where a step is lost to rounding, but it must not grow,
            // which rules out overshoot. Taking a fixed share of the rest would never quite reach
            // the goal, so the parameter has to close the last bit itself.
            const float distance = std::abs (c.goal - f.param->getValueAt (63));
            EXPECT_LE (distance, previousDistance);
            previousDistance = distance;
            ++slices;
        }

        EXPECT_TRUE (f.param->isSettled()) << "still ramping after " << slices << " slices";
        EXPECT_FLOAT_EQ (f.param->getValueAt (0), c.goal);
    }

    // With factor 0.5 each slice halves the distance.
    ParamFixture f (0.0f, 1.0f, 0.0f, true);
    f.param->setSmoothing (true);
    f.param->setSmoothFactor (0.5f);
    f.param->setValue (1.0f, ChangeCode::valueChanged);
    f.root.getRootParamClock().tick (64);
    EXPECT_FLOAT_EQ (f.param->getValueAt (63), 0.5f);
    f.root.getRootParamClock().tick (64);
    EXPECT_FLOAT_EQ (f.param->getValueAt (63), 0.75f);
}

TEST (ADspParam, SmoothingJumpsAtOnceWhenTheEngineIsNotSampleAccurateOrTheStepIsTiny)
{
    struct Case
    {
        const char* name;
        bool sampleAccurate;
        float goal;
    };

    // The range of 1 puts the threshold at 0.00001, and the step of 0.000005 stays below it. No
    // tick follows, so the goal must be readable straight after setValue(), with a single
    // notification.
    const Case cases[] = {
        {"not sample-accurate", false, 1.0f},
        {"below the threshold", true, 0.000005f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ParamFixture f (0.0f, 1.0f, 0.0f, true, false, c.sampleAccurate);
        f.param->setSmoothing (true);
        f.param->setValue (c.goal, ChangeCode::valueChanged);

        EXPECT_TRUE (f.param->isSettled());
        EXPECT_FLOAT_EQ (f.param->getValueAt (0), c.goal);
        EXPECT_EQ (f.observer.codes(), std::vector<int> ({ChangeCode::valueChanged}));
    }
}

TEST (ADspParam, SwitchingSmoothingOnRegistersWithTheClockAndKeepsTheValue)
{
    // Made unsmoothed, as the algorithm readers find them, then switched on.
    ParamFixture f (0.0f, 10.0f, 4.0f, false);
    auto& smoothed = f.root.getRootParamClock().getSmoothedParams();
    ASSERT_TRUE (smoothed.empty());

    f.param->setSmoothing (true);
    EXPECT_EQ (smoothed.size(), 1u);
    EXPECT_FLOAT_EQ (f.param->getValue(), 4.0f);

    // Switching off and on again must not add a second entry, or the clock would find the same
    // parameter twice in its list.
    f.param->setSmoothing (false);
    f.param->setSmoothing (true);
    EXPECT_EQ (smoothed.size(), 1u) << "registered once";

    // A ramp started now finishes through the clock.
    f.param->setValue (8.0f, ChangeCode::valueChanged);
    // No factor is set here, so with the default one two ticks must be enough to ramp from 4 to 8
    // and settle.
    f.root.getRootParamClock().tick (64);
    f.root.getRootParamClock().tick (64);
    EXPECT_TRUE (f.param->isSettled());
    EXPECT_FLOAT_EQ (f.param->getValueAt (0), 8.0f);

    // Switching off in the middle of a ramp keeps the value set last.
    f.param->setValue (2.0f, ChangeCode::valueChanged);
    ASSERT_FALSE (f.param->isSettled());
    f.param->setSmoothing (false);
    EXPECT_FLOAT_EQ (f.param->getValue(), 2.0f);
    EXPECT_FLOAT_EQ (f.param->getValueAt (0), 2.0f);
}

TEST (ADspParam, WithoutAnEngineRootSmoothingNeverRamps)
{
    // A module without a parent has no root and so no clock to advance a ramp. A ramp started here
    // would never end, so the parameter takes the new value at once although smoothing is on.
    PassModule loose (nullptr);
    auto* param = new ADspParam (&loose, "P", 0.0f, 1.0f, 0.0f, false, true);
    loose.addParam (param);
    param->setSmoothing (true);
    param->setValue (1.0f, ChangeCode::valueChanged);
    EXPECT_TRUE (param->isSettled());
    EXPECT_FLOAT_EQ (param->getValueAt (0), 1.0f);
}

//==============================================================================
TEST (ADspParam, ModulationReplacesOrAddsToTheValue)
{
    struct Case
    {
        const char* name;
        bool additive;
        bool groupEditMark;
        float expected;
    };

    // The parameter's own value is 0.2 and the block holds 0.5: replacing reads 0.5, adding reads
    // 0.7, and a marked parameter stays at 0.2 even with the pin connected.
    const Case cases[] = {
        {"replacing", false, false, 0.5f},
        {"additive", true, false, 0.7f},
        {"group edit ignores modulation", true, true, 0.2f},
    };

    std::array<float, 64> block{};
    block.fill (0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ParamFixture f (0.0f, 1.0f, 0.2f, false, c.additive);
        PassModule source (&f.root);
        source.out->connectParam (f.param);
        EXPECT_EQ (f.param->isAdditive(), c.additive);

        source.out->write (block.data(), 64, 0, false);
        f.param->setGroupEditMark (c.groupEditMark);
        EXPECT_FLOAT_EQ (f.param->getValueAt (10), c.expected);
        EXPECT_FLOAT_EQ (f.param->getValue(), 0.2f);
    }

    // Additive results are clamped into the range.
    ParamFixture f (0.0f, 1.0f, 0.8f, false, true);
    PassModule source (&f.root);
    source.out->connectParam (f.param);
    source.out->write (block.data(), 64, 0, false);
    // 0.8 + 0.5 = 1.3 is cut to the maximum of 1.
    EXPECT_FLOAT_EQ (f.param->getValueAt (0), 1.0f);
}

TEST (ADspParam, ModulationBlocksNotifyOnlyWhenTheyDiffer)
{
    ParamFixture f (0.0f, 1.0f, 0.25f);
    PassModule source (&f.root);
    source.out->connectParam (f.param);

    // A fresh connection holds the current value.
    EXPECT_FLOAT_EQ (f.param->getValueAt (63), 0.25f);

    std::array<float, 64> block{};
    block.fill (0.75f);
    // The first block differs from the 0.25 the connection started with and is reported. The
    // second has the same content and the third no samples, so the count stays at 1.
    source.out->write (block.data(), 64, 0, false);
    source.out->write (block.data(), 64, 0, false);
    source.out->write (block.data(), 0, 0, false); // a probe changes nothing
    EXPECT_EQ (f.observer.codes(), std::vector<int> ({ChangeCode::valueChanged}));
    EXPECT_EQ (f.param->getChangeCount(), 1);

    // A smoothing parameter takes the block's last sample as its value.
    f.param->setSmoothing (true);
    block[63] = 0.125f;
    source.out->write (block.data(), 64, 0, false);
    EXPECT_FLOAT_EQ (f.param->getValue(), 0.125f);
}

TEST (ADspParam, ConnectingPromotesTheOwnerToThePerSliceList)
{
    TestRoot root;
    PassModule source (&root), slow (&root), idle (&root);
    auto* slowParam = new ADspParam (&slow, "P", 0.0f, 1.0f, 0.0f, false, false);
    slow.addParam (slowParam);
    auto* idleParam = new ADspParam (&idle, "Q", 0.0f, 1.0f, 0.0f, false, false);
    idle.addParam (idleParam);

    auto& clock = root.getRootParamClock();
    // The clock knows slow from here on, as one of its slow modules; connecting a source to its
    // parameter moves it to the block list. idle is never added, so connecting its parameter must
    // not bring it in.
    clock.addModule (&slow);

    source.out->connectParam (slowParam);
    EXPECT_TRUE (clock.getSlowModules().empty());
    EXPECT_EQ (clock.getBlockModules(), std::vector<ParamClockObserver*> ({&slow}));

    // A module the clock does not know stays unknown; a disconnection leaves the owner where it is.
    source.out->connectParam (idleParam);
    EXPECT_EQ (clock.getBlockModules().size(), 1u);
    slowParam->disconnect();
    EXPECT_EQ (clock.getBlockModules().size(), 1u);
    // After the disconnection the first entry of the buffer reads 0.001, although the parameter's
    // own value is 0.
    EXPECT_FLOAT_EQ (slowParam->getModulationBuffer()[0], 0.001f);

    // The clock's lists hold plain pointers, and slow is destroyed before root, so it is taken out
    // while its address is still valid.
    clock.removeModule (&slow);
}

TEST (ADspParam, MarkModulatedUsesTheOwnersBuffer)
{
    ParamFixture f (0.0f, 1.0f, 0.0f);
    // No pin is connected here: marking alone makes getValueAt() read the modulation buffer, which
    // can then be filled directly. The fill is a plain memory write that tells nobody, so the
    // single change code does not come from it.
    f.param->markModulated();
    std::fill_n (f.param->getModulationBuffer(), 64, 0.625f);
    EXPECT_FLOAT_EQ (f.param->getValueAt (30), 0.625f);
    EXPECT_EQ (f.observer.codes(), std::vector<int> ({ChangeCode::valueChanged}));
}

//==============================================================================
TEST (ADspParam, MidiAssignmentsKeepOneEntryInTheRootsLists)
{
    ParamFixture f;
    // The second call overwrites channel and controller of the first, and the root must still list
    // the parameter once. 255 is accepted as a controller although MIDI controller numbers end at
    // 127.
    f.param->assignMidiCc (1, 7);
    f.param->assignMidiCc (2, 255);
    EXPECT_EQ (f.root.getMidiCcParams(), std::vector<ADspParam*> ({f.param}));
    EXPECT_EQ (f.param->getMidiChannel(), 2);
    EXPECT_EQ (f.param->getMidiCc(), 255);

    f.param->assignMidiNrpn (3, 1000);
    f.param->assignMidiNrpn (3, 1001);
    EXPECT_EQ (f.root.getMidiNrpnParams(), std::vector<ADspParam*> ({f.param}));
    EXPECT_EQ (f.param->getNrpn(), 1001);

    // Clearing leaves both fields at 255. The controller was 255 before, so it is the channel,
    // going from 2 to 255, that shows the reset.
    f.param->clearMidiCc();
    EXPECT_TRUE (f.root.getMidiCcParams().empty());
    EXPECT_EQ (f.param->getMidiCc(), 255);
    EXPECT_EQ (f.param->getMidiChannel(), 255);

    // A cleared NRPN reads -1 and not 255, as 255 is a usable NRPN number.
    f.param->clearMidiNrpn();
    EXPECT_TRUE (f.root.getMidiNrpnParams().empty());
    EXPECT_EQ (f.param->getNrpn(), -1);
}

TEST (ADspParam, TheDestructorLeavesTheClockAndMidiListsBeforeItSaysGoodbye)
{
    TestRoot root;
    // Held by unique_ptr so that the module, and with it the parameter, can be destroyed in the
    // middle of the test while the root and the observer live on.
    auto module = std::make_unique<PassModule> (&root);
    auto* param = new ADspParam (module.get(), "P", 0.0f, 1.0f, 0.0f, false, true);
    module->addParam (param);
    param->assignMidiCc (1, 10);
    param->assignMidiNrpn (1, 99);
    ASSERT_EQ (root.getRootParamClock().getSmoothedParams().size(), 1u);

    struct Goodbye : public Observer
    {
        TestRoot* root;
        int code = -1;
        // The start values differ from the expected 0, so a callback that never comes makes the
        // test fail.
        size_t smoothedLeft = 99, ccLeft = 99, nrpnLeft = 99;

        void update (Observable*, int c) override
        {
            // The sizes are read inside the callback. Read after the destruction, they could be 0
            // even if the parameter had left the lists too late.
            code = c;
            smoothedLeft = root->getRootParamClock().getSmoothedParams().size();
            ccLeft = root->getMidiCcParams().size();
            nrpnLeft = root->getMidiNrpnParams().size();
        }
    } goodbye;

    goodbye.root = &root;
    param->addObserver (&goodbye);
    module.reset();

    EXPECT_EQ (goodbye.code, ChangeCode::paramDestroyed);
    EXPECT_EQ (goodbye.smoothedLeft, 0u);
    EXPECT_EQ (goodbye.ccLeft, 0u);
    EXPECT_EQ (goodbye.nrpnLeft, 0u);
}

//==============================================================================
TEST (ADspParam, ReadsSmoothingAndModulationWithoutAllocating)
{
    ParamFixture plain (0.0f, 1.0f, 0.3f);
    ParamFixture smoothed (0.0f, 1.0f, 0.0f, true);
    smoothed.param->setSmoothing (true);
    smoothed.param->setSmoothFactor (0.1f);
    ParamFixture modulated (0.0f, 1.0f, 0.1f, false, true);
    PassModule source (&modulated.root);
    source.out->connectParam (modulated.param);

    // The observers record into vectors, and a vector that grows inside the counted region would
    // show up as an allocation. Sixteen slices with up to two notifications each fit into 64
    // entries.
    for (auto* f : {&plain, &smoothed, &modulated})
        f->observer.received.reserve (64);

    std::array<float, 64> block{};
    float sum = 0.0f;

    LUMORA_EXPECT_NO_ALLOCATIONS (for (int slice = 0; slice < 16; ++slice) {
        // The goal flips between 1 and 0, and a factor of 0.1 stops short of either within a
        // slice, so a ramp is running in each one.
        smoothed.param->setValue (slice % 2 == 0 ? 1.0f : 0.0f, ChangeCode::valueChanged);
        smoothed.root.getRootParamClock().tick (64);
        block.fill ((float) slice * 0.05f);
        source.out->write (block.data(), 64, 0, false);

        for (int i = 0; i < 64; ++i)
            sum += plain.param->getValueAt (i) + smoothed.param->getValueAt (i) + modulated.param->getValueAt (i);
    });

    // The plain parameter alone adds 0.3 in 16 * 64 = 1024 reads, about 307. Using the sum also
    // keeps the reads from being dropped as dead code.
    EXPECT_GT (sum, 0.0f);
}
} // namespace
