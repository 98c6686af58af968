/*
 * Exercises the module base class on small trees, then the terminators and the capture bus that
 * sit at the ends of a signal path. Modules reach the root, its services and its parameter clock
 * through their parents, so a module without a parent has none of the engine's services. The
 * signal tests send a block into an input pin and check two things: the samples that arrive at the
 * far end, and the latency, which travels back as the return value of the same call.
 */
#include "engine/graph/ADspModule.h"
#include "engine/params/ADspParam.h"
#include "engine/pins/DestBus.h"
#include "engine/pins/Terminator.h"

#include "AllocationCounter.h"
#include "CoreTestModules.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

namespace
{
using lumora::test::AnswerModule;
using lumora::test::PassModule;
using lumora::test::RecordingObserver;
using lumora::test::TestRoot;

TEST (ADspModule, ListsPinsAndParametersInTheOrderTheyWereAdded)
{
    PassModule module (nullptr); // adds In, Out, St In, St Out
    // Taken after construction, so the pins the constructor adds do not count.
    const int countBefore = module.getChangeCount();

    // Constructing a pin or parameter with its owner does not list it yet. Five objects are made
    // and five are added, and the change count rises by 5, not 10; the order of the add calls
    // decides the positions.
    auto* pinA = new InputPinM (&module, "A", &PassModule::monoIn, false);
    auto* p1 = new ADspParam (&module, "P1", 0, 1, 0, false, false);
    auto* pinB = new InputPinM (&module, "B", &PassModule::monoIn, false);
    auto* p2 = new ADspParam (&module, "P2", 0, 1, 0, false, false);
    auto* p3 = new ADspParam (&module, "P3", 0, 1, 0, false, false);
    module.addInputPinM (pinA);
    module.addParam (p1);
    module.addInputPinM (pinB);
    module.addParam (p2);
    module.addParam (p3);

    // A parameter is also a mono input, so this list mixes both kinds in the order added. The next
    // two lists are the same sequence with one kind left out.
    EXPECT_EQ (module.getMonoInputs(), std::vector<InputPinM*> ({module.in, pinA, p1, pinB, p2, p3}));
    EXPECT_EQ (module.getInputPinsM(), std::vector<InputPinM*> ({module.in, pinA, pinB}));
    EXPECT_EQ (module.getParams(), std::vector<ADspParam*> ({p1, p2, p3}));
    EXPECT_EQ (module.getChangeCount(), countBefore + 5);
}

TEST (ADspModule, FindsParametersByTheirExactName)
{
    PassModule module (nullptr);
    auto* volume = new ADspParam (&module, "Volume", 0, 1, 0, false, false);
    auto* second = new ADspParam (&module, "Volume", 0, 1, 0, false, false);
    module.addParam (volume);
    module.addParam (second);

    // Two parameters may share a name; the one added first is found.
    EXPECT_EQ (module.findParam ("Volume"), volume);
    EXPECT_EQ (module.findParam ("volume"), nullptr);
    EXPECT_EQ (module.findParam ("Volume "), nullptr);
    EXPECT_EQ (module.findParam (""), nullptr);
}

TEST (ADspModule, StoresTheSampleRateAndRebuildsOnce)
{
    PassModule module (nullptr);
    module.setSampleRate (48000);
    EXPECT_EQ (module.getSampleRate(), 48000.0);
    // One rate change must cause exactly one rebuild, neither none nor a repeated one.
    EXPECT_EQ (module.sampleRateChanges, 1);
}

TEST (ADspModule, FindsItsRootAndTheRootsServices)
{
    // Locals are destroyed in reverse order, so the root declared first outlives the modules that
    // have it as their parent.
    TestRoot root;
    PassModule nested (&root, "nested");
    PassModule deep (&nested, "deep");
    PassModule loose (nullptr, "loose");

    EXPECT_EQ (deep.getRoot(), &root);
    EXPECT_EQ (deep.getParent(), &nested);
    EXPECT_EQ (root.getRoot(), &root);
    EXPECT_EQ (deep.getEngineRoot(), static_cast<EngineRoot*> (&root));
    EXPECT_EQ (deep.getParamClock(), &root.getRootParamClock());

    // A module without a parent is its own root, but that does not make it an engine root. Callers
    // of getEngineRoot and getParamClock must expect null.
    EXPECT_EQ (loose.getRoot(), &loose);
    EXPECT_EQ (loose.getEngineRoot(), nullptr);
    EXPECT_EQ (loose.getParamClock(), nullptr);
    loose.promoteToBlockList(); // no clock: nothing happens
}

TEST (ADspModule, PromotesOnlyModulesTheClockAlreadyKnows)
{
    TestRoot root;
    PassModule slow (&root), block (&root), unknown (&root);
    auto& clock = root.getRootParamClock();
    clock.addModule (&slow);
    clock.addModule (&block);
    // Added as slow, block but promoted as block, slow: the block list below follows the order of
    // promotion.
    block.promoteToBlockList();
    slow.promoteToBlockList();
    unknown.promoteToBlockList();

    EXPECT_TRUE (clock.getSlowModules().empty());
    EXPECT_EQ (clock.getBlockModules(), std::vector<ParamClockObserver*> ({&block, &slow}));

    // Every slice ticks them now.
    clock.tick (64);
    clock.tick (64);
    EXPECT_EQ (slow.ticks, std::vector<int> ({64, 64}));
    // Promotion moves a module the clock already holds and does not register a new one, so this
    // module has seen no tick.
    EXPECT_TRUE (unknown.ticks.empty());

    // refreshParams re-reads outside the clock with 0 samples.
    unknown.refreshParams();
    EXPECT_EQ (unknown.ticks, std::vector<int> ({0}));

    // The clock belongs to the root, which outlives these modules, so they are taken out before it
    // would be left with pointers to destroyed objects.
    clock.removeModule (&slow);
    clock.removeModule (&block);
}

TEST (ADspModule, DeletingItTellsTheObserversOfItsParameters)
{
    // Held by pointer so that the module can be destroyed while the observer is still alive to be
    // told.
    auto module = std::make_unique<PassModule> (nullptr);
    auto* param = new ADspParam (module.get(), "P", 0, 1, 0, false, false);
    module->addParam (param);
    RecordingObserver observer;
    param->addObserver (&observer);

    // The parameter goes with its module, so param must not be used after this line; only the
    // observer is read.
    module.reset();
    EXPECT_EQ (observer.codes(), std::vector<int> ({ChangeCode::paramDestroyed}));
}

//==============================================================================
TEST (Terminator, InputsAndOutputsExposeTheirOuterPin)
{
    struct Case
    {
        bool isInput;
        float isInputValue;
        const char* helpKey;
        const char* stereoHelpKey;
    };

    // Each direction is the mirror of the other. An input terminator exposes its input pin and
    // holds 1 in "IsInput"; an output terminator exposes its output pin and holds 0. The mono and
    // stereo kinds follow the same rule and differ in pin names and help keys.
    for (const auto& c :
         {Case{true, 1.0f, "Terminator", "TerminatorS"}, Case{false, 0.0f, "TerminatorA", "TerminatorSA"}})
    {
        SCOPED_TRACE (c.isInput ? "input" : "output");
        TestRoot root;
        Terminator mono (4, "Audio", 48000.0, c.isInput, &root);
        TerminatorS stereo (5, "Audio", 48000.0, c.isInput, &root);

        EXPECT_EQ (mono.getHelpKey(), c.helpKey);
        EXPECT_EQ (mono.findParam ("IsInput"), mono.getIsInputParam());
        EXPECT_FLOAT_EQ (mono.getIsInputParam()->getValue(), c.isInputValue);
        EXPECT_TRUE (mono.getIsInputParam()->isExposed());
        EXPECT_EQ (mono.getInput()->getName(), "Mono In");
        EXPECT_EQ (mono.getOutput()->getName(), "Mono Out");
        EXPECT_EQ (mono.getInput()->isExposed(), c.isInput);
        EXPECT_EQ (mono.getOutput()->isExposed(), !c.isInput);

        EXPECT_EQ (stereo.getHelpKey(), c.stereoHelpKey);
        EXPECT_FLOAT_EQ (stereo.getIsInputParam()->getValue(), c.isInputValue);
        EXPECT_EQ (stereo.getInput()->getName(), "St In");
        EXPECT_EQ (stereo.getOutput()->getName(), "St Out");
        EXPECT_EQ (stereo.getInput()->isExposed(), c.isInput);
        EXPECT_EQ (stereo.getOutput()->isExposed(), !c.isInput);
    }
}

TEST (Terminator, PassesBlocksThroughUnchanged)
{
    TestRoot root;
    Terminator in (4, "In", 48000.0, true, &root);
    TerminatorS inS (5, "In", 48000.0, true, &root);
    AnswerModule sink (&root, 12);
    DestBus bus ("", true);
    in.getOutput()->connect (sink.in);
    inS.getOutput()->connect (bus.getStereoInput());

    std::array<float, 64> left{}, right{}, capturedLeft{}, capturedRight{};
    // Left runs from 1 to 64 and right from 100 to 163, so swapped channels or shifted samples
    // would show up in the comparison.
    std::iota (left.begin(), left.end(), 1.0f);
    std::iota (right.begin(), right.end(), 100.0f);
    bus.setBuffers (capturedLeft.data(), capturedRight.data(), 64);

    // The 12 is the answer the sink was built with, handed back through the terminator unchanged.
    // The bus further down answers the latency it was sent, which is 0 there.
    EXPECT_EQ (in.getInput()->push (left.data(), 64), 12);
    EXPECT_FLOAT_EQ (sink.lastFirstSample, 1.0f);
    EXPECT_EQ (inS.getInput()->push (left.data(), right.data(), 64), 0);
    EXPECT_EQ (capturedLeft, left);
    EXPECT_EQ (capturedRight, right);
}

//==============================================================================
TEST (DestBus, CapturesUpToItsCapacityAndAnswersTheLatencyItReceived)
{
    std::vector<float> block (64);
    std::iota (block.begin(), block.end(), 0.0f);
    // Continues where the first block ends, so after both deliveries sample i of the capture must
    // equal i, also across the block border.
    std::vector<float> second (64);
    std::iota (second.begin(), second.end(), 64.0f);

    DestBus bus ("", false);
    std::vector<float> left (100, -1.0f);
    bus.setBuffers (left.data(), nullptr, 100);

    auto* inL = bus.getLeftInput();
    EXPECT_EQ (inL->deliver (block.data(), 64, 7, false), 7);
    EXPECT_EQ (bus.getLeftPos(), 64);
    EXPECT_EQ (inL->deliver (second.data(), 64, 7, false), 7);
    // Only 36 of the 64 samples still fit, at indexes 64 to 99. The position then stops at the
    // last index, 99, and not at the capacity of 100.
    EXPECT_EQ (bus.getLeftPos(), 99);

    for (int i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ (left[(size_t) i], (float) i) << i;

    // "In R" has no buffer: it stores nothing and still answers.
    EXPECT_EQ (bus.getRightInput()->deliver (block.data(), 64, 3, false), 3);
    EXPECT_EQ (bus.getRightPos(), 0);

    // Probes pass, and positions go back to 0 on request.
    EXPECT_EQ (inL->deliver (nullptr, 0, 11, false), 11);
    bus.resetPositions();
    EXPECT_EQ (bus.getLeftPos(), 0);
}

TEST (DestBus, AStereoBusWithoutARightBufferFillsOnlyTheLeft)
{
    DestBus bus ("", true);
    std::vector<float> left (64, 0.0f), samples (64, 0.5f);
    bus.setBuffers (left.data(), nullptr, 64);

    EXPECT_EQ (bus.getStereoInput()->deliver (samples.data(), samples.data(), 64, 9, false), 9);
    EXPECT_EQ (left, samples);

    // Without a left buffer nothing is stored, but the latency still comes back.
    bus.setBuffers (nullptr, left.data(), 64);
    EXPECT_EQ (bus.getStereoInput()->deliver (samples.data(), samples.data(), 64, 5, false), 5);
}

TEST (DestBus, ABusWithNoCapacityNeverWritesOutsideItsBuffer)
{
    DestBus bus ("", false);
    std::array<float, 3> guarded{1.0f, 2.0f, 3.0f};
    // The buffer starts at the middle element, with a guard on either side. A full bus holds its
    // position at capacity minus one, which for capacity 0 would be -1, the guard in front.
    bus.setBuffers (guarded.data() + 1, nullptr, 0);
    std::vector<float> samples (64, 9.0f);

    for (int block = 0; block < 3; ++block)
        bus.getLeftInput()->deliver (samples.data(), 64, 0, false);

    EXPECT_EQ (guarded, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ (bus.getLeftPos(), 0);
}

TEST (DestBus, CapturesWithoutAllocating)
{
    DestBus bus ("", true);
    std::vector<float> left (64), right (64), samples (64, 0.25f);

    // The vectors are built before the macro because their own allocations would be counted. Going
    // back to position 0 in each round lets every block of 64 fit the buffer of 64.
    LUMORA_EXPECT_NO_ALLOCATIONS (for (int block = 0; block < 4; ++block) {
        bus.setBuffers (left.data(), right.data(), 64);
        bus.resetPositions();
        bus.getStereoInput()->deliver (samples.data(), samples.data(), 64, 0, false);
    });

    EXPECT_EQ (right, samples);
}
} // namespace
