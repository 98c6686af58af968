/*
 * Exercises the limiter at two levels: the Limiter engine called directly, and LimiterModule
 * driven through its pins, parameters, clock and factory. Most module tests build a LimiterRig,
 * which pushes samples into the input pin and lets two sinks record the audio and the gain curve,
 * so the two can be compared sample by sample. LimiterGraph instead puts the module between the
 * terminators of a real root, for latency and long-run checks. A parameter value set on the module
 * reaches the engine only when something makes the module re-read it: refreshParams, a slow clock
 * tick or a zero-length push. The expected figures rest on one relation: the delay is one engine
 * block H plus the look-ahead L, where L is a whole number of blocks.
 */
#include "modules/processing/LimiterModule.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "engine/pins/Terminator.h"

#include "../../engine/CoreTestModules.h"
#include "AllocationCounter.h"
#include "ProcessingTestModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
using lumora::test::Noise;
using lumora::test::RecordingSink;
using lumora::test::TestRoot;

// -6 dB as a linear factor: 10^(-6/20), about 0.5012. It is the level a full-scale peak must be
// brought down to when the threshold is -6.
const double minus6dB = std::pow (10.0, -0.3);

/** A limiter under a test root, with its "Out" and "Gain" recorded. */
struct LimiterRig
{
    // The value of reserved goes to both sinks. They sit inside the calls that the allocation test
    // counts, so they need room for what they record before a run starts.
    LimiterRig (double rate, bool stereo, size_t reserved = 1 << 16)
        : sink (&root, 0, reserved), gainSink (&root, 0, reserved)
    {
        // Type id 10 builds the stereo form and 46 the mono one, the same ids the factory test
        // uses. The id and the stereo flag have to agree.
        limiter = std::make_unique<LimiterModule> (stereo ? 10 : 46, "Limiter", rate, stereo, &root);

        if (stereo)
            limiter->getOutputS()->connect (sink.inS);
        else
            limiter->getOutputM()->connect (sink.in);

        limiter->getGainOutput()->connect (gainSink.in);
    }

    // Sets one value and has the module re-read its parameters at once, so a test need not wait
    // for the clock's slow tick.
    void set (ADspParam* param, float value)
    {
        param->setValue (value, ChangeCode::valueChanged);
        limiter->refreshParams();
    }

    /** Pushes the signal (right = left when right is empty) in blocks of 64. */
    void run (const std::vector<float>& left, const std::vector<float>& right = {})
    {
        // The push size is deliberately independent of the engine's block: at 44100 Hz and 3 ms
        // that block is 66 samples, so its boundaries drift through the pushes. The last push may
        // be shorter, and an empty left pushes nothing. In stereo, a right channel that is given
        // must be at least as long as left; in mono it is ignored.
        for (size_t start = 0; start < left.size(); start += 64)
        {
            const auto n = (int) std::min<size_t> (64, left.size() - start);

            if (limiter->isStereo())
                limiter->getInputS()->push (left.data() + start, (right.empty() ? left : right).data() + start, n);
            else
                limiter->getInputM()->push (left.data() + start, n);
        }
    }

    // The root is declared first because the sinks and the limiter are constructed with its
    // address. Members are destroyed in reverse, so the limiter goes first and the root last.
    TestRoot root;
    RecordingSink sink, gainSink;
    std::unique_ptr<LimiterModule> limiter;
};

/** The first index at which out differs from in delayed by delay samples (zeros before), or -1. */
long firstDifferenceFromDelayed (const std::vector<float>& in, const std::vector<float>& out, int delay)
{
    // The comparison is exact, with no tolerance, so even a gain a hair below 1 shows up. The
    // caller keeps out no longer than in plus delay, or the lookup would run past the end of in.
    // An empty out gives -1 as well.
    for (size_t i = 0; i < out.size(); ++i)
    {
        const float expected = i < (size_t) delay ? 0.0f : in[i - (size_t) delay];

        if (out[i] != expected)
            return (long) i;
    }

    return -1;
}

//==============================================================================
struct LengthCase
{
    double lookaheadMs;
    double rate;
    // These depend on each other: lookahead is block times hops, and delay is block plus
    // lookahead. For the first row, 66 * 2 = 132 and 66 + 132 = 198.
    int block, lookahead, hops, delay;
};

TEST (Limiter, LengthsFollowTheLookAheadAndTheRate)
{
    // The look-ahead in samples is cut to a whole number and then split into blocks. 3 ms at 44100
    // Hz is 132.3, so 132, or two blocks of 66. 10 ms is 441, which is odd: half of it gives
    // blocks of 220, and three of them make 660. 0.1 ms at 8000 Hz is 0.8 of a sample and is
    // raised to the minimum of 2.
    const LengthCase cases[] = {
        {3.0, 44100.0, 66, 132, 2, 198},
        {3.0, 48000.0, 72, 144, 2, 216},
        {10.0, 44100.0, 220, 660, 3, 880}, // an odd length becomes three blocks
        {0.5, 44100.0, 11, 22, 2, 33},
        {0.1, 8000.0, 1, 2, 2, 3}, // shorter than two samples: the shortest look-ahead
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.lookaheadMs << " ms at " << c.rate << " Hz");
        Limiter limiter (c.rate, 0.0, 150.0, c.lookaheadMs);
        EXPECT_EQ (limiter.getBlockLength(), c.block);
        EXPECT_EQ (limiter.getLookaheadLength(), c.lookahead);
        EXPECT_EQ (limiter.getHops(), c.hops);
        EXPECT_EQ (limiter.getDelay(), c.delay);
        // The lines must hold well more than the look-ahead itself; for the 132-sample case this
        // asks for at least 4 * 132 + 16384 = 16912.
        EXPECT_GE (limiter.getLineSize(), 4 * c.lookahead + 16384);
    }

    // The release length is the longer of release and look-ahead.
    EXPECT_EQ (Limiter (44100.0, 0.0, 150.0, 3.0).getReleaseSamples(), 6615);
    // 0.5 ms is only 22 samples, less than the look-ahead of 132, so the look-ahead wins. Above,
    // 150 ms gives 0.15 * 44100 = 6615.
    EXPECT_EQ (Limiter (44100.0, 0.0, 0.5, 3.0).getReleaseSamples(), 132);
}

TEST (Limiter, EachEngineKeepsItsOwnBlockLength)
{
    Limiter shortOne (44100.0, -6.0, 150.0, 0.5);
    Limiter longOne (96000.0, -6.0, 150.0, 10.0);
    // With auto gain on, the peak would be scaled up by the makeup factor and could not be
    // compared with the threshold itself.
    shortOne.setAutoGain (false);
    shortOne.updateSettings();
    std::vector<float> in (4000, 0.0f), gains (4000);
    in[100] = 1.0f;

    // Building or running the second one changes nothing in the first.
    auto a = in;
    // processMono works in place, so the first engine gets a copy and the second still finds the
    // untouched impulse in the input. Both may write to the same gains buffer because its contents
    // are not checked here.
    shortOne.processMono (a.data(), (int) a.size(), gains.data());
    longOne.processMono (in.data(), (int) in.size(), gains.data());
    EXPECT_EQ (shortOne.getBlockLength(), 11);
    EXPECT_EQ (shortOne.getDelay(), 33);

    const auto peak = std::max_element (a.begin(), a.end());
    EXPECT_EQ (peak - a.begin(), 100 + 33);
    // The tolerance allows for the release that may already have begun when the peak leaves: at
    // most 11 steps, one block, each a 6615th of the drop, plus a little for float rounding.
    EXPECT_NEAR (*peak, minus6dB, 11 * (1.0 - minus6dB) / 6615 + 1e-6);
}

//==============================================================================
TEST (LimiterModule, ASignalBelowTheThresholdPassesBitExactAfterTheDelay)
{
    // The delays are those of the default 3 ms look-ahead: 66 + 132 at 44100 Hz and 72 + 144 at
    // 48000 Hz.
    for (const auto& [rate, delay] : {std::pair{44100.0, 198}, std::pair{48000.0, 216}})
        for (const bool stereo : {false, true})
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, stereo " << stereo);
            LimiterRig rig (rate, stereo);
            Noise noise;
            // A peak of 0.999 stays under the default threshold of 0 dB, which is 1.0, so no
            // sample calls for gain reduction.
            const auto left = noise.block (20000, 0.999f);
            const auto right = noise.block (20000, 0.999f);

            rig.run (left, right);

            EXPECT_EQ (firstDifferenceFromDelayed (left, rig.sink.left, delay), -1);

            if (stereo)
            {
                EXPECT_EQ (firstDifferenceFromDelayed (right, rig.sink.right, delay), -1);
            }

            // A gain of exactly 1.0f is what makes the bit-exact match possible, since multiplying
            // by it leaves a float unchanged.
            EXPECT_TRUE (
                std::all_of (rig.gainSink.left.begin(), rig.gainSink.left.end(), [] (float g) { return g == 1.0f; }));
        }
}

struct ImpulseCase
{
    float lookaheadMs;
    int impulseAt;
    // The number of entries is also the hop count the engine is expected to report for this
    // look-ahead.
    std::vector<double> fallen; // the part of the fall done at the end of each hop
};

TEST (LimiterModule, AnImpulseIsMetAtTheThresholdAndReleased)
{
    // At 44100 Hz, threshold -6 dB, release 150 ms. With 3 ms the impulse is the 37th sample of
    // its 66-sample block; with 10 ms the fall is spread over three blocks as 1/2, 1/4, 1/4.
    const ImpulseCase cases[] = {
        {3.0f, 2 * 66 + 36, {0.5, 1.0}},
        {10.0f, 2 * 220 + 60, {0.5, 0.75, 1.0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.lookaheadMs << " ms");
        LimiterRig rig (44100.0, false);
        rig.set (rig.limiter->getThresholdParam(), -6.0f);
        rig.set (rig.limiter->getReleaseParam(), 150.0f);
        rig.set (rig.limiter->getLookaheadParam(), c.lookaheadMs);

        auto& engine = rig.limiter->getEngine();
        // The lengths are read only after the look-ahead has been set, because that setting
        // changes them.
        const int h = engine.getBlockLength(), l = engine.getLookaheadLength(), delay = engine.getDelay();
        // The checks below walk one entry of fallen for each hop, so a different hop count would
        // make them meaningless; the test stops here in that case.
        ASSERT_EQ (engine.getHops(), (int) c.fallen.size());

        std::vector<float> in (20000, 0.0f);
        in[(size_t) c.impulseAt] = 1.0f;
        rig.run (in);
        const auto& out = rig.sink.left;
        const auto& gain = rig.gainSink.left;

        // The impulse leaves H + L samples after it entered, and nothing else does.
        for (size_t i = 0; i < out.size(); ++i)
        {
            // The input is zero everywhere else, and the gain only scales it, so the output must
            // be exactly zero whatever the gain is doing.
            if (i != (size_t) (c.impulseAt + delay))
            {
                ASSERT_EQ (out[i], 0.0f) << i;
            }
        }

        // The fall starts at the next block start and is spread over the hops, each with equal
        // steps, reaching the threshold just before the impulse's block begins to leave.
        const int fallStart = (c.impulseAt / h + 1) * h;
        // With 3 ms the impulse enters at 168, in the block from 132 to 197, so the fall starts at
        // (168 / 66 + 1) * 66 = 198 and ends at 329. The impulse's block begins to leave at 132 +
        // 198 = 330, and the impulse itself leaves at 366. With 10 ms the impulse enters at 500,
        // the fall runs from 660 to 1319, and its block begins to leave at 1320.
        const double drop = 1.0 - minus6dB;
        EXPECT_EQ (gain[(size_t) fallStart - 1], 1.0f);

        double before = 0.0;

        for (size_t hop = 0; hop < c.fallen.size(); ++hop)
        {
            // The share of the drop done in this hop, spread evenly over its samples. With a drop
            // of about 0.4988, 3 ms gives 0.5 * 0.4988 / 66, about 0.00378 per sample. With 10 ms
            // the first hop takes about 0.00113 per sample and the other two half of that.
            const double step = (c.fallen[hop] - before) * drop / h;

            for (int j = 0; j < h; ++j)
            {
                const auto i = (size_t) (fallStart + (int) hop * h + j);
                // j + 1 because the first sample of a hop has already taken one step; the last
                // one, j = h - 1, lands exactly on the fraction listed for that hop.
                ASSERT_NEAR (gain[i], 1.0 - before * drop - (j + 1) * step, 1e-6) << i;
            }

            before = c.fallen[hop];
        }

        EXPECT_NEAR (gain[(size_t) (fallStart + l - 1)], minus6dB, 1e-6);

        // The impulse leaves at the threshold, raised by no more than H - 1 release steps.
        const auto peak = out[(size_t) (c.impulseAt + delay)];
        // The impulse is 1.0 and auto gain is off, so the output sample is the gain itself. This
        // also shows that the recorded gain lines up with the delayed audio rather than with the
        // input.
        EXPECT_EQ (peak, gain[(size_t) (c.impulseAt + delay)]);
        EXPECT_GT (peak, minus6dB);
        // With 3 ms the margin is 65 * 0.4988 / 6615, about 0.0049, so the peak must stay below
        // roughly 0.506.
        EXPECT_LT (peak, minus6dB + (h - 1) * drop / engine.getReleaseSamples());

        // Afterwards each sample climbs by a 6615th of the distance as it stood at the block start.
        const int later = fallStart + l + 4 * h;
        // later is a multiple of h, so it is a block start, well after the fall has ended. The
        // sample before it gives the distance to 1 that fixes the climb for the whole block; the
        // step is constant within a block and shrinks from one block to the next.
        const double climb = (1.0 - gain[(size_t) later - 1]) / 6615.0;

        for (int j = 0; j < h; ++j)
            ASSERT_NEAR (gain[(size_t) (later + j)] - gain[(size_t) (later + j - 1)], climb, 2e-7) << j;
    }
}

TEST (LimiterModule, TheWorkedImpulseLeavesAtAbout0503)
{
    LimiterRig rig (44100.0, false);
    rig.set (rig.limiter->getThresholdParam(), -6.0f);
    rig.set (rig.limiter->getReleaseParam(), 150.0f);

    std::vector<float> in (1000, 0.0f);
    in[2 * 66 + 36] = 1.0f;
    rig.run (in);

    // The same impulse as the 3 ms case above, checked against a plain number: about 0.0018 above
    // the threshold of 0.5012. The look-ahead is left at its default of 3 ms.
    EXPECT_NEAR (rig.sink.left[2 * 66 + 36 + 198], 0.503, 0.0005);
}

TEST (LimiterModule, StereoChannelsShareOneGain)
{
    LimiterRig rig (44100.0, true);
    rig.set (rig.limiter->getThresholdParam(), -6.0f);

    // Left alone, at 0.25, would never need reduction under a threshold of 0.5012. A dip in it can
    // only come from the peak in the right channel.
    std::vector<float> left (4000, 0.25f), right (4000, 0.0f);
    right[500] = 1.0f;
    rig.run (left, right);

    // The first 198 samples are the silence of the delay, while the recorded gain is already 1
    // there, so the comparison starts after them.
    for (size_t i = 198; i < left.size(); ++i)
        ASSERT_FLOAT_EQ (rig.sink.left[i], 0.25f * rig.gainSink.left[i]) << i;

    EXPECT_NEAR (*std::min_element (rig.gainSink.left.begin(), rig.gainSink.left.end()), minus6dB, 1e-6);
    // 500 + 198 = 698 is where the right peak leaves, at the threshold plus a small allowance for
    // release.
    EXPECT_NEAR (rig.sink.right[698], minus6dB, 0.003);
}

TEST (LimiterModule, AutoGainRaisesTheOutputToTheCeiling)
{
    LimiterRig rig (48000.0, false);
    rig.set (rig.limiter->getThresholdParam(), -6.0f);
    rig.limiter->getAutoGainParam()->setIndex (1, ChangeCode::valueChanged);
    rig.limiter->refreshParams();

    // The makeup is the inverse of the threshold, about 1.995 for -6 dB, so a signal held at the
    // threshold comes out at 1.0.
    EXPECT_NEAR (rig.limiter->getEngine().getMakeup(), 1.0 / minus6dB, 1e-9);

    // A quiet stretch, then peaks of either sign, which leave at the threshold and a little above.
    std::vector<float> in (20000, 0.0f);
    std::fill_n (in.begin(), 4000, 0.2f);

    for (size_t i = 5000; i < in.size(); i += 1000)
        in[i] = (i / 1000) % 2 == 0 ? 0.9f : -0.9f;

    rig.run (in);
    const auto& out = rig.sink.left;

    // The quiet stretch stays below the threshold, so only the makeup acts on it: 0.2 * 1.995 is
    // about 0.399. Index 1000 is well past the delay of 216.
    EXPECT_FLOAT_EQ (out[1000], (float) (0.2 / minus6dB));
    // Peaks leave slightly above the threshold, so after the makeup they would slightly pass 1.
    // Exact equality holds because the output is clamped to the range -1 to 1.
    EXPECT_EQ (*std::max_element (out.begin(), out.end()), 1.0f);
    EXPECT_EQ (*std::min_element (out.begin(), out.end()), -1.0f);
}

TEST (LimiterModule, ARateChangeRederivesTheLengthsAndStartsFromSilence)
{
    LimiterRig rig (44100.0, true);
    Noise noise;
    rig.run (noise.block (5000, 0.5f));
    ASSERT_EQ (rig.limiter->getEngine().getDelay(), 198);

    rig.limiter->setSampleRate (48000);
    EXPECT_EQ (rig.limiter->getEngine().getDelay(), 216);
    EXPECT_EQ (rig.limiter->getEngine().getReleaseSamples(), 4800); // the 100 ms default

    // Drops what was recorded at the old rate, so index 0 is the first sample after the change.
    // The helper then expects 216 zeros, which fails if any of the earlier noise is still in the
    // delay lines.
    rig.sink.clear();
    const auto in = noise.block (5000, 0.5f);
    rig.run (in, in);
    EXPECT_EQ (firstDifferenceFromDelayed (in, rig.sink.left, 216), -1);

    // Back to a lower rate: shorter again, in the lines already there.
    const auto lineSize = rig.limiter->getEngine().getLineSize();
    rig.limiter->setSampleRate (44100);
    EXPECT_EQ (rig.limiter->getEngine().getDelay(), 198);
    // Lowering the rate shortens the delay but keeps the lines at their size.
    EXPECT_EQ (rig.limiter->getEngine().getLineSize(), lineSize);
}

TEST (LimiterModule, ParameterChangesReachTheEngineOnTheSlowTick)
{
    LimiterRig rig (44100.0, true);
    auto& engine = rig.limiter->getEngine();
    auto& clock = rig.root.getRootParamClock();
    // Using up the first slow tick here puts the next one exactly 16 ticks away. Without it, the
    // first tick of the loop would already pass the new values on.
    clock.tick (64); // the first tick is a slow one

    rig.limiter->getThresholdParam()->setValue (-12.0f, ChangeCode::valueChanged);
    rig.limiter->getLookaheadParam()->setValue (10.0f, ChangeCode::valueChanged);

    for (int slice = 0; slice < 15; ++slice)
        clock.tick (64);

    // After 15 ticks the engine still holds the old threshold although the parameter has changed.
    // The 16th tick, 1024 samples after the slow one, applies both changes together.
    EXPECT_EQ (engine.getThresholdDb(), 0.0);

    clock.tick (64);
    EXPECT_EQ (engine.getThresholdDb(), -12.0);
    // 220 + 660, the lengths for 10 ms at 44100 Hz.
    EXPECT_EQ (engine.getDelay(), 880);
    EXPECT_FALSE (engine.isAutoGain());
}

//==============================================================================
/** A real root running "Audio In" -> limiter (id 10) -> "Audio Out". */
struct LimiterGraph
{
    explicit LimiterGraph (int rate) : root (CompoundModule::typeId, "Lumora", rate, nullptr, true)
    {
        auto* in = dynamic_cast<TerminatorS*> (root.addModule (0, {}));
        limiter = dynamic_cast<LimiterModule*> (root.addModule (10, {}));
        auto* out = dynamic_cast<TerminatorS*> (root.addModule (1, {}));

        // A failed cast leaves a null pointer. Connecting is skipped then, and the tests check
        // limiter before using it.
        if (in != nullptr && limiter != nullptr && out != nullptr)
        {
            in->getOutput()->connect (limiter->getInputS());
            limiter->getOutputS()->connect (out->getInput());
        }

        root.refreshParams();
    }

    CompoundModule root;
    LimiterModule* limiter = nullptr;
};

TEST (LimiterModule, TheLatencyProbeAddsTheDelay)
{
    LimiterGraph graph (44100);
    ASSERT_NE (graph.limiter, nullptr);
    // The limiter contributes its own delay and the rest of the path a constant 64, which stays
    // the same when the look-ahead changes below.
    EXPECT_EQ (graph.root.computeLatency(), 198 + 64);

    // The probe re-reads the look-ahead itself.
    graph.limiter->getLookaheadParam()->setValue (10.0f, ChangeCode::valueChanged);
    EXPECT_EQ (graph.root.computeLatency(), 880 + 64);

    // With nothing below, the probe finds nothing.
    TestRoot root;
    LimiterModule lonely (10, "Limiter", 44100.0, true, &root);
    // A push of zero samples with null buffers is the probe. It must not touch the buffers, and it
    // answers -1 when no output leads anywhere that reports a latency.
    EXPECT_EQ (lonely.getInputS()->push (nullptr, nullptr, 0), -1);
}

TEST (LimiterModule, SixtySecondsOfLoudNoiseNeverLeaveTheUnitRange)
{
    for (const float threshold : {0.0f, -6.0f})
    {
        SCOPED_TRACE (threshold);
        LimiterGraph graph (48000);
        ASSERT_NE (graph.limiter, nullptr);
        graph.limiter->getThresholdParam()->setValue (threshold, ChangeCode::valueChanged);
        graph.root.refreshParams();

        Noise noise;
        // About 3.98, so the noise goes far above both thresholds and keeps the limiter working.
        const float plus12dB = std::pow (10.0f, 0.6f);
        std::vector<float> left (512), right (512), outLeft (512), outRight (512);
        float largest = 0.0f;

        // 60 * 48000 is 2,880,000 samples, which is exactly 5625 blocks of 512.
        for (int done = 0; done < 60 * 48000; done += 512)
        {
            for (size_t i = 0; i < 512; ++i)
            {
                left[i] = noise.next() * plus12dB;
                right[i] = noise.next() * plus12dB;
            }

            ASSERT_TRUE (graph.root.processStereo (left.data(), right.data(), outLeft.data(), outRight.data(), 512));

            for (size_t i = 0; i < 512; ++i)
                largest = std::max ({largest, std::abs (outLeft[i]), std::abs (outRight[i])});
        }

        EXPECT_LE (largest, 1.0f);

        // The gain does the work, not the clamp: peaks sit just above the threshold.
        const auto linear = (float) std::pow (10.0, threshold * 0.05);
        // At -6 dB the largest sample must lie between about 0.496 and 0.506. A clamp at 1.0 could
        // not produce that, so only the gain can. At 0 dB the upper limit is the stricter check
        // against 1.0 above.
        EXPECT_GT (largest, 0.99f * linear);
        EXPECT_LT (largest, 1.01f * linear);
    }
}

TEST (LimiterModule, NothingAllocatesOnTheAudioPath)
{
    for (const bool stereo : {false, true})
    {
        SCOPED_TRACE (stereo);
        LimiterRig rig (48000.0, stereo);
        Noise noise;
        // The noise is built outside the counted calls, because creating the vector allocates.
        const auto loud = noise.block (64, 4.0f);

        LUMORA_EXPECT_NO_ALLOCATIONS (rig.run (loud, loud));

        rig.limiter->getLookaheadParam()->setValue (10.0f, ChangeCode::valueChanged);
        rig.limiter->getThresholdParam()->setValue (-20.0f, ChangeCode::valueChanged);
        rig.limiter->getAutoGainParam()->setIndex (1, ChangeCode::valueChanged);
        // The tick is where the longer look-ahead takes effect, so the engine must already have
        // lines large enough for it.
        LUMORA_EXPECT_NO_ALLOCATIONS (rig.limiter->paramClockTick (64));
        LUMORA_EXPECT_NO_ALLOCATIONS (rig.run (loud, loud));

        // Nothing refreshes the parameters after this; the zero-length push below has to pick the
        // new value up on its own, and without allocating.
        rig.limiter->getLookaheadParam()->setValue (0.1f, ChangeCode::valueChanged);

        if (stereo)
        {
            LUMORA_EXPECT_NO_ALLOCATIONS (rig.limiter->getInputS()->push (nullptr, nullptr, 0));
        }
        else
        {
            LUMORA_EXPECT_NO_ALLOCATIONS (rig.limiter->getInputM()->push (nullptr, 0));
        }

        // 0.1 ms at 48000 Hz is 4.8 samples, cut to 4: two blocks of 2, so the delay is 2 + 4 = 6.
        EXPECT_EQ (rig.limiter->getEngine().getDelay(), 6);
    }
}

//==============================================================================
TEST (LimiterModule, PinsAndParametersComeInTheirOrder)
{
    // Declared before the modules so that it outlives them: a limiter takes itself off this root's
    // slow list when it is destroyed.
    TestRoot root;
    auto& factory = DspModuleFactory::getInstance();

    auto stereo = factory.createModule (&root, 10, 44100);
    auto mono = factory.createModule (&root, 46, 44100);
    auto* s = dynamic_cast<LimiterModule*> (stereo.get());
    auto* m = dynamic_cast<LimiterModule*> (mono.get());
    ASSERT_NE (s, nullptr);
    ASSERT_NE (m, nullptr);
    EXPECT_TRUE (s->isStereo());
    EXPECT_FALSE (m->isStereo());
    EXPECT_EQ (s->getModuleName(), "Limiter");
    EXPECT_EQ (s->getHelpKey(), "LimiterModule");

    ASSERT_EQ (s->getInputPinsS().size(), 1u);
    ASSERT_EQ (s->getOutputPinsS().size(), 1u);
    // The gain output is mono in both forms. In the stereo module it is therefore alone in the
    // mono list, at index 0, while in the mono module it follows "Out" at index 1.
    ASSERT_EQ (s->getOutputPinsM().size(), 1u);
    EXPECT_EQ (s->getOutputPinsS()[0]->getName(), "Out");
    EXPECT_EQ (s->getOutputPinsS()[0]->getHelpKey(), "LimiterModuleA");
    EXPECT_EQ (s->getOutputPinsM()[0]->getName(), "Gain");
    EXPECT_EQ (s->getOutputPinsM()[0]->getHelpKey(), "LimiterModuleB");

    ASSERT_EQ (m->getInputPinsM().size(), 1u);
    ASSERT_EQ (m->getOutputPinsM().size(), 2u);
    EXPECT_EQ (m->getInputPinsM()[0]->getName(), "In");
    EXPECT_EQ (m->getOutputPinsM()[0]->getName(), "Out");
    EXPECT_EQ (m->getOutputPinsM()[0]->getHelpKey(), "LimiterModuleC");
    EXPECT_EQ (m->getOutputPinsM()[1]->getName(), "Gain");
    EXPECT_EQ (m->getOutputPinsM()[1]->getHelpKey(), "LimiterModuleD");

    struct ParamRow
    {
        const char* name;
        // min and max may be narrower than the hard limits: Release has 0.5 to 500 as its range
        // but a hard range of 0.1 to 60000. The other three rows have the same values for both.
        float min, max, hardMin, hardMax, value;
        bool smoothed;
        const char* helpKey;
    };

    const ParamRow rows[] = {
        {"Thresh", -60.0f, 0.0f, -60.0f, 0.0f, 0.0f, true, "LimiterModuleE"},
        {"Release", 0.5f, 500.0f, 0.1f, 60000.0f, 100.0f, true, "LimiterModuleF"},
        {"Lookahead", 0.1f, 10.0f, 0.1f, 10.0f, 3.0f, false, "LimiterModuleG"},
        {"AutoGain", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, false, "LimiterModuleH"},
    };

    for (auto* module : {s, m})
    {
        // Both forms must offer the same parameters in the same order. The count is asserted first
        // because the loop indexes the module's list by row.
        ASSERT_EQ (module->getParams().size(), std::size (rows));

        for (size_t i = 0; i < std::size (rows); ++i)
        {
            const auto& row = rows[i];
            const auto* param = module->getParams()[i];
            SCOPED_TRACE (row.name);
            EXPECT_EQ (param->getName(), row.name);
            EXPECT_EQ (param->getMin(), row.min);
            EXPECT_EQ (param->getMax(), row.max);
            EXPECT_EQ (param->getHardMin(), row.hardMin);
            EXPECT_EQ (param->getHardMax(), row.hardMax);
            EXPECT_EQ (param->getValue(), row.value);
            EXPECT_EQ (param->isSmoothed(), row.smoothed);
            EXPECT_EQ (param->getHelpKey(), row.helpKey);
        }
    }

    EXPECT_EQ (s->getAutoGainParam()->getItems(), juce::StringArray ({"OFF", "ON"}));

    // Every limiter re-reads its parameters from the slow list, and leaves it when it goes.
    const auto& slow = root.getRootParamClock().getSlowModules();
    EXPECT_EQ (std::count (slow.begin(), slow.end(), s), 1);
    stereo.reset();
    // s no longer points to a live module here. It is only compared with the entries of the list
    // and must not be dereferenced after the reset.
    EXPECT_EQ (std::count (slow.begin(), slow.end(), s), 0);
}
} // namespace
