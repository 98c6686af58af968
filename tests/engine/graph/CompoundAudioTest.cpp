/*
 * Plays host blocks of many sizes through a small root compound and compares the output, latency,
 * clock, side chain and locking with exact expected values. Graph builds the chain and run() sends
 * one block through the entry point that the chosen form needs. After setSampleAccurateParams the
 * engine holds 64 silent samples in a queue; a host block is added to them and the graph then runs
 * in slices of 64. Most expected numbers here follow from that queue, so a test prepares and
 * primes the root before it plays. The slice hook and the global clock are shared by the whole
 * process, so tests reset the one and measure differences on the other.
 */
#include "AllocationCounter.h"
#include "CompoundTestModules.h"
#include "TestSignals.h"

#include "engine/clock/GlobalClock.h"
#include "engine/clock/HostInfo.h"
#include "engine/core/ChangeCodes.h"
#include "engine/core/ZarnLock.h"
#include "engine/graph/CompoundModule.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "engine/pins/Terminator.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace
{
using namespace lumora::test;

// Type ids for addModule. The Graph constructor casts 25 and 26 to Terminator and 0 and 1 to
// TerminatorS, so the ids have to stay in step with the factory.
constexpr int monoInId = 25, monoOutId = 26, stereoInId = 0, stereoOutId = 1;

// Picks the host entry point, independently of the terminator pair in the graph. Crossing the two
// covers a mono block into a stereo graph and the reverse.
enum class InputForm
{
    mono,
    stereo,
    sidechain
};

/** A root running in -> pass -> out, over a mono or a stereo terminator pair. */
struct Graph
{
    // Registration comes first, because addModule can build the pass module only once the factory
    // knows its id. The pass module has mono and stereo pins, and just the pins of the chosen pair
    // get connected.
    explicit Graph (bool stereoPair, int passLatency = 0)
    {
        registerCompoundTestModules();
        pass = dynamic_cast<CompoundPassModule*> (root.addModule (TestIds::pass, {}));
        pass->latencyParam->setValue ((float) passLatency, ChangeCode::valueChanged);

        if (stereoPair)
        {
            auto* in = dynamic_cast<TerminatorS*> (root.addModule (stereoInId, {}));
            auto* out = dynamic_cast<TerminatorS*> (root.addModule (stereoOutId, {}));
            in->getOutput()->connect (pass->inS);
            pass->outS->connect (out->getInput());
        }
        else
        {
            auto* in = dynamic_cast<Terminator*> (root.addModule (monoInId, {}));
            auto* out = dynamic_cast<Terminator*> (root.addModule (monoOutId, {}));
            in->getOutput()->connect (pass->in);
            pass->out->connect (out->getInput());
        }
    }

    // Returns what the root returns, false meaning that the block was refused. The mono form uses
    // neither right nor outRight, so a caller must not expect anything written there.
    bool run (InputForm form, const float* left, const float* right, float* outLeft, float* outRight, int n)
    {
        switch (form)
        {
            case InputForm::mono:
                return root.processMono (left, outLeft, n);
            case InputForm::stereo:
                return root.processStereo (left, right, outLeft, outRight, n);
            // The side chain gets the main channels swapped, so side chain samples that leak into
            // the main path show up as wrong values.
            case InputForm::sidechain:
                return root.processSidechainStereo (left, right, right, left, outLeft, outRight, n);
        }

        // Reached only by a value outside the enumerators; it keeps every path returning a value.
        return false;
    }

    CompoundModule root{CompoundModule::typeId, "Lumora", 48000, nullptr, true};
    CompoundPassModule* pass = nullptr;
};

using lumora::test::ramp;

struct BlockSequence
{
    // Goes into the trace message, so a failure says which sequence was playing.
    const char* name;
    std::vector<int> sizes;
};

// The sizes lie below, at and above one slice of 64, on multiples of it and between them. With 200
// blocks of one sample, a slice runs at blocks 1, 65, 129 and 193 and the blocks between are
// served from samples already made.
std::vector<BlockSequence> blockSequences()
{
    std::vector<BlockSequence> sequences{
        {"ones", std::vector<int> (200, 1)},  {"17", std::vector<int> (20, 17)},
        {"64", std::vector<int> (8, 64)},     {"100", std::vector<int> (8, 100)},
        {"128", std::vector<int> (4, 128)},   {"512", std::vector<int> (3, 512)},
        {"4096", std::vector<int> (2, 4096)}, {"mixed", {1, 17, 64, 100, 128, 512, 4096, 63, 65, 1}}};

    // The fixed seed gives the same sizes on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random (12345);
    // The range includes 0, so an empty block may turn up in the middle of a sequence.
    std::uniform_int_distribution<int> size (0, 700);
    BlockSequence randomSizes{"random", {}};

    for (int i = 0; i < 40; ++i)
        randomSizes.sizes.push_back (size (random));

    sequences.push_back (randomSizes);
    return sequences;
}

//==============================================================================
TEST (CompoundAudio, OutputIsTheInputExactly64SamplesLaterForAnyBlockSizes)
{
    // 2 pairs, 3 forms, 3 prepared sizes and 9 sequences make 162 runs. Each run builds its own
    // Graph, so no queued samples pass from one to the next.
    for (const bool stereoPair : {false, true})
        for (const InputForm form : {InputForm::mono, InputForm::stereo, InputForm::sidechain})
            for (const int prepared : {0, 256, 8192})
                for (const auto& sequence : blockSequences())
                {
                    SCOPED_TRACE (testing::Message() << "stereo pair " << stereoPair << ", form " << (int) form
                                                     << ", prepared " << prepared << ", blocks " << sequence.name);
                    Graph graph (stereoPair);

                    // 0 stands for a host that never prepares, 256 is smaller than some of the
                    // blocks, and 8192 is larger than any of them. The output must be the same in
                    // all three cases.
                    if (prepared > 0)
                        graph.root.prepareAudio (prepared);

                    graph.root.setSampleAccurateParams (true);

                    int total = 0;

                    for (int n : sequence.sizes)
                        total += n;

                    // The channels start at different values, so swapped channels cannot pass for
                    // each other.
                    const auto left = ramp (total, 0.0f);
                    const auto right = ramp (total, 100000.0f);
                    // Filled with -1, so the 64 leading zeros count only if the engine really
                    // wrote them.
                    std::vector<float> outLeft ((size_t) total, -1.0f), outRight ((size_t) total, -1.0f);

                    int position = 0;

                    for (int n : sequence.sizes)
                    {
                        ASSERT_TRUE (graph.run (form, left.data() + position, right.data() + position,
                                                outLeft.data() + position, outRight.data() + position, n));
                        position += n;
                    }

                    // A mono graph copies its one channel to both outputs, a stereo graph fed by a
                    // mono block gets the one channel on both sides.
                    const bool rightFollowsLeft = !stereoPair || form == InputForm::mono;

                    for (int i = 0; i < total; ++i)
                    {
                        // Output 64 is input 0 and output 100 is input 36, wherever the block
                        // borders fall.
                        const float expectedLeft = i < 64 ? 0.0f : left[(size_t) (i - 64)];
                        ASSERT_EQ (outLeft[(size_t) i], expectedLeft) << "sample " << i;

                        // processMono has no right output, so after the mono form outRight still
                        // holds its -1 fill and is not compared.
                        if (form != InputForm::mono)
                        {
                            const float expectedRight =
                                i < 64 ? 0.0f : (rightFollowsLeft ? left : right)[(size_t) (i - 64)];
                            ASSERT_EQ (outRight[(size_t) i], expectedRight) << "right sample " << i;
                        }
                    }
                }
}

// With T samples queued after a block is added, (T - 1) / 64 slices run, rounded down, and 1 to 64
// samples stay behind. T = 164 gives 163 / 64 = 2 slices and keeps 36; T = 128 gives 127 / 64 = 1
// and keeps 64.
TEST (CompoundAudio, SlicesRunAndCarriesFollowTheQueue)
{
    struct Case
    {
        std::vector<int> blocks; // after a prime
        // Matched to blocks by index, so both lists need the same length.
        std::vector<int> slicesPerBlock;
    };

    const std::vector<Case> cases{
        {{512}, {8}},           // T = 576: 8 slices, 64 kept
        {{100, 100}, {2, 2}},   // T = 164 keeps 36, then T = 136 keeps 8
        {{64, 64}, {1, 1}},     // T = 128 runs one slice, not two, and leaves 64
        {{1}, {1}},             // T = 65
        {{0, 63, 1}, {0, 1, 0}} // 64 queued run nothing until a sample more arrives
    };

    for (const auto& c : cases)
    {
        // A new graph for each case puts the queue back to its 64 silent samples; the blocks
        // within a case share one queue.
        Graph graph (false);
        graph.root.prepareAudio (1024);
        graph.root.setSampleAccurateParams (true);
        auto* ticker = dynamic_cast<TickerModule*> (graph.root.addModule (TestIds::ticker, {}));

        for (size_t b = 0; b < c.blocks.size(); ++b)
        {
            // One element more than the block, so data() points at real storage even for a block
            // of 0.
            std::vector<float> in ((size_t) c.blocks[b] + 1, 0.5f), out ((size_t) c.blocks[b] + 1);
            // The clock is a singleton that other tests move too, so only the difference across
            // this block means anything.
            const auto clockBefore = GlobalClock::instance().getSamplePosition();
            // The ticker keeps adding to its list; clearing it leaves the ticks of this block
            // alone.
            ticker->ticked.clear();

            ASSERT_TRUE (graph.root.processMono (in.data(), out.data(), c.blocks[b]));
            EXPECT_EQ ((int) ticker->ticked.size(), c.slicesPerBlock[b]) << "block " << b;
            // The clock follows slices, not host samples: a block of 1 that runs a slice moves it
            // by 64, and one that runs none leaves it still.
            EXPECT_EQ (GlobalClock::instance().getSamplePosition() - clockBefore, 64 * c.slicesPerBlock[b]);
        }
    }
}

// The hook lambda captures nothing, so its count has to live outside the test.
std::atomic<int> hookCalls{0};

TEST (CompoundAudio, TheSliceHookRunsOncePerSlice)
{
    Graph graph (false);
    graph.root.prepareAudio (512);
    graph.root.setSampleAccurateParams (true);
    CompoundModule::setSliceHook ([] { hookCalls.fetch_add (1); });

    // 64 + 512 = 576 queued samples run 8 slices and leave 64, so the second block runs 8 as well.
    std::vector<float> in (512), out (512);
    ASSERT_TRUE (graph.root.processMono (in.data(), out.data(), 512));
    // The hook belongs to the class, not to this root, and would stay set for later tests. The
    // second block proves the removal: with the hook still in place the count would be 16.
    CompoundModule::setSliceHook (nullptr);
    ASSERT_TRUE (graph.root.processMono (in.data(), out.data(), 512));
    EXPECT_EQ (hookCalls.load(), 8);
}

// All three entry points must return false here. Unlike a block that finds the engine busy, which
// is written as zeros, a block without a pair leaves the output as it was.
TEST (CompoundAudio, WithoutATerminatorPairTheBlockIsRefusedAndTheBuffersAreLeftAlone)
{
    registerCompoundTestModules();
    CompoundModule root (CompoundModule::typeId, "Lumora", 48000, nullptr, true);
    root.addModule (monoInId, {}); // an input without an output is no pair
    root.addModule (stereoOutId, {});
    root.setSampleAccurateParams (true);

    // The two outputs have different fills, neither of them 0 nor the input value, so any write to
    // them is seen.
    std::vector<float> in (100, 0.25f), outLeft (100, 7.0f), outRight (100, 8.0f);
    EXPECT_FALSE (root.processMono (in.data(), outLeft.data(), 100));
    EXPECT_FALSE (root.processStereo (in.data(), in.data(), outLeft.data(), outRight.data(), 100));
    EXPECT_FALSE (
        root.processSidechainStereo (in.data(), in.data(), in.data(), in.data(), outLeft.data(), outRight.data(), 100));
    EXPECT_EQ (outLeft, std::vector<float> (100, 7.0f));
    EXPECT_EQ (outRight, std::vector<float> (100, 8.0f));
    // Without a pair the latency is 0, not the 64 of an empty queue slice.
    EXPECT_EQ (root.computeLatency(), 0);
}

TEST (CompoundAudio, LatencyIsTheGraphsPlusOneSlice)
{
    for (const bool stereoPair : {false, true})
    {
        // 37 is no multiple of 64, so a latency rounded to whole slices would fail: the sum has to
        // be 101.
        Graph graph (stereoPair, 37);
        EXPECT_EQ (graph.root.computeLatency(), 37 + 64);
        EXPECT_EQ (graph.root.getLatency(), 37 + 64);
    }
}

TEST (CompoundAudio, APrimeRestartsTheModulesAndTheStereoInput)
{
    Graph graph (true);
    std::vector<float> in (64, 0.0f), out (64);

    // The modules rebuild their state when the host prepares, not in a block.
    graph.root.setSampleAccurateParams (true);
    EXPECT_EQ (graph.pass->sampleRateChanges.load(), 1);
    // The right output may be null in a stereo block; the call still has to succeed.
    ASSERT_TRUE (graph.root.processStereo (in.data(), in.data(), out.data(), nullptr, 64));
    ASSERT_TRUE (graph.root.processMono (in.data(), out.data(), 64));
    EXPECT_EQ (graph.pass->sampleRateChanges.load(), 1);

    // The stereo block after a prime tells the graph its input stopped and started again, and
    // leaves it running.
    graph.root.setSampleAccurateParams (false);
    // Switched off by hand, so that finding it active at the end can only be the work of the
    // block. That block queues 64 + 64 = 128 samples, enough to run one slice.
    graph.root.findInputTerminatorS()->setInputActive (false);
    ASSERT_TRUE (graph.root.processStereo (in.data(), in.data(), out.data(), nullptr, 64));
    EXPECT_EQ (graph.pass->sampleRateChanges.load(), 2);
    EXPECT_TRUE (graph.root.findInputTerminatorS()->isInputActive());
}

// The bus is tried as mono and as stereo, with its direct setting on, then off, then on again for
// a plain stereo block. Each pass of the loop builds a new graph, so the bus counters start
// afresh.
TEST (CompoundAudio, TheSidechainBusIsFedSliceBySliceWhileItsDirectSettingIsOn)
{
    for (const bool stereoBus : {false, true})
    {
        Graph graph (true);
        auto* bus = dynamic_cast<TestSidechain*> (graph.root.addModule (TestIds::sidechain, {}));
        ASSERT_NE (bus, nullptr);
        bus->stereo = stereoBus;
        graph.root.setSidechainModule (bus);
        graph.root.prepareAudio (512);
        graph.root.setSampleAccurateParams (true);

        const auto main = ramp (300, 0.0f);
        const auto scLeft = ramp (300, 0.0f);
        const auto scRight = ramp (300, 10.0f);
        std::vector<float> outLeft (300), outRight (300);

        // 64 + 200 = 264 queued samples run 4 slices and keep 8; the next call makes 108, runs 1
        // slice and keeps 44.
        ASSERT_TRUE (graph.root.processSidechainStereo (main.data(), main.data(), scLeft.data(), scRight.data(),
                                                        outLeft.data(), outRight.data(), 200));
        ASSERT_TRUE (graph.root.processSidechainStereo (main.data() + 200, main.data() + 200, scLeft.data() + 200,
                                                        scRight.data() + 200, outLeft.data() + 200,
                                                        outRight.data() + 200, 100));
        // The bus is told the full host block size once per call, however many slices the block is
        // cut into.
        EXPECT_EQ (bus->hostBlocks, (std::vector<int>{200, 100}));
        EXPECT_EQ (bus->fedSlices, 5); // 364 queued samples make 5 slices

        // The bus hears the side chain with the same 64 samples of delay as the main input.
        ASSERT_EQ (bus->received.size(), 5u * 64u);

        for (size_t i = 0; i < bus->received.size(); ++i)
        {
            const float left = i < 64 ? 0.0f : scLeft[i - 64];
            const float right = i < 64 ? 0.0f : scRight[i - 64];
            // A stereo bus packs both channels into one number, left plus 1000 times right, so one
            // comparison covers both; a mono bus gets the left channel alone.
            ASSERT_EQ (bus->received[i], stereoBus ? left + 1000.0f * right : left) << i;
        }

        // 44 + 128 = 172 queued samples run 2 more slices, yet the bus count must stay at 5 while
        // direct is off.
        bus->direct = false;
        ASSERT_TRUE (graph.root.processSidechainStereo (main.data(), main.data(), scLeft.data(), scRight.data(),
                                                        outLeft.data(), outRight.data(), 128));
        EXPECT_EQ (bus->fedSlices, 5);

        // The plain stereo block does not feed it, but does announce the host block.
        bus->direct = true;
        ASSERT_TRUE (graph.root.processStereo (main.data(), main.data(), outLeft.data(), outRight.data(), 128));
        EXPECT_EQ (bus->fedSlices, 5);
        EXPECT_EQ (bus->hostBlocks.back(), 128);
    }
}

TEST (CompoundAudio, EachSliceMovesTheHostPositionWhenTheHostGivesOne)
{
    Graph graph (false);
    graph.root.prepareAudio (512);
    graph.root.setSampleAccurateParams (true);
    auto* host = graph.root.getHostInfo();
    std::vector<float> in (512), out (512);

    ASSERT_TRUE (graph.root.processMono (in.data(), out.data(), 512)); // 8 slices, stopped
    // -1 means that the host has given no position, and slices must not start moving it by
    // themselves.
    EXPECT_EQ (host->getHostPpqPosition(), -1.0);

    host->setPpqPosition (0.0);
    const double perSlice = host->getPpqPerSlice();
    ASSERT_GT (perSlice, 0.0);
    ASSERT_TRUE (graph.root.processMono (in.data(), out.data(), 512)); // 8 slices
    // The first block left 64 samples queued, so this one runs 8 slices again. The small tolerance
    // allows for floating point rounding.
    EXPECT_NEAR (host->getHostPpqPosition(), 8 * perSlice, 1e-12);
}

// Prepares for 256 samples and then plays up to 4096, so blocks beyond the prepared size must do
// without allocation too. Block 0 and MIDI are covered as well.
TEST (CompoundAudio, APreparedEngineMakesNoHeapAllocationWhateverTheBlockSizes)
{
    for (const bool stereoPair : {false, true})
    {
        Graph graph (stereoPair);
        auto* bus = dynamic_cast<TestSidechain*> (graph.root.addModule (TestIds::sidechain, {}));
        graph.root.setSidechainModule (bus);
        graph.root.prepareAudio (256);
        graph.root.setSampleAccurateParams (true);

        // The vectors are built ahead of the checked block because building them allocates. 5000
        // samples cover the largest block, 4096.
        std::vector<float> in (5000, 0.5f), outLeft (5000), outRight (5000);
        std::vector<MidiEventRecord> midi{{0xB0, 7, 100, 0}, {0x90, 60, 100, 3}};

        LUMORA_EXPECT_NO_ALLOCATIONS ({
            for (int n : {1, 17, 64, 100, 256, 512, 4096, 0})
            {
                graph.root.processMono (in.data(), outLeft.data(), n);
                graph.root.processStereo (in.data(), in.data(), outLeft.data(), outRight.data(), n);
                graph.root.processSidechainStereo (in.data(), in.data(), in.data(), in.data(), outLeft.data(),
                                                   outRight.data(), n);
                graph.root.processMidi (midi);
            }
        });
    }
}

TEST (CompoundAudio, TwoThreadsNeverRunTheGraphAtOnce)
{
    Graph graph (true);
    graph.root.prepareAudio (512);
    graph.root.setSampleAccurateParams (true);

    std::atomic<int> refused{0};

    // Captures by reference, so both threads share one graph and one counter while each has its
    // own buffers. It returns void because ASSERT_EQ needs that; a failed one ends only that
    // thread's loop.
    auto play = [&]
    {
        std::vector<float> in (512, 0.5f), outLeft (512), outRight (512, 3.0f);

        // Sizes run from 100 to 399 and fit the buffers of 512.
        for (int block = 0; block < 400; ++block)
            if (!graph.root.processStereo (in.data(), in.data(), outLeft.data(), outRight.data(), 100 + block % 300))
            {
                refused.fetch_add (1);

                // A block that could not run is silent, not left with stale samples.
                for (int i = 0; i < 100 + block % 300; ++i)
                    ASSERT_EQ (outRight[(size_t) i], 0.0f);
            }
    };

    // Both threads are joined before the flag is read and before graph and refused, which they use
    // by reference, go out of scope.
    std::thread first (play), second (play);
    first.join();
    second.join();

    EXPECT_FALSE (graph.pass->overlapped.load());
}

TEST (CompoundAudio, ABlockThatFindsTheEngineBusyIsSilentAndLeavesTheQueueAlone)
{
    Graph graph (false);
    graph.root.prepareAudio (512);
    graph.root.setSampleAccurateParams (true);

    const auto first = ramp (100, 0.0f);
    std::vector<float> out (100, 5.0f);
    // 164 queued samples run 2 slices. The output is 64 zeros and then first[0] to first[35], and
    // first[36] to first[99] are still to come.
    ASSERT_TRUE (graph.root.processMono (first.data(), out.data(), 100));

    {
        // The same thread holds the flag and plays the block, so processMono has to give up at
        // once; waiting for the flag would hang the test.
        ZarnLock held (graph.root.getBusyFlag());
        // The 9s must never come out: the checks on the next block show that none of them entered
        // the queue.
        std::vector<float> ignored (100, 9.0f);
        EXPECT_FALSE (graph.root.processMono (ignored.data(), out.data(), 100));
        EXPECT_EQ (out, std::vector<float> (100, 0.0f));
    }

    // The next block carries on from the first: samples 65..100 of it come out first.
    const auto second = ramp (100, 100.0f);
    ASSERT_TRUE (graph.root.processMono (second.data(), out.data(), 100));
    EXPECT_EQ (out[0], first[36]);
    EXPECT_EQ (out[63], first[99]);
    EXPECT_EQ (out[64], second[0]);
}

TEST (CompoundAudio, MidiReachesTheRootsParametersThroughTheEngine)
{
    Graph graph (false);
    auto* gain = graph.pass->gain;
    gain->assignMidiCc (0x80, 7); // every channel, controller 7

    // 0xB2 is a control change on the third MIDI channel. No audio block is played, so processMidi
    // itself has to set the parameter, and the top controller value 127 has to land on its
    // maximum.
    const std::vector<MidiEventRecord> events{{0xB2, 7, 127, 0}};
    graph.root.processMidi (events);
    EXPECT_EQ (gain->getValue(), gain->getMax());
}
} // namespace
