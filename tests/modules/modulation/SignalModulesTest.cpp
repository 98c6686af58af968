/*
 * Checks modules that compute on modulation signals: arithmetic on one or two inputs, triggered
 * parameter jumps, low-frequency oscillators, noise, and sample and hold. Blocks are pushed into
 * input pins with deliver, while the oscillators and the noise are driven by ticks, and sinks keep
 * the output. refreshParams takes up parameter changes at once, where running slices would wait
 * for the parameter clock. Several tests depend on state shared by the process: the random
 * sequences, the clock position, the clock sync switch and the master speed. They put it into a
 * known state before relying on it, because the expected numbers follow from it.
 */
#include "AllocationCounter.h"
#include "ModulationTestGraph.h"

#include "engine/clock/GlobalClock.h"
#include "engine/core/ChangeCodes.h"
#include "engine/osc/LfoTable.h"
#include "engine/osc/OscillatorSync.h"
#include "engine/osc/WaveTableOsc.h"
#include "engine/params/EnumParam.h"
#include "engine/params/FreqParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/ParamTweaks.h"
#include "engine/params/PercentParam.h"
#include "engine/params/TimeParam.h"
#include "modules/modulation/MathModules.h"
#include "modules/modulation/Modulators.h"
#include "modules/modulation/NoiseSampleHold.h"
#include "modules/modulation/UserControls.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
using namespace lumora::test;

// Returns one slice's worth of equal samples, so a single output sample stands for the whole
// block.
std::array<float, 64> filled (float value)
{
    std::array<float, 64> block;
    block.fill (value);
    return block;
}

//==============================================================================
TEST (MathModule1, EveryOperationIncludingDivisionByZero)
{
    ModulationGraph graph;
    auto* math = graph.add<MathModule1> (70);
    ASSERT_NE (math, nullptr);
    auto& sink = graph.listen (math->getOutput());
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        int op;
        float a, value, expected;
    };

    // The operations are, in index order, A+Val, A-Val, Val-A, A*Val, A/Val and Val/A. Index 4
    // gives 3 / 0.5 = 6 and index 5 gives 2 / 4 = 0.5. Division by zero follows float rules and
    // yields an infinity with the sign of the dividend, with no special value put in its place.
    const Case cases[] = {
        {0, 1.0f, 0.25f, 1.25f}, {1, 1.0f, 0.25f, 0.75f}, {2, 1.0f, 0.25f, -0.75f},
        {3, 3.0f, 0.5f, 1.5f},   {4, 3.0f, 0.5f, 6.0f},   {5, 4.0f, 2.0f, 0.5f},
        {4, 2.0f, 0.0f, inf},    {4, -2.0f, 0.0f, -inf},  {5, 0.0f, 3.0f, inf},
    };

    for (const auto& c : cases)
    {
        math->getOperationParam()->setIndex (c.op, ChangeCode::valueChanged);
        math->getValueParam()->setValue (c.value, ChangeCode::valueChanged);
        // The input path works with the operation and value last taken up, so the new ones must be
        // refreshed before the block is delivered.
        math->refreshParams();
        sink.clear();
        const auto block = filled (c.a);
        // 7 is what the sink returns, so the module hands the result of its output back to the
        // caller. The latency of 3 goes the other way, on to the sink.
        EXPECT_EQ (math->getInput()->deliver (block.data(), 64, 3, false), 7);
        ASSERT_EQ (sink.samples.size(), 64u);
        EXPECT_EQ (sink.samples[63], c.expected) << c.op << " " << c.a << " " << c.value;
        EXPECT_EQ (sink.lastLatency, 3);
    }

    // 0 / 0 is not a number, and it goes out as such.
    math->getOperationParam()->setIndex (4, ChangeCode::valueChanged);
    math->getValueParam()->setValue (0.0f, ChangeCode::valueChanged);
    math->refreshParams();
    const auto zeros = filled (0.0f);
    math->getInput()->deliver (zeros.data(), 64, 0, false);
    EXPECT_TRUE (std::isnan (sink.last()));

    // Out-of-range operation indexes are kept among the six.
    EXPECT_EQ (MathModule1::apply (17, 2.0f, 4.0f), 2.0f);
    EXPECT_EQ (MathModule1::apply (-3, 2.0f, 4.0f), 6.0f);
}

TEST (MathModule1, AnOperationChangeWaitsForTheSlowTickAndModulationIsPerSample)
{
    ModulationGraph graph;
    auto* math = graph.add<MathModule1> (70);
    ASSERT_NE (math, nullptr);
    auto& sink = graph.listen (math->getOutput());
    const auto ones = filled (1.0f);

    math->getOperationParam()->setIndex (3, ChangeCode::valueChanged);
    math->getValueParam()->setValue (5.0f, ChangeCode::valueChanged);
    // Neither the operation nor the value has been taken up yet, so the block still gets 1 + 1.
    math->getInput()->deliver (ones.data(), 64, 0, false);
    EXPECT_EQ (sink.last(), 2.0f); // still "A+Val" with 1

    // The sixteenth slice brings the slow parameter tick, after which the same block gives 1 x 5.
    graph.slices (16);
    math->getInput()->deliver (ones.data(), 64, 0, false);
    EXPECT_EQ (sink.last(), 5.0f);

    // Driven by an output pin, "Val" gives the pin's samples one by one; with smoothing on (as an
    // algorithm may set it) it follows each block's last sample instead.
    graph.root.addModule (10002, {});
    auto* source = dynamic_cast<UserControl*> (graph.root.getChildren().back());
    ASSERT_NE (source, nullptr);
    // The connection makes "Val" a driven parameter. The control's own output isn't needed: the
    // ramp below is handed to the parameter directly, in place of a block from the pin.
    source->getOutput()->connectParam (math->getValueParam());
    std::array<float, 64> ramp;

    for (int i = 0; i < 64; ++i)
        ramp[(size_t) i] = (float) i;

    // The modulation must arrive before the input block it applies to. With the input at 1 and the
    // operation a product, the output repeats the ramp sample by sample.
    math->getValueParam()->modulationInput (ramp.data(), 64, 0, false);
    sink.clear();
    math->getInput()->deliver (ones.data(), 64, 0, false);
    ASSERT_EQ (sink.samples.size(), 64u);

    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (sink.samples[(size_t) i], (float) i);

    math->getValueParam()->setSmoothing (true);
    // Reversed, the ramp ends at 0. Following only the last sample therefore gives 64 zeros, while
    // use per sample would give 63 down to 0.
    std::reverse (ramp.begin(), ramp.end());
    math->getValueParam()->modulationInput (ramp.data(), 64, 0, false);
    sink.clear();
    math->getInput()->deliver (ones.data(), 64, 0, false);
    ASSERT_EQ (sink.samples.size(), 64u);
    EXPECT_TRUE (std::all_of (sink.samples.begin(), sink.samples.end(), [] (float x) { return x == 0.0f; }));
}

TEST (MathModule2, WritesOncePerPairWhicheverArrivesFirst)
{
    ModulationGraph graph;
    auto* math = graph.add<MathModule2> (81);
    ASSERT_NE (math, nullptr);
    auto& sink = graph.listen (math->getOutput());
    const auto twos = filled (2.0f), threes = filled (3.0f), fives = filled (5.0f), zeros = filled (0.0f);

    math->getOperationParam()->setIndex (1, ChangeCode::valueChanged); // A-B
    math->refreshParams();

    // The first block of a pair is only stored: nothing is written and 0 comes back. The block
    // that completes the pair returns 0 as well, although it causes the write.
    EXPECT_EQ (math->getInputB()->deliver (threes.data(), 64, 2, false), 0);
    EXPECT_EQ (sink.blocks, 0);
    EXPECT_EQ (math->getInputA()->deliver (twos.data(), 64, 9, false), 0);
    EXPECT_EQ (sink.blocks, 1);
    // 2 - 3 = -1 although B arrived first, so the pins decide the order of the operands and the
    // arrival does not.
    EXPECT_EQ (sink.last(), -1.0f);
    EXPECT_EQ (sink.lastLatency, 9); // the latency of the block that came second
    // Both flags are cleared by the write, so the next output needs a new block on each input.
    EXPECT_FALSE (math->hasA() || math->hasB());

    // A twice, then B: the second A counts.
    math->getInputA()->deliver (twos.data(), 64, 0, false);
    math->getInputA()->deliver (fives.data(), 64, 0, false);
    math->getInputB()->deliver (threes.data(), 64, 0, false);
    EXPECT_EQ (sink.blocks, 2);
    // 5 - 3 = 2. Had the first A been kept, the result would be -1, and the second A alone must
    // not cause a write.
    EXPECT_EQ (sink.last(), 2.0f);

    // An empty block passes straight through and leaves the arrival flags alone.
    math->getInputA()->deliver (twos.data(), 64, 0, false);
    // The return value of 7 shows that the empty block went on to the sink at once, with its
    // latency, instead of waiting for a partner. A null pointer is allowed here because no sample
    // is read.
    EXPECT_EQ (math->getInputB()->deliver (nullptr, 0, 11, false), 7);
    EXPECT_EQ (sink.emptyBlocks, 1);
    EXPECT_EQ (sink.lastLatency, 11);
    EXPECT_TRUE (math->hasA());

    // A rate change drops the waiting block.
    math->sampleRateChanged();
    EXPECT_FALSE (math->hasA());

    // B/A with zeros in A: infinities, NaN where B is 0 too.
    math->getOperationParam()->setIndex (5, ChangeCode::valueChanged);
    math->refreshParams();
    math->getInputA()->deliver (zeros.data(), 64, 0, false);
    math->getInputB()->deliver (threes.data(), 64, 0, false);
    EXPECT_EQ (sink.last(), std::numeric_limits<float>::infinity());
    math->getInputA()->deliver (zeros.data(), 64, 0, false);
    math->getInputB()->deliver (zeros.data(), 64, 0, false);
    EXPECT_TRUE (std::isnan (sink.last()));
}

//==============================================================================
/** The classic 15-bit generator, written out here, seeded as the test seeds the project's. */
struct ReferenceRandom
{
    // Unsigned arithmetic wraps at 2 to the 32nd, which is the modulus the generator needs; a
    // signed type would overflow.
    std::uint32_t state;

    // Advances the state first and then returns its bits 16 to 30, so the results lie in 0..32767.
    // From state 1 the new state is 2745024, and 2745024 / 65536 gives 41.
    int next()
    {
        state = state * 214013u + 2531011u;
        return (int) ((state >> 16) & 0x7fffu);
    }
};

TEST (Chaos, TriggersOnceOnARiseAfterAFallAndMovesOnlyFlaggedParameters)
{
    ModulationGraph graph;
    auto* chaos = graph.add<Chaos> (144);
    ASSERT_NE (chaos, nullptr);
    EXPECT_EQ (chaos->getHelpKey(), "Chaos");

    // Two published parameters in the root's list, of two user controls: one flagged, one not.
    auto* first = graph.add<UserControl> (10004);
    auto* second = graph.add<UserControl> (10004);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    auto& flagged = *first->getValueParam();
    auto& plain = *second->getValueParam();

    for (auto* param : {&flagged, &plain})
    {
        // A range of 0..10 makes a position t in the range the value 10t, which keeps the expected
        // numbers simple.
        param->setMax (10.0f);
        param->setValue (5.0f, ChangeCode::valueChanged);
        graph.root.getParamTweaks (param)->setPublished (true);
    }

    // The published parameters appear in the root's list only after the pins are rebuilt, and the
    // size check confirms that both are there.
    graph.root.rebuildPins();
    ASSERT_EQ (graph.root.getParams().size(), 2u);
    flagged.setChaosEnabled (true);
    plain.setChaosEnabled (false);

    // Both generators start from the same seed right before the first trigger, so each draw can be
    // predicted as long as nothing else draws in between.
    platform::seedRandom (1);
    ReferenceRandom reference{1};
    const auto ones = filled (1.0f), zeros = filled (0.0f);

    EXPECT_FALSE (chaos->isArmed());
    chaos->getTrigger()->deliver (ones.data(), 64, 0, false);
    EXPECT_EQ (flagged.getValue(), 5.0f); // starts disarmed

    // A block below the level arms the trigger, and the state lasts into the next block, so the
    // rise may come in a later call.
    chaos->getTrigger()->deliver (zeros.data(), 64, 0, false);
    EXPECT_TRUE (chaos->isArmed());
    chaos->getTrigger()->deliver (ones.data(), 64, 0, false);
    // Amount 1: the whole range, uniformly: t = r.
    const float expected = 10.0f * ((float) reference.next() * 3.0518509e-5f);
    EXPECT_FLOAT_EQ (flagged.getValue(), expected);
    EXPECT_EQ (plain.getValue(), 5.0f);

    // A block crossing the level twice triggers once; the block after only re-arms.
    std::array<float, 64> twice = zeros;
    twice[10] = twice[11] = twice[40] = 1.0f;
    chaos->getTrigger()->deliver (zeros.data(), 64, 0, false);
    chaos->getTrigger()->deliver (twice.data(), 64, 0, false);
    reference.next();
    chaos->getTrigger()->deliver (twice.data(), 64, 0, false);
    chaos->getTrigger()->deliver (twice.data(), 64, 0, false);
    reference.next();
    // Comparing the next draw counts all the earlier ones. Three triggers must have used exactly
    // three numbers, one for the flagged parameter each time; an extra draw for the plain one
    // would shift the sequence.
    EXPECT_EQ (platform::nextRandom(), reference.next());

    // Amount 0.2 around position 0.05 lands within 0..0.2, and around 0.95 within 0.8..1.
    chaos->getAmountParam()->setValue (0.2f, ChangeCode::valueChanged);
    chaos->refreshParams();

    // On the range of 0..10, 0.5 is position 0.05 and 9.5 is position 0.95. Both lie so close to
    // an end that the window cannot be centred on them.
    for (const float start : {0.5f, 9.5f})
    {
        for (int i = 0; i < 20; ++i)
        {
            // The start value is restored on each pass, since the window is placed around the
            // current value and would otherwise wander with the jumps. Twenty passes sample the
            // random results against both bounds.
            flagged.setValue (start, ChangeCode::valueChanged);
            chaos->getTrigger()->deliver (zeros.data(), 64, 0, false);
            chaos->getTrigger()->deliver (ones.data(), 64, 0, false);
            EXPECT_GE (flagged.getValue(), start < 5.0f ? 0.0f : 8.0f);
            EXPECT_LE (flagged.getValue(), start < 5.0f ? 2.0f : 10.0f);
        }
    }

    // Amount 0 keeps a linear parameter where it is.
    chaos->getAmountParam()->setValue (0.0f, ChangeCode::valueChanged);
    chaos->refreshParams();
    flagged.setValue (3.25f, ChangeCode::valueChanged);
    chaos->getTrigger()->deliver (zeros.data(), 64, 0, false);
    chaos->getTrigger()->deliver (ones.data(), 64, 0, false);
    EXPECT_FLOAT_EQ (flagged.getValue(), 3.25f);

    // An empty block passes the latency and changes nothing.
    chaos->getTrigger()->deliver (zeros.data(), 64, 0, false);
    // This pin gives back the latency it was handed, and the arming done by the zeros before it
    // survives the empty block.
    EXPECT_EQ (chaos->getTrigger()->deliver (nullptr, 0, 13, false), 13);
    EXPECT_TRUE (chaos->isArmed());
}

//==============================================================================
TEST (DspModulator, TableStepsAndPhase)
{
    ModulationGraph graph (44100);
    auto* lfo = graph.add<DspModulator> (10000);
    ASSERT_NE (lfo, nullptr);
    auto& sink = graph.listen (lfo->getOutput());

    // The default 2 Hz cycle lasts 22050 samples, more than the 8000 entries the table holds, so
    // each entry is spread over 22050 / 8000 = 2.75625 samples.
    EXPECT_EQ (lfo->getTable().getTableSize(), 8000);
    EXPECT_DOUBLE_EQ (lfo->getTable().getPointLength(), 2.75625);

    // The first sample after construction is the top of the sine: Max.
    lfo->tick (64);
    EXPECT_EQ (sink.samples[0], 1.0f);

    struct Case
    {
        float speed;
        int size;
        double pointLength;
    };

    // A cycle that fits the table gets one entry per sample, cut to a whole number: 44100 / 11 =
    // 4009.09 gives 4009. Slower speeds fill 8000 entries and stretch them: 44100 / 0.5 / 8000 =
    // 11.025. The order also shows that the table grows back after having been shorter.
    for (const auto& c :
         {Case{10.0f, 4410, 1.0}, Case{11.0f, 4009, 1.0}, Case{2.0f, 8000, 2.75625}, Case{0.5f, 8000, 11.025}})
    {
        lfo->getSpeedParam()->setValue (c.speed, ChangeCode::valueChanged);
        lfo->refreshParams();
        EXPECT_EQ (lfo->getTable().getTableSize(), c.size) << c.speed;
        EXPECT_DOUBLE_EQ (lfo->getTable().getPointLength(), c.pointLength);
    }

    // Phase 0.5 on 8000 entries jumps to entry 3999 and clears the accumulator.
    lfo->tick (64);
    lfo->getPhaseParam()->setValue (0.5f, ChangeCode::valueChanged);
    lfo->refreshParams();
    EXPECT_EQ (lfo->getIndex(), 3999);
    EXPECT_EQ (lfo->getAccumulator(), 0.0);

    // Width 0: a constant Max whatever the shape.
    lfo->getWidthParam()->setValue (0.0f, ChangeCode::valueChanged);
    lfo->getMaxParam()->setValue (3.0f, ChangeCode::valueChanged);

    // Going through all six shapes shows that width 0 removes the waveform itself, leaving Max
    // alone, whichever table is in use.
    for (int shape = 0; shape < 6; ++shape)
    {
        lfo->getTypeParam()->setIndex (shape, ChangeCode::valueChanged);
        lfo->refreshParams();
        sink.clear();
        graph.slices (4);
        EXPECT_TRUE (std::all_of (sink.samples.begin(), sink.samples.end(), [] (float x) { return x == 3.0f; }))
            << shape;
    }
}

TEST (DspModulator, TheCycleFollowsTheSampleRate)
{
    // One cycle of 2 Hz lasts half a second at any rate: 48000 samples at 96 kHz.
    ModulationGraph graph (96000);
    auto* lfo = graph.add<DspModulator> (10000);
    ASSERT_NE (lfo, nullptr);
    auto& sink = graph.listen (lfo->getOutput());
    lfo->getTypeParam()->setIndex (3, ChangeCode::valueChanged); // saw up: one wrap per cycle
    lfo->getWidthParam()->setValue (1.0f, ChangeCode::valueChanged);
    lfo->refreshParams();
    // 96000 / 2 = 48000 samples per cycle, spread over 8000 entries.
    EXPECT_DOUBLE_EQ (lfo->getTable().getPointLength(), 6.0);

    // 198400 / 48000 is about 4.13, so the count is well away from a fifth wrap. The samples also
    // fit the sink's reserve of 1048576; beyond it the sink would stop storing.
    graph.slices (3100); // 198400 samples: four cycles and a bit
    int wraps = 0;

    // A rising saw climbs in tiny steps and falls only at the end of a cycle, so a drop of more
    // than 0.5 between neighbours marks one wrap. Starting at index 1 gives each sample a
    // predecessor.
    for (size_t i = 1; i < sink.samples.size(); ++i)
        wraps += sink.samples[i] < sink.samples[i - 1] - 0.5f ? 1 : 0;

    EXPECT_EQ (wraps, 4);

    // A rate change keeps the cycle's length in seconds.
    graph.root.setSampleRate (48000);
    EXPECT_DOUBLE_EQ (lfo->getTable().getPointLength(), 3.0);
}

TEST (TempoModulator, TheCycleLengthComesFromTempoUnitAndPeriod)
{
    ModulationGraph graph (44100);
    auto* lfo = graph.add<TempoModulator> (10003);
    ASSERT_NE (lfo, nullptr);
    EXPECT_EQ (lfo->getTable().getTableSize(), 8000);
    // With the defaults the cycle is 22050 samples long, one beat at 120, and 22050 / 8000 gives
    // the step.
    EXPECT_DOUBLE_EQ (lfo->getTable().getPointLength(), 2.75625);

    lfo->getUnitParam()->setIndex (3, ChangeCode::valueChanged); // "1/4"
    lfo->refreshParams();
    // A quarter of the 22050-sample beat is 5512.5. The table takes the whole part, 5512, and
    // moves one entry per sample.
    EXPECT_FLOAT_EQ (lfo->getCycleLength(), 5512.5f);
    EXPECT_EQ (lfo->getTable().getTableSize(), 5512);
    EXPECT_DOUBLE_EQ (lfo->getTable().getPointLength(), 1.0);

    lfo->getPeriodParam()->setValue (2.0f, ChangeCode::valueChanged);
    // Doubling the period gives 11025 samples. The table stays at 5512 entries, so the step
    // becomes slightly more than 2. The quotient is computed in float before widening, and the
    // expected value has to do the same to match as a double.
    lfo->refreshParams();
    EXPECT_EQ (lfo->getTable().getTableSize(), 5512); // never grows back
    EXPECT_DOUBLE_EQ (lfo->getTable().getPointLength(), (double) (11025.0f / 5512.0f));

    // Nothing changed, not even after a rate change: no recomputation.
    graph.root.setSampleRate (48000);
    lfo->refreshParams();
    // The length is counted in samples and stays at 11025 at the new rate, because only a change
    // of tempo, unit or period leads to a new computation.
    EXPECT_FLOAT_EQ (lfo->getCycleLength(), 11025.0f);
}

TEST (DspModulator2, PeriodTriggerSyncAndBandLimitedSwitching)
{
    ModulationGraph graph (44100);
    auto* lfo = graph.add<DspModulator2> (10007);
    ASSERT_NE (lfo, nullptr);
    EXPECT_EQ (lfo->getHelpKey(), "DspModulator2");
    EXPECT_EQ (lfo->getPeriodParam()->getMin(), 0.1f);
    EXPECT_EQ (lfo->getPeriodParam()->getMax(), 60000.0f);
    lfo->refreshParams();

    const auto& osc = lfo->getOscillator();
    // The period is in milliseconds, so 10 Hz means a default of 100 ms. The increment is in table
    // entries per sample: 8000 x 10 / 44100, about 1.81.
    EXPECT_FLOAT_EQ (osc.getFrequency(), 10.0f);
    EXPECT_NEAR (osc.getIncrement(), 8000.0f * 10.0f / 44100.0f, 1.0e-4);

    // Rising crossings of 0.5 restart the cycle; exactly 0.5 neither fires nor arms.
    lfo->tick (64);
    ASSERT_GT (osc.getPosition(), 0.0f);
    const float a[] = {0.0f, 0.6f};
    lfo->getTrigger()->deliver (a, 2, 0, false);
    EXPECT_EQ (osc.getPosition(), 0.0f);
    lfo->tick (64);
    // The trigger was left disarmed by the 0.6 before, so this leading 0.6 does not fire. The 0.4
    // arms it, and the single 0.7 in the next block fires.
    const float b[] = {0.6f, 0.4f};
    lfo->getTrigger()->deliver (b, 2, 0, false);
    EXPECT_GT (osc.getPosition(), 0.0f);
    const float c[] = {0.7f};
    lfo->getTrigger()->deliver (c, 1, 0, false);
    EXPECT_EQ (osc.getPosition(), 0.0f);
    lfo->tick (64);
    // The 0.7 disarmed the trigger, and 0.5 is not below the level, so the 0.6 after it finds the
    // trigger still disarmed and the position stays.
    const float d[] = {0.5f, 0.6f};
    lfo->getTrigger()->deliver (d, 2, 0, false);
    EXPECT_GT (osc.getPosition(), 0.0f);

    // "Sync" ON does nothing while the process-wide clock sync is off.
    clockSync.store (false);
    // A clock position away from 0 puts the synced phase somewhere other than where the oscillator
    // stands, so the jump is visible once both switches are on.
    GlobalClock::instance().setSamplePosition (123456);
    lfo->findParam ("Sync")->setValue (1.0f, ChangeCode::valueChanged);
    const float before = osc.getPosition();
    lfo->refreshParams();
    EXPECT_EQ (osc.getPosition(), before);
    clockSync.store (true);
    lfo->refreshParams();
    EXPECT_NE (osc.getPosition(), before);
    // The parameter is switched off and the clock returned to 0, so the band-limited checks below
    // are not moved by the sync.
    lfo->findParam ("Sync")->setValue (0.0f, ChangeCode::valueChanged);
    GlobalClock::instance().setSamplePosition (0);

    // Band-limited on, then off: a 1024-entry table, the phase at 0, the frequency kept.
    lfo->findParam ("Bandlimited")->setValue (1.0f, ChangeCode::valueChanged);
    lfo->refreshParams();
    EXPECT_TRUE (osc.isBandLimited());
    // The tick advances the phase in band-limited mode, so the position of 0 found afterwards
    // comes from switching back.
    lfo->tick (64);
    lfo->findParam ("Bandlimited")->setValue (0.0f, ChangeCode::valueChanged);
    lfo->refreshParams();
    EXPECT_FALSE (osc.isBandLimited());
    EXPECT_EQ (osc.getTableSize(), 1024);
    EXPECT_EQ (osc.getPosition(), 0.0f);
    EXPECT_FLOAT_EQ (osc.getFrequency(), 10.0f);
}

TEST (DspModulator2, TheMasterSpeedDoublesItsRateButNotTheTableSteppers)
{
    ModulationGraph graph (44100);
    auto* wave = graph.add<DspModulator2> (10007);
    auto* stepped = graph.add<DspModulator> (10000);
    ASSERT_NE (wave, nullptr);
    ASSERT_NE (stepped, nullptr);
    graph.root.refreshParams();

    // The factor is shared by the process, so it is raised only for the two ticks and put back
    // before the checks.
    masterSpeedFactor.store (2.0f);
    const float start = wave->getOscillator().getPosition();
    wave->tick (64);
    stepped->tick (64);
    masterSpeedFactor.store (1.0f);

    // At double speed 64 samples cover about 232 of 8000 entries, so the position cannot have
    // wrapped and the plain difference holds. The stepper advances by its usual 64 / 2.75625, cut
    // to 23.
    EXPECT_NEAR (wave->getOscillator().getPosition() - start, 2.0f * 64.0f * 8000.0f * 10.0f / 44100.0f, 0.05f);
    EXPECT_EQ (stepped->getIndex(), (int) (64 / 2.75625));
}

//==============================================================================
TEST (NoiseGenerator, TheSharedSequenceAndItsRange)
{
    ModulationGraph graph;
    auto* noise = graph.add<NoiseGenerator> (10008);
    auto* other = graph.add<NoiseGenerator> (10008);
    ASSERT_NE (noise, nullptr);
    ASSERT_NE (other, nullptr);
    auto& sink = graph.listen (noise->getOutput());
    auto& otherSink = graph.listen (other->getOutput());
    // The parameter has two lower limits: the ordinary range starts at -1, while the hard limit
    // lies far below it at -1000000.
    EXPECT_EQ (noise->getMinParam()->getMin(), -1.0f);
    EXPECT_EQ (noise->getMinParam()->getHardMin(), -1000000.0f);

    // The first samples of the process's sequence.
    NoiseGenerator::seed().store (2222);
    noise->tick (2);
    EXPECT_NEAR (sink.samples[0], 0.2744, 1.0e-4);
    EXPECT_NEAR (sink.samples[1], -0.1271, 1.0e-4);
    EXPECT_EQ (NoiseGenerator::seed().load(), 1601737168u);

    // Two generators draw in turn from one sequence.
    std::uint32_t s = NoiseGenerator::seed().load();
    other->tick (1);
    s = s * 196314165u + 907633515u;
    EXPECT_EQ (otherSink.samples[0], -0.5f + 1.0f * ((float) s * 2.3283064e-10f));

    // Min = Max is constant; every sample lies within [Min, Max].
    noise->getMinParam()->setValue (0.25f, ChangeCode::valueChanged);
    noise->getMaxParam()->setValue (0.25f, ChangeCode::valueChanged);
    sink.clear();
    noise->tick (64);
    EXPECT_TRUE (std::all_of (sink.samples.begin(), sink.samples.end(), [] (float x) { return x == 0.25f; }));

    noise->getMinParam()->setValue (-1.0f, ChangeCode::valueChanged);
    noise->getMaxParam()->setValue (1.0f, ChangeCode::valueChanged);
    sink.clear();

    // 64000 samples are enough for the extremes to come within 0.01 of both bounds, which shows
    // that the whole range is used and not merely respected.
    for (int i = 0; i < 1000; ++i)
        noise->tick (64);

    const auto [lo, hi] = std::minmax_element (sink.samples.begin(), sink.samples.end());
    EXPECT_GE (*lo, -1.0f);
    EXPECT_LE (*hi, 1.0f);
    EXPECT_LT (*lo, -0.99f);
    EXPECT_GT (*hi, 0.99f);
}

TEST (SampleAndHold, HoldsOnTheClockGrid)
{
    // The hold grid is taken from the process's clock, so the position is set before the module
    // exists; otherwise the ramp below would start inside a hold.
    GlobalClock::instance().setSamplePosition (0);
    ModulationGraph graph (44100);
    auto* hold = graph.add<SampleAndHold> (65);
    ASSERT_NE (hold, nullptr);
    auto& sink = graph.listen (hold->getOutput());
    EXPECT_EQ (hold->getHoldLength(), 1000); // until the first parameter tick

    std::array<float, 64> ramp;

    for (int i = 0; i < 64; ++i)
        ramp[(size_t) i] = (float) i;

    hold->refreshParams();
    // 1 ms is 44.1 samples, and the length is cut to a whole number.
    EXPECT_EQ (hold->getHoldLength(), 44); // 1 ms at 44100

    // A hold length of 4 on a ramp: 0, 0, 0, 3, 3, 3, 3, 7, ...
    hold->getHoldTimeParam()->setValue (0.0908f, ChangeCode::valueChanged); // 4.004 samples
    hold->refreshParams();
    EXPECT_EQ (hold->getHoldLength(), 4);
    sink.clear();
    EXPECT_EQ (hold->getInput()->deliver (ramp.data(), 12, 5, false), 7);
    // A new value is taken on every fourth sample, the last of each group: indexes 3, 7 and 11. On
    // a ramp the value equals its index, so the list shows directly where the holds change.
    const std::vector<float> expected{0, 0, 0, 3, 3, 3, 3, 7, 7, 7, 7, 11};
    EXPECT_EQ (sink.samples, expected);
    EXPECT_EQ (sink.lastLatency, 5);

    // The shortest hold time still holds for one sample.
    hold->getHoldTimeParam()->setValue (0.0f, ChangeCode::valueChanged);
    // A length of 0 would leave no grid to count on, since the phase is a remainder of the
    // division by it, so it is kept at 1.
    hold->refreshParams();
    EXPECT_EQ (hold->getHoldLength(), 1);

    // After hours of running, the grid still lies on multiples of the hold length.
    for (const std::int64_t position :
         {std::int64_t (1) << 24, (std::int64_t) 44100 * 3600 * 5 + 17, std::int64_t (1) << 40})
    {
        GlobalClock::instance().setSamplePosition (position);
        hold->getHoldTimeParam()->setValue (1.0f, ChangeCode::valueChanged);
        hold->refreshParams();
        hold->refreshParams(); // the phase is taken against the length of the tick before
        EXPECT_EQ (hold->getCounter(), position % 44);
    }

    // The clock goes back to 0, so later tests in the process do not inherit the large position.
    GlobalClock::instance().setSamplePosition (0);
}

//==============================================================================
TEST (SignalModules, BlockPathsAllocateNothing)
{
    ModulationGraph graph (44100);

    for (const int typeId : {70, 81, 144, 10000, 10003, 10007, 10008, 65})
    {
        auto* module = graph.root.addModule (typeId, {});
        ASSERT_NE (module, nullptr) << typeId;

        // With a sink on each listed output, the counted loop also runs the path that writes to
        // connected pins.
        for (auto* out : module->getOutputPinsM())
            graph.listen (out);
    }

    // One full round of the slow parameter clock before counting lets the modules finish their
    // first computations.
    graph.slices (16);
    const auto block = filled (0.7f);
    AllocationCounter counter;

    for (int i = 0; i < 64; ++i)
    {
        graph.slice();

        // Beyond the regular slice, each child gets a direct parameter tick and a block on each of
        // its input pins, so the input paths are counted together with the ticks.
        for (auto* child : graph.root.getChildren())
        {
            child->paramClockTick (64);

            for (auto* in : child->getInputPinsM())
                in->deliver (block.data(), 64, 0, false);
        }
    }

    EXPECT_EQ (counter.count(), 0u);
}
} // namespace
