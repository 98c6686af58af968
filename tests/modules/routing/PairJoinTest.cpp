/*
 * Checks the modules that join two inputs into one output (two crossfaders, a mono combiner, a
 * mid/side decoder) and the one-input converters that fold, spread, split or encode. Modules come
 * from the factory; test sources write blocks of up to 64 samples into them and test sinks record
 * what comes out. With both inputs live, a join holds the first block of a pair and pushes when
 * the partner arrives, so a send may leave the sink's block count unchanged. Parameter changes are
 * followed by a tick or a refresh before the next block. The last two tests also count
 * allocations.
 */
#include "AllocationCounter.h"
#include "RoutingTestSupport.h"

#include "modules/routing/ChannelConverters.h"
#include "modules/routing/PairJoin.h"

#include <cmath>

namespace
{
using namespace lumora::test;

// These ids must match the factory's own; the first test checks the pin names and help key each
// one yields.
constexpr int crossfaderM = 6, crossfaderS = 21, stereoMono = 47, monoStereo = 48, stereoSplitter = 31,
              monoCombiner = 32, msEncoder = 98, msDecoder = 99;

/**
    A two-input module built by the factory with two sources on its inputs and a sink on its
    output. A stereo source sends a block on the left and its negation on the right.
*/
struct JoinRig
{
    // The sink gets 5 as its latency, which the probe test finds added to the latency it sends.
    // The sources stay unconnected until connect() is called, so a test can leave an input open.
    JoinRig (TestRoot& root, int typeId) : sink (&root, 5), first (&root), second (&root)
    {
        module = DspModuleFactory::getInstance().createModule (&root, typeId, 48000);

        // A join has one output, mono for CrossfaderM and stereo for the others, so the first pin
        // of whichever list is filled is the right one.
        if (!module->getOutputPinsM().empty())
            module->getOutputPinsM()[0]->connect (sink.in);
        else
            module->getOutputPinsS()[0]->connect (sink.inS);
    }

    bool stereoInputs() const { return !module->getInputPinsS().empty(); }

    // Input 0 is fed by "first" and input 1 by "second"; any other index would also pick "second"
    // and then run past the two pins.
    void connect (int input)
    {
        auto& source = input == 0 ? first : second;

        if (stereoInputs())
            source.outS->connect (module->getInputPinsS()[(size_t) input]);
        else
            source.out->connect (module->getInputPinsM()[(size_t) input]);
    }

    // Returns the latency the write answered. The block holds 64 samples, so n must not exceed 64.
    int send (int input, const Block& block, int n = 64, int latency = 0, bool flag = false)
    {
        auto& source = input == 0 ? first : second;

        if (!stereoInputs())
            return source.out->write (block.data(), n, latency, flag);

        // The right channel differs from the left in sign, so a module that swaps or merges the
        // channels fails the comparison.
        Block negated{};

        for (size_t i = 0; i < block.size(); ++i)
            negated[i] = -block[i];

        return source.outS->write (block.data(), negated.data(), n, latency, flag);
    }

    // Delivers a block of zero frames with null sample pointers straight to the input pin. It goes
    // round the source, so it works on an input that was not connected, and returns the latency
    // answered from downstream.
    int probe (int input, int latency)
    {
        if (stereoInputs())
            return module->getInputPinsS()[(size_t) input]->deliver (nullptr, nullptr, 0, latency, false);

        return module->getInputPinsM()[(size_t) input]->deliver (nullptr, 0, latency, false);
    }

    // Members are destroyed in reverse order, so the module goes before the sources and the sink
    // it is wired to.
    TestSink sink;
    TestSource first, second;
    std::unique_ptr<ADspModule> module;
};

class PairJoins : public ::testing::Test
{
protected:
    TestRoot root{false, false};
    // The fixed seed gives a test the same samples on every run of a build, and each test starts
    // from it again because gtest makes a new fixture per test.
    std::mt19937 random{7};
};

//==============================================================================
TEST_F (PairJoins, TheFactoryBuildsEachTypeWithItsPinsAndHelpKeys)
{
    struct Expected
    {
        int id;
        const char* className;
        std::vector<const char*> inputs, outputs;
        const char* helpKey;
    };

    const Expected table[] = {
        {crossfaderM, "CrossfaderM", {"In 1", "In 2"}, {"Out"}, "CrossfaderM"},
        {crossfaderS, "CrossfaderS", {"In 1", "In 2"}, {"Out"}, "CrossfaderS"},
        {monoCombiner, "MonoCombiner", {"In L", "In R"}, {"Out"}, "MonoCombiner"},
        {msDecoder, "MSDecoder", {"Mid", "Side"}, {"Out"}, "MSDecoder"},
        {stereoMono, "StereoMono", {"In"}, {"Out"}, "StereoMono"},
        {monoStereo, "MonoStereo", {"In"}, {"Out"}, "MonoStereo"},
        {stereoSplitter, "StereoSplitter", {"In"}, {"Out L", "Out R"}, "StereoSplitter"},
        {msEncoder, "MSEncoder", {"In"}, {"Mid", "Side"}, "MSEncoder"},
    };

    for (const auto& expected : table)
    {
        SCOPED_TRACE (expected.className);
        auto module = DspModuleFactory::getInstance().createModule (&root, expected.id, 48000);
        ASSERT_NE (module, nullptr);
        EXPECT_EQ (module->getHelpKey(), expected.helpKey);

        // Names of mono pins are gathered before those of stereo pins into one list, so the table
        // compares names and their order, not the kind of pin.
        std::vector<juce::String> inputs, outputs;

        for (auto* pin : module->getInputPinsM())
            inputs.push_back (pin->getName());
        for (auto* pin : module->getInputPinsS())
            inputs.push_back (pin->getName());
        for (auto* pin : module->getOutputPinsM())
            outputs.push_back (pin->getName());
        for (auto* pin : module->getOutputPinsS())
            outputs.push_back (pin->getName());

        // The sizes are fatal checks because the loops below index the expected lists by the
        // actual count.
        ASSERT_EQ (inputs.size(), expected.inputs.size());
        ASSERT_EQ (outputs.size(), expected.outputs.size());

        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_EQ (inputs[i], expected.inputs[i]);
        for (size_t i = 0; i < outputs.size(); ++i)
            EXPECT_EQ (outputs[i], expected.outputs[i]);
    }
}

// Input 1 is weighted by sqrt(b) and input 2 by sqrt(1 - b), which keeps the sum of the squared
// gains at 1. With b = 0.25 the gains are 0.5 and about 0.866; with b = 0 input 1 vanishes.
TEST_F (PairJoins, CrossfaderGainsAreTheRootsOfBalanceAndItsComplement)
{
    for (const int id : {crossfaderM, crossfaderS})
    {
        for (const float b : {0.0f, 0.25f, 0.5f, 1.0f})
        {
            SCOPED_TRACE (testing::Message() << "id " << id << " balance " << b);
            JoinRig rig (root, id);
            rig.connect (0);
            rig.connect (1);
            setParam (*rig.module, "Balance", b);
            rig.module->paramClockTick (64);

            const auto one = randomBlock (random), two = randomBlock (random);
            // The first block is held, since input 2 is connected and live.
            rig.send (0, one);
            EXPECT_EQ (rig.sink.blocks, 0);
            // The first half came with latency 0 and no silent flag, this one with 3 and the flag;
            // the pair goes out with 3 and the flag set.
            rig.send (1, two, 64, 3, true);
            ASSERT_EQ (rig.sink.blocks, 1);
            EXPECT_EQ (rig.sink.lastLatency, 3);
            EXPECT_TRUE (rig.sink.lastSilent);

            const float g1 = std::sqrt (b), g2 = std::sqrt (1.0f - b);

            for (size_t i = 0; i < 64; ++i)
            {
                // Compared without tolerance, so the module's arithmetic must round exactly as
                // this expression does.
                ASSERT_EQ (rig.sink.left[i], two[i] * g2 + one[i] * g1) << i;

                if (id == crossfaderS)
                {
                    ASSERT_EQ (rig.sink.right[i], -two[i] * g2 + -one[i] * g1) << i;
                }
            }
        }
    }

    // No parameter is set and no tick is run here: a new crossfader must already stand at balance
    // 0.5, where both gains are sqrt(0.5).
    JoinRig half (root, crossfaderM);
    auto* fader = dynamic_cast<Crossfader<1>*> (half.module.get());
    ASSERT_NE (fader, nullptr);
    EXPECT_EQ (fader->getGain (0), 0.70710677f);
    EXPECT_EQ (fader->getGain (1), 0.70710677f);
}

// An unconnected partner is not waited for, so each block leaves at once. Its gain still follows
// the balance: at 0.36 the weight is 0.6, and a sample of 0.5 comes out as 0.3 rather than at full
// level.
TEST_F (PairJoins, WithOneInputConnectedEveryBlockPassesWeighted)
{
    JoinRig rig (root, crossfaderM);
    rig.connect (0);
    setParam (*rig.module, "Balance", 0.36f);
    rig.module->refreshParams();

    for (int slice = 0; slice < 3; ++slice)
    {
        const auto block = randomBlock (random);
        rig.send (0, block);
        ASSERT_EQ (rig.sink.blocks, slice + 1);
        EXPECT_EQ (rig.sink.left[10], block[10] * std::sqrt (0.36f));
    }
}

TEST_F (PairJoins, ASilentInputCountsAsZerosAndTheOtherIsNeverHeldBack)
{
    for (const int id : {crossfaderM, crossfaderS, monoCombiner, msDecoder})
    {
        SCOPED_TRACE (id);
        JoinRig rig (root, id);
        rig.connect (0);
        rig.connect (1);

        rig.second.setSilent (true);
        // The output says silent, then live at once: the first input still sends.
        ASSERT_EQ (rig.sink.notices, (std::vector<bool>{true, false}));

        const auto block = randomBlock (random);

        // With the second input silent there is no pair to complete, so each block of the first is
        // pushed on arrival.
        for (int slice = 1; slice <= 3; ++slice)
        {
            rig.send (0, block);
            EXPECT_EQ (rig.sink.blocks, slice) << "one push per block of the live input";
        }

        // Now both inputs are silent: the sink is told so, and the block sent next must not reach
        // it.
        rig.first.setSilent (true);
        EXPECT_EQ (rig.sink.notices.back(), true);
        rig.send (0, block);
        EXPECT_EQ (rig.sink.blocks, 3) << "nothing is live: dropped";

        // The second input alone is live again. Its block goes out without waiting for the first,
        // which is still silent.
        rig.second.setSilent (false);
        EXPECT_EQ (rig.sink.notices.back(), false);
        rig.send (1, block);
        EXPECT_EQ (rig.sink.blocks, 4);
    }
}

// A held block is not overwritten by the next one from the same input. Block a waits, b arrives on
// the same input and forces a out with zeros on the right, and b then takes its place as the held
// half.
TEST_F (PairJoins, ASecondBlockOfOneInputPushesThePairUnderWayFirst)
{
    JoinRig rig (root, monoCombiner);
    rig.connect (0);
    rig.connect (1);

    const auto a = randomBlock (random), b = randomBlock (random), c = randomBlock (random);
    rig.send (0, a, 64, 1);
    rig.send (0, b, 64, 2);
    ASSERT_EQ (rig.sink.blocks, 1);
    EXPECT_EQ (rig.sink.left[5], a[5]);
    EXPECT_EQ (rig.sink.right[5], 0.0f) << "the missing partner counts as zeros";
    EXPECT_EQ (rig.sink.lastLatency, 1);

    // Block b was held with 64 frames and latency 2; c brings 32 frames and latency 4, and the
    // pair leaves with 32 and 4.
    rig.send (1, c, 32, 4);
    ASSERT_EQ (rig.sink.blocks, 2);
    EXPECT_EQ (rig.sink.lastCount, 32);
    EXPECT_EQ (rig.sink.left[5], b[5]);
    EXPECT_EQ (rig.sink.right[5], c[5]);
    EXPECT_EQ (rig.sink.lastLatency, 4);
}

TEST_F (PairJoins, JoinersPushOncePerPairWhicheverInputArrivesSecond)
{
    for (const int id : {monoCombiner, msDecoder})
    {
        JoinRig rig (root, id);
        rig.connect (0);
        rig.connect (1);

        // The order of arrival changes between pairs, so input 1 sends twice running across the
        // first two pairs and input 0 across the last two. A finished pair must leave nothing
        // behind that makes such a block look like a repeat.
        for (const int firstInput : {0, 1, 1, 0})
        {
            const auto x = randomBlock (random), y = randomBlock (random);
            const int before = rig.sink.blocks;
            // While the first half is held the write answers the latency it was given, 2, not the
            // 7 that the sink's own 5 would make it.
            EXPECT_EQ (rig.send (firstInput, firstInput == 0 ? x : y, 64, 2), 2);
            EXPECT_EQ (rig.sink.blocks, before);
            rig.send (1 - firstInput, firstInput == 0 ? y : x, 64, 2);
            ASSERT_EQ (rig.sink.blocks, before + 1);

            for (size_t i = 0; i < 64; ++i)
            {
                // Here x is always input 0 and y input 1. The combiner copies them to left and
                // right; the decoder takes mid and side and yields their sum and difference,
                // without scaling.
                const float left = id == monoCombiner ? x[i] : x[i] + y[i];
                const float right = id == monoCombiner ? y[i] : x[i] - y[i];
                ASSERT_EQ (rig.sink.left[i], left);
                ASSERT_EQ (rig.sink.right[i], right);
            }
        }
    }
}

// The sink adds 5 to a probe's latency, so 7 becomes 12 and 9 becomes 14. The joiners let repeated
// probes through, and a probe does not count as a block.
TEST_F (PairJoins, ProbesPassThroughAndCrossfadersPassOnePerInputBetweenResets)
{
    for (const int id : {monoCombiner, msDecoder})
    {
        JoinRig rig (root, id);
        EXPECT_EQ (rig.probe (0, 7), 12);
        EXPECT_EQ (rig.probe (1, 9), 14);
        EXPECT_EQ (rig.probe (0, 7), 12);
        EXPECT_EQ (rig.sink.blocks, 0);
    }

    JoinRig rig (root, crossfaderS);
    // A crossfader answers one probe per input and then -1 for that input, while the other input
    // still has its own turn. After reset() input 0 answers again: 1 + 5 = 6.
    EXPECT_EQ (rig.probe (0, 7), 12);
    EXPECT_EQ (rig.probe (0, 7), -1);
    EXPECT_EQ (rig.probe (1, 3), 8);
    EXPECT_EQ (rig.probe (1, 3), -1);
    rig.module->reset();
    EXPECT_EQ (rig.probe (0, 1), 6);
}

// Unclamped, -3 or 7 would put a negative number under one of the square roots, and NaN would pass
// straight through. The gains and the output must stay finite, and the first gain at most 1.
TEST_F (PairJoins, BadBalanceValuesStayInsideTheLaw)
{
    JoinRig rig (root, crossfaderM);
    rig.connect (0);
    auto* fader = dynamic_cast<Crossfader<1>*> (rig.module.get());

    for (const float bad : {-3.0f, 7.0f, std::nanf (""), INFINITY})
    {
        rig.module->findParam ("Balance")->setValue (bad, 2);
        rig.module->paramClockTick (64);
        rig.send (0, constantBlock (1.0f));
        EXPECT_TRUE (std::isfinite (fader->getGain (0))) << bad;
        EXPECT_TRUE (std::isfinite (fader->getGain (1))) << bad;
        EXPECT_TRUE (std::isfinite (rig.sink.left[0])) << bad;
        EXPECT_LE (fader->getGain (0), 1.0f);
    }
}

//==============================================================================
TEST_F (PairJoins, OneInputConvertersFoldSpreadAndSplit)
{
    TestSource source (&root);
    // The sinks get different latencies (1, 4 and 2), so the number a write answers shows which of
    // them it came from.
    TestSink monoSink (&root, 1), leftSink (&root, 4), rightSink (&root, 2);

    auto fold = DspModuleFactory::getInstance().createModule (&root, stereoMono, 48000);
    source.outS->connect (fold->getInputPinsS()[0]);
    fold->getOutputPinsM()[0]->connect (monoSink.in);

    const auto l = randomBlock (random);
    Block r{};
    // The first half of r cancels l in the fold, and the second half equals it. For l = 0.5 the
    // mean is 0 in the first half and 0.5 in the second.
    for (size_t i = 0; i < 64; ++i)
        r[i] = i < 32 ? -l[i] : l[i];

    // The answer is the latency sent plus the mono sink's: 3 + 1 = 4.
    EXPECT_EQ (source.outS->write (l.data(), r.data(), 64, 3, false), 4);

    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ (monoSink.left[i], i < 32 ? 0.0f : (l[i] + l[i]) * 0.5f);

    auto spread = DspModuleFactory::getInstance().createModule (&root, monoStereo, 48000);
    TestSource monoSource (&root);
    TestSink stereoSink (&root);
    monoSource.out->connect (spread->getInputPinsM()[0]);
    spread->getOutputPinsS()[0]->connect (stereoSink.inS);
    monoSource.out->write (l.data(), 64, 0, false);
    EXPECT_EQ (stereoSink.left, l);
    EXPECT_EQ (stereoSink.right, l);

    // A splitter answers the smaller downstream latency; -1 only with nothing below either output.
    auto split = DspModuleFactory::getInstance().createModule (&root, stereoSplitter, 48000);
    TestSource splitSource (&root);
    splitSource.outS->connect (split->getInputPinsS()[0]);
    EXPECT_EQ (splitSource.outS->write (l.data(), r.data(), 64, 10, false), -1);
    split->getOutputPinsM()[1]->connect (rightSink.in);
    // With the right output alone connected the answer is 10 + 2 = 12. The left one, connected
    // next, would give 14, so the smaller 12 stands.
    EXPECT_EQ (splitSource.outS->write (l.data(), r.data(), 64, 10, false), 12);
    split->getOutputPinsM()[0]->connect (leftSink.in);
    EXPECT_EQ (splitSource.outS->write (l.data(), r.data(), 64, 10, false), 12);
    EXPECT_EQ (leftSink.left, l);
    EXPECT_EQ (rightSink.left, r);
}

// The encoder's mid and side outputs feed the decoder's two inputs, so one stereo write runs
// through both modules and must reach the sink as exactly one block.
TEST_F (PairJoins, MidSideRoundTripsWithinOneUlpWithoutAllocating)
{
    auto encoder = DspModuleFactory::getInstance().createModule (&root, msEncoder, 48000);
    auto decoder = DspModuleFactory::getInstance().createModule (&root, msDecoder, 48000);
    TestSource source (&root);
    TestSink sink (&root);
    source.outS->connect (encoder->getInputPinsS()[0]);
    encoder->getOutputPinsM()[0]->connect (decoder->getInputPinsM()[0]);
    encoder->getOutputPinsM()[1]->connect (decoder->getInputPinsM()[1]);
    decoder->getOutputPinsS()[0]->connect (sink.inS);

    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::array<Block, 32> lefts, rights;

    for (size_t b = 0; b < lefts.size(); ++b)
        for (size_t i = 0; i < 64; ++i)
        {
            lefts[b][i] = value (random);
            // Block 0 has equal channels, which leaves nothing in the side. Later blocks scale the
            // right by 0 to 4: it is all zeros in block 5 and up to four times the left's range in
            // block 4.
            rights[b][i] = b == 0 ? lefts[b][i] : value (random) * (float) (b % 5);
        }

    // Counting starts after the modules are built and wired and the samples drawn, so it covers
    // the writes and checks below.
    AllocationCounter allocations;

    for (size_t b = 0; b < lefts.size(); ++b)
    {
        source.outS->write (lefts[b].data(), rights[b].data(), 64, 0, false);
        ASSERT_EQ (sink.blocks, (int) b + 1);

        // Mid and side carry the frame at the scale of its larger channel: the round trip is
        // exact to one unit in the last place at that scale.
        for (size_t i = 0; i < 64; ++i)
        {
            // At a scale of 1 the unit is about 1.2e-7. A left sample of 0.001 beside a right of 1
            // may be off by that much, far more than a unit at its own size.
            const float scale = std::max (std::abs (lefts[b][i]), std::abs (rights[b][i]));
            const float ulp = std::nextafter (scale, INFINITY) - scale;
            ASSERT_LE (std::abs (sink.left[i] - lefts[b][i]), ulp) << b << " " << i;
            ASSERT_LE (std::abs (sink.right[i] - rights[b][i]), ulp) << b << " " << i;
        }
    }

    EXPECT_EQ (allocations.count(), 0u);
}

TEST_F (PairJoins, CrossfadersAndJoinersDoNotAllocateInTheirBlockPaths)
{
    // Rigs are held by pointer so that their sinks and sources keep their addresses when the
    // vector grows.
    std::vector<std::unique_ptr<JoinRig>> rigs;

    for (const int id : {crossfaderM, crossfaderS, monoCombiner, msDecoder})
    {
        rigs.push_back (std::make_unique<JoinRig> (root, id));
        rigs.back()->connect (0);
        rigs.back()->connect (1);
    }

    const auto block = randomBlock (random);
    AllocationCounter allocations;

    for (auto& rig : rigs)
    {
        for (int slice = 0; slice < 4; ++slice)
        {
            rig->module->paramClockTick (64);
            rig->send (0, block);
            rig->send (1, block);
        }

        // Beyond full pairs, the counted stretch takes in the change to silence, the path with one
        // live input and a probe.
        rig->second.setSilent (true);
        rig->send (0, block);
        rig->probe (0, 1);
    }

    EXPECT_EQ (allocations.count(), 0u);
}
} // namespace
