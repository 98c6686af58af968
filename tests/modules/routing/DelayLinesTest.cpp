/*
 * Checks the delay modules by sending known signals through a real module and comparing what comes
 * out sample by sample. A chain puts a source before the module and a recording sink after it. A
 * test sets parameters, ticks the parameter clock where the setting needs it, plays blocks and
 * then reads the sink. The ring, the parameters and the sink keep their state between plays on one
 * chain, so tests with several phases clear the sink to make its indices count from a known
 * moment. Whole-sample delays are compared exactly, and the echo tests allow a small tolerance.
 */
#include "AllocationCounter.h"
#include "RoutingTestSupport.h"

#include "modules/routing/DelayLines.h"
#include "modules/routing/SimpleDelay.h"

#include <cmath>

namespace
{
using namespace lumora::test;

// Type ids handed to the factory. The plain and "Alt" ids of a pair go through the same checks,
// with the value in milliseconds.
constexpr int tempoMono = 55, tempoStereo = 56, delayMs = 5, delayMsAlt = 20, delaySamples = 84, delayStereoMs = 22,
              delayStereoMsAlt = 45, delayStereoSamples = 85, simpleDelay = 180;

/** A one-in, one-out module with a source on "In" and a stream sink on "Out". */
struct Chain
{
    // The sink's size, 524288, is above the longest stretch recorded between clears here, 440999
    // samples.
    Chain (TestRoot& root, int typeId, int rate = 48000) : source (&root), sink (&root, 1 << 19)
    {
        module = DspModuleFactory::getInstance().createModule (&root, typeId, rate);

        // Whether the module has stereo inputs decides the wiring, and stereo() asks the same
        // question later, so play and probe use the pins connected here. Only the first pin of
        // each kind is wired.
        if (!module->getInputPinsS().empty())
        {
            source.outS->connect (module->getInputPinsS()[0]);
            module->getOutputPinsS()[0]->connect (sink.inS);
        }
        else
        {
            source.out->connect (module->getInputPinsM()[0]);
            module->getOutputPinsM()[0]->connect (sink.in);
        }
    }

    bool stereo() const { return !module->getInputPinsS().empty(); }

    /** Plays the signals in 64-sample blocks (the right one is the left's negation when null). */
    void play (const std::vector<float>& left, const std::vector<float>* right = nullptr)
    {
        // The last block may be short: 11025 samples make 172 full blocks and one of 17. When a
        // right signal is given it must be at least as long as the left, since it is indexed by
        // the left's positions.
        for (size_t start = 0; start < left.size(); start += 64)
        {
            const int n = (int) std::min<size_t> (64, left.size() - start);
            Block l{}, r{};

            for (int i = 0; i < n; ++i)
            {
                l[(size_t) i] = left[start + (size_t) i];
                r[(size_t) i] = right != nullptr ? (*right)[start + (size_t) i] : -l[(size_t) i];
            }

            if (stereo())
                source.outS->write (l.data(), r.data(), n, 0, false);
            else
                source.out->write (l.data(), n, 0, false);
        }
    }

    // Sends a call with null data and no samples through the module, carrying only a latency, and
    // returns the latency the module answers with. The sink keeps what reached it in lastProbe.
    int probe (int latency)
    {
        if (stereo())
            return module->getInputPinsS()[0]->deliver (nullptr, nullptr, 0, latency, false);

        return module->getInputPinsM()[0]->deliver (nullptr, 0, latency, false);
    }

    // Members are destroyed in reverse order, so the module goes first, while the source and sink
    // it is connected to still exist.
    TestSource source;
    StreamSink sink;
    std::unique_ptr<ADspModule> module;
};

// The fixed seed gives the same samples on each run, and different seeds give the two channels
// unrelated signals, so that swapped or mixed channels cannot compare equal.
std::vector<float> noise (size_t length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> samples (length);

    for (auto& s : samples)
        s = value (random);

    return samples;
}

/** True when out is in delayed by d samples (zeros before). */
::testing::AssertionResult delayedBy (const std::vector<float>& out, const std::vector<float>& in, size_t d)
{
    // Covers as many samples as out holds, so in must have at least out.size() - d of them. The
    // comparison is exact because a whole-sample delay has to hand its input on unaltered.
    for (size_t i = 0; i < out.size(); ++i)
    {
        const float expected = i < d ? 0.0f : in[i - d];

        if (out[i] != expected)
            return ::testing::AssertionFailure() << "sample " << i << ": " << out[i] << " != " << expected;
    }

    return ::testing::AssertionSuccess();
}

// Each test gets its own root. It is a fixture member, so it outlives the chains and modules that
// a test creates as locals with a pointer to it.
class DelayLines : public ::testing::Test
{
protected:
    TestRoot root{false, false};
};

//==============================================================================
TEST_F (DelayLines, TempoDelayCountsNoteFractionsAtTheTempoAndStopsAtTheRing)
{
    // The expected count drops the fraction: at 120 bpm unit 3 is a quarter of a beat, 22050 / 4 =
    // 5512.5, giving 5512. Unit 0 is a sixteenth of a beat, so three are 4134.375, giving 4134. At
    // 30 bpm a beat has 88200 samples and 32 half beats ask for 1411200, which is held at 440999,
    // one below the ring's 441000.
    struct Case
    {
        float bpm;
        int unit;
        float amount;
        std::uint32_t expected;
    };

    // At 44100 Hz: 22050 samples per beat at 120 bpm.
    const Case cases[] = {
        {120.0f, 3, 1.0f, 5512},   {120.0f, 0, 3.0f, 4134},  {120.0f, 5, 32.0f, 352800},
        {30.0f, 5, 32.0f, 440999}, {100.0f, 2, 5.0f, 22050},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " bpm, unit " << c.unit << " x " << c.amount);
        auto module = makeModule<TempoDel> (root, tempoMono, 44100);
        setParam (*module, "Tempo", c.bpm);
        setChoice (*module, "Unit", c.unit);
        setParam (*module, "Delay", c.amount);
        module->paramClockTick (64);

        // The delay is taken over by the next block.
        TestSource source (&root);
        source.out->connect (module->getInputPinsM()[0]);
        // The temporary block lives until the end of this statement, so its data stays valid for
        // the whole write.
        source.out->write (constantBlock (0.0f).data(), 64, 0, false);
        EXPECT_EQ (module->getDelay (0), c.expected);
        EXPECT_EQ (module->getRingLength(), 441000u);
    }
}

TEST_F (DelayLines, TempoDelayDelaysEachChannelByItsOwnCount)
{
    // At 240 bpm and 48 kHz a beat is 12000 samples. Unit 0 is a sixteenth of it, so one unit is
    // 750 samples on the left and three are 2250 on the right.
    Chain chain (root, tempoStereo, 48000);
    setParam (*chain.module, "Tempo", 240.0f);
    setChoice (*chain.module, "Unit", 0);
    setParam (*chain.module, "Delay L", 1.0f);
    setParam (*chain.module, "Delay R", 3.0f);
    chain.module->paramClockTick (64);

    const auto left = noise (4096, 1), right = noise (4096, 2);
    chain.play (left, &right);
    EXPECT_TRUE (delayedBy (chain.sink.left, left, 750));
    EXPECT_TRUE (delayedBy (chain.sink.right, right, 2250));
}

TEST_F (DelayLines, DelayLinesDelayByWholeSamplesAndZeroPassesThrough)
{
    struct Case
    {
        int id;
        int rate;
        float value;
        int interpolate;
        size_t expected;
    };

    // Milliseconds follow the rate, so 2.5 ms at 48 kHz is 120 samples. The samples variants count
    // at 44100 Hz and scale with the rate, so 100 becomes 200 at 88200 Hz. Rows with interpolation
    // on have whole delays and must still be exact.
    const Case cases[] = {
        {delayMs, 48000, 10.0f, 0, 480},
        {delayMsAlt, 44100, 0.0f, 0, 0},
        {delayMs, 48000, 0.0f, 1, 0},
        {delayStereoMs, 48000, 2.5f, 0, 120},
        {delayStereoMsAlt, 48000, 0.0f, 1, 0},
        {delayStereoMs, 48000, 0.0f, 0, 0},
        {delaySamples, 44100, 100.0f, 0, 100},
        {delaySamples, 88200, 100.0f, 0, 200},
        {delayStereoSamples, 44100, 37.0f, 1, 37},
        {delaySamples, 44100, 5.0f, 1, 5},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "id " << c.id << " at " << c.rate << " value " << c.value);
        Chain chain (root, c.id, c.rate);
        // Taken by index because the delay parameter is called "Delay" in some of these modules
        // and "Samples" in others.
        auto* param = chain.module->getParams()[0];
        param->setValue (c.value, 2);
        setChoice (*chain.module, "Interpolate", c.interpolate);

        const auto input = noise (2048, 4);
        chain.play (input);
        EXPECT_TRUE (delayedBy (chain.sink.left, input, c.expected));
    }
}

TEST_F (DelayLines, HalfASampleOfInterpolatedDelayIsTheMeanOfTwoInputs)
{
    Chain chain (root, delaySamples, 44100);
    // The expected values use half a sample from the very first output on, which leaves no room
    // for a glide towards it.
    chain.module->findParam ("Samples")->setSmoothing (false);
    setChoice (*chain.module, "Interpolate", 1);

    // An integer parameter cannot hold half a sample: a modulating signal drives it instead.
    TestSource modulation (&root);
    modulation.out->connect (chain.module->findParam ("Samples"));
    Block half = constantBlock (0.5f);
    // Written before the audio, so that the modulating values are in place when the module
    // processes its block.
    modulation.out->write (half.data(), 64, 0, false);

    const auto input = noise (64, 9);
    chain.play (input);
    ASSERT_EQ (chain.sink.left.size(), 64u);
    // The sample before the first input is the ring's initial zero, so only half of the first
    // input remains.
    EXPECT_EQ (chain.sink.left[0], input[0] * 0.5f);

    // Compared exactly, so the form of the expression matters: (a + b) * 0.5 is the same mean on
    // paper but can round differently in float.
    for (size_t i = 1; i < 64; ++i)
        EXPECT_EQ (chain.sink.left[i], (input[i] - input[i - 1]) * 0.5f + input[i - 1]) << i;
}

TEST_F (DelayLines, EveryDelayIsHeldBelowTheRingAtTheCurrentRate)
{
    // Built at 44100 Hz (a ring of ten seconds there), then run at 96000 Hz: 10000 ms asks for more
    // than the ring holds and is held at the ring's length minus one.
    for (const int id : {delayMs, delayStereoMs})
    {
        for (const int interpolate : {0, 1})
        {
            Chain chain (root, id, 44100);
            // The ring keeps its 441000 samples when the rate changes, while 10000 ms now asks for
            // 960000.
            chain.module->setSampleRate (96000);
            // Just one of the two casts succeeds, depending on whether the id is mono or stereo.
            auto* line = dynamic_cast<DelayLine<1>*> (chain.module.get());
            auto* lineS = dynamic_cast<DelayLine<2>*> (chain.module.get());
            const double held = line != nullptr ? line->delayFor (10000.0f) : lineS->delayFor (10000.0f);
            EXPECT_EQ (held, 440999.0);

            setParam (*chain.module, "Delay", 10000.0f);
            setChoice (*chain.module, "Interpolate", interpolate);
            std::vector<float> impulse (64, 0.0f);
            impulse[0] = 1.0f;
            chain.play (impulse);

            // The impulse comes back after 440999 samples, at one sample's distance from the ring's end.
            std::vector<float> silence (440999 - 64 + 64, 0.0f);
            // Drops the 64 samples recorded with the impulse, so index 0 is now 64 samples after
            // it and the echo is expected at 440999 - 64 = 440935.
            chain.sink.left.clear();
            chain.play (silence);
            ASSERT_EQ (chain.sink.left.size(), silence.size());
            const auto at = (size_t) (440999 - 64);
            EXPECT_EQ (chain.sink.left[at], 1.0f) << id << " " << interpolate;
            // All other samples must be exactly zero, so with interpolation on nothing of the
            // impulse may leak into a neighbouring sample.
            EXPECT_EQ (std::count (chain.sink.left.begin(), chain.sink.left.end(), 0.0f),
                       (long) chain.sink.left.size() - 1);
        }
    }

    // Bad values: below zero and not a number delay by nothing.
    Chain chain (root, delayMs, 48000);
    auto* line = dynamic_cast<DelayLine<1>*> (chain.module.get());
    EXPECT_EQ (line->delayFor (-5.0f), 0.0);
    EXPECT_EQ (line->delayFor (std::nanf ("")), 0.0);
}

TEST_F (DelayLines, ClearZeroesTheRingOnceWhenItRises)
{
    Chain chain (root, delayMs, 48000);
    setParam (*chain.module, "Delay", 10.0f);
    // The delay is 480 samples, so all 256 of these are still inside the ring when it is cleared.
    // Without the clear they would come out in the next 480.
    chain.play (noise (256, 5));
    setParam (*chain.module, "Clear", 1.0f);
    chain.module->paramClockTick (64);
    chain.sink.left.clear();

    chain.play (std::vector<float> (480, 0.0f));
    EXPECT_EQ (std::count (chain.sink.left.begin(), chain.sink.left.end(), 0.0f), 480);

    // Staying at 1 clears nothing more.
    const auto input = noise (256, 6);
    chain.play (input);
    chain.module->paramClockTick (64);
    chain.sink.left.clear();
    chain.play (std::vector<float> (480, 0.0f));
    // The first input sample entered 256 samples before the sink was cleared, so it comes out at
    // index 224. It would be zero if the second tick had cleared the ring again.
    EXPECT_EQ (chain.sink.left[480 - 256], input[0]);
}

TEST_F (DelayLines, TheSamplesVariantWithDelayCompensationReportsTheDelayItApplies)
{
    struct Case
    {
        int id;
        int rate;
        int delComp;
        int expected;
    };

    const Case cases[] = {
        {delaySamples, 44100, 1, 100}, {delaySamples, 44100, 0, 0},
        {delaySamples, 88200, 1, 200}, {delayStereoSamples, 44100, 1, 100},
        {delayMs, 48000, 1, 0},        {delayStereoMs, 48000, 1, 0},
        {tempoMono, 48000, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "id " << c.id << " rate " << c.rate);
        Chain chain (root, c.id, c.rate);

        // A module without this parameter skips the setting, so delComp in its row has no effect.
        if (auto* comp = chain.module->findParam ("DelComp"))
        {
            EXPECT_EQ (comp->getValue(), 1.0f) << "on from the start";
            setChoice (*chain.module, "DelComp", c.delComp);
        }

        // No delay is set here, so the 100 samples are the starting value, scaled to 200 at 88200
        // Hz. The incoming latency of 7 shows that the module adds to it and does not replace it.
        EXPECT_EQ (chain.probe (7), 7 + c.expected);
        EXPECT_EQ (chain.sink.lastProbe, 7 + c.expected);
    }
}

//==============================================================================
TEST_F (DelayLines, SimpleDelayGivesOneEchoAtTheDelayAndLevel)
{
    Chain chain (root, simpleDelay, 44100);
    setParam (*chain.module, "Fb L", 0.0f);
    setParam (*chain.module, "Fb R", 0.0f);
    setParam (*chain.module, "Level", 1.0f);
    setParam (*chain.module, "Delay R", 100.0f);

    // The echo falls at 2000 + 4410 = 6410. The run is 11025 samples long, so a second echo at
    // 10820 would still be seen if feedback were not off.
    std::vector<float> left (44100 / 4, 0.0f), right (left.size(), 0.0f);
    left[2000] = 1.0f;
    chain.play (left, &right);

    for (size_t i = 0; i < left.size(); ++i)
    {
        const float expected = i == 2000 ? 1.0f : i == 2000 + 4410 ? 1.0f : 0.0f;
        ASSERT_NEAR (chain.sink.left[i], expected, 1.0e-6f) << i;
        ASSERT_NEAR (chain.sink.right[i], 0.0f, 1.0e-6f) << i;
    }

    // Width 0: the echo is heard on both sides at half level.
    setParam (*chain.module, "Width", 0.0f);
    // The first impulse is 9025 samples old by now, well past the delay of 4410, so no echo of it
    // falls into the second run.
    chain.sink.left.clear();
    chain.sink.right.clear();
    chain.play (left, &right);
    EXPECT_NEAR (chain.sink.left[2000 + 4410], 0.5f, 1.0e-6f);
    EXPECT_NEAR (chain.sink.right[2000 + 4410], 0.5f, 1.0e-6f);
}

TEST_F (DelayLines, SimpleDelayCrossfadesAChangeOfOneChannelOnly)
{
    Chain chain (root, simpleDelay, 48000);
    auto* delay = dynamic_cast<SimpleDelay*> (chain.module.get());
    setParam (*chain.module, "SoftMs", 10.0f);
    // Lets the starting delays settle, 100 ms on the left and 150 ms on the right, so that the
    // next change begins with no crossfade running.
    chain.play (std::vector<float> (4096, 0.0f));
    EXPECT_EQ (delay->getCrossfadeLeft(), 0);
    EXPECT_EQ (delay->getDelay (0), 4800u);
    EXPECT_EQ (delay->getDelay (1), 7200u);

    setParam (*chain.module, "Delay R", 50.0f);
    chain.play (std::vector<float> (64, 0.0f));
    // 10 ms at 48 kHz is a crossfade of 480 samples. One block leaves 416, and the 448 samples
    // played next are enough to finish it.
    EXPECT_EQ (delay->getCrossfadeLeft(), 480 - 64);
    EXPECT_EQ (delay->getDelay (0), 4800u);
    chain.play (std::vector<float> (448, 0.0f));
    EXPECT_EQ (delay->getCrossfadeLeft(), 0);
    EXPECT_EQ (delay->getDelay (0), 4800u);
    EXPECT_EQ (delay->getDelay (1), 2400u);

    // A delay of the whole ring is held one sample short of it.
    chain.module->setSampleRate (96000);
    setParam (*chain.module, "Delay L", 1000.0f);
    // 1920 samples are 20 ms at 96 kHz, twice the crossfade's length, so the new delay is in force
    // when it is read. The ring still has 48000 samples although 1000 ms now asks for 96000.
    chain.play (std::vector<float> (96000 / 50, 0.0f));
    EXPECT_EQ (delay->getDelay (0), 47999u);
}

TEST_F (DelayLines, SimpleDelayNeverWritesIntoTheBlockItIsHanded)
{
    Chain chain (root, simpleDelay, 48000);
    StreamSink other (&root);
    // This sink shares the source's pin with the delay and is connected after it. Full level makes
    // the echo large, so a delay mixing in place would alter the samples recorded here.
    chain.source.outS->connect (other.inS);
    setParam (*chain.module, "Level", 1.0f);

    const auto left = noise (8192, 7), right = noise (8192, 8);
    chain.play (left, &right);
    EXPECT_EQ (other.left, left);
    EXPECT_EQ (other.right, right);
}

TEST_F (DelayLines, NoDelayAllocatesInItsBlockPath)
{
    // Held by pointer so that a chain stays at its address, with its pins connected, when the
    // vector grows.
    std::vector<std::unique_ptr<Chain>> chains;

    for (const int id : {tempoMono, tempoStereo, delayMs, delaySamples, delayStereoMs, delayStereoSamples, simpleDelay})
    {
        chains.push_back (std::make_unique<Chain> (root, id));

        // Interpolation is switched on where it exists, so the run takes that path through the
        // block code.
        if (auto* interpolate = chains.back()->module->findParam ("Interpolate"))
            interpolate->setValue (1.0f, 2);
    }

    const auto input = noise (64, 3);
    // Counting starts after the modules and the input are built. The chain's own play and probe
    // run inside the count, so they must not allocate either.
    AllocationCounter allocations;

    for (int round = 0; round < 3; ++round)
    {
        for (auto& chain : chains)
        {
            chain->module->paramClockTick (64);
            chain->play (input);
            chain->probe (0);
        }
    }

    EXPECT_EQ (allocations.count(), 0u);
}
} // namespace
