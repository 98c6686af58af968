// The tape stop, the switches, the rectifier, the comparator and the dither, fed blocks through
// their input pins. Their outputs through the real engine against numpy run in signal_reference.py.

#include "modules/signal/ShapeModules.h"
#include "modules/signal/Switches.h"
#include "modules/signal/TapeStop.h"

#include "engine/params/IntegerParam.h"
#include "engine/params/TimeParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "platform/Random.h"

#include "AllocationCounter.h"
#include "SignalTestRig.h"

#include <cmath>
#include <map>
#include <numeric>

namespace
{
using lumora::test::PassModule;
using lumora::test::SignalRig;

// The answer of push is dropped here, so tests that check it call the pin directly. The index
// counts stereo pins only, and n is the number of samples per channel.
void pushStereo (ADspModule& module, const float* left, const float* right, int n, size_t input = 0)
{
    module.getInputPinsS()[input]->push (left, right, n);
}

// Each sample is computed from its index instead of by repeated adding, so rounding errors do not
// build up along the ramp.
std::vector<float> ramp (int length, float from, float step)
{
    std::vector<float> samples ((size_t) length);

    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = from + step * (float) i;

    return samples;
}

/** Plays a signal through the first stereo input in blocks of 64. */
void play (ADspModule& module, const std::vector<float>& signal)
{
    // The last block carries what is left over: 44356 samples make 693 full blocks and one of 4.
    // Both channels read the same data, and an empty signal pushes nothing.
    for (size_t start = 0; start < signal.size(); start += 64)
        pushStereo (module, signal.data() + start, signal.data() + start,
                    (int) std::min<size_t> (64, signal.size() - start));
}
} // namespace

//==============================================================================
TEST (TapeStop, PowerOffPassesTheInputBitForBit)
{
    SignalRig rig (183);
    const auto in = ramp (256, -1.0f, 0.0123f);
    play (*rig.module, in);
    // The ramp climbs to about 2.14, so clipping at full scale would break the equality, as would
    // any gain or rounding. Comparing whole vectors checks the length too.
    EXPECT_EQ (rig.sink().left, in);
    EXPECT_EQ (rig.sink().right, in);
}

TEST (TapeStop, RunDownRecordsAndPlaysBackSlowingEveryFortySixSamples)
{
    SignalRig rig (183);
    auto& tape = dynamic_cast<TapeStop&> (*rig.module);
    // Power goes on before the first block, so the run-down starts at sample 0 of the recording.
    tape.getPowerParam()->setValue (1.0f, ChangeCode::valueChanged);
    // With start 0 and step 1 each sample's value is its own index, so an output value reads
    // directly as a position on the tape. Whole numbers this small are exact in a float.
    const auto in = ramp (64 * 40, 0.0f, 1.0f);
    play (tape, in);
    const auto& out = rig.sink().left;

    // The first 47 samples follow the input; then the halving speed lags behind and comes to a halt.
    for (int i = 0; i < 47; ++i)
        EXPECT_EQ (out[(size_t) i], in[(size_t) i]) << i;

    EXPECT_LT (out[47], in[47]);
    EXPECT_EQ (tape.getSpeed(), 0.0f);
    // Halving the speed after every 46 samples lets the position travel 46 + 23 + 11.5 + ...,
    // which adds up to 92. The tolerance of 1 covers the start and the end of that series.
    EXPECT_NEAR (out.back(), 92.0f, 1.0f);
    // On a ramp even a very slow head would give changing values, so two equal samples 200 apart
    // show that it really stands still.
    EXPECT_EQ (out.back(), out[out.size() - 200]);

    // A constant input stays constant all the way down.
    SignalRig flat (183);
    dynamic_cast<TapeStop&> (*flat.module).getPowerParam()->setValue (1.0f, ChangeCode::valueChanged);
    // Reading between equal samples must give exactly 1, and the halted head must hold its value
    // instead of fading to zero.
    play (*flat.module, std::vector<float> (64 * 40, 1.0f));
    for (float s : flat.sink().left)
        ASSERT_EQ (s, 1.0f);
}

TEST (TapeStop, PowerRestartsOnlyOnARiseAndOffReturnsToPassThrough)
{
    SignalRig rig (183);
    auto& tape = dynamic_cast<TapeStop&> (*rig.module);
    auto* power = tape.getPowerParam();
    power->setValue (1.0f, ChangeCode::valueChanged);
    // Forty blocks are enough to bring the tape to a halt, so a restart in the next steps would
    // show as a speed above 0.
    play (tape, ramp (64 * 40, 0.0f, 1.0f));
    EXPECT_EQ (tape.getSpeed(), 0.0f);

    // Notifications that stay above 0.5 (a forced value, a smoothing step) restart nothing.
    power->forceValue (1.0f);
    // One block gives a wrong restart the chance to appear: 64 samples after a restart the speed
    // would have been halved only once and could not be 0 yet.
    play (tape, ramp (64, 0.0f, 1.0f));
    EXPECT_EQ (tape.getSpeed(), 0.0f);

    // Off: pass-through from the next block on; on again: a new run-down at speed 1.
    power->setValue (0.0f, ChangeCode::valueChanged);
    // Drops what was recorded during the run-down, so the comparison below sees only the
    // pass-through block.
    rig.clearSinks();
    const auto in = ramp (64, 5.0f, 1.0f);
    play (tape, in);
    EXPECT_EQ (rig.sink().left, in);
    EXPECT_FALSE (tape.isStopping());

    power->setValue (1.0f, ChangeCode::valueChanged);
    rig.clearSinks();
    play (tape, in);
    EXPECT_TRUE (tape.isStopping());
    // Index 10 lies within the first samples played at full speed, so the new input comes back
    // unchanged as 15. The earlier ramp from 0 held 10 at that place, so playing the old recording
    // would fail here.
    EXPECT_EQ (rig.sink().left[10], in[10]);
}

TEST (TapeStop, PastTheEndOfTheBufferItIsSilent)
{
    SignalRig rig (183);
    auto& tape = dynamic_cast<TapeStop&> (*rig.module);
    // A factor of 1 leaves the speed at 1, so the read position keeps pace with the input and
    // reaches the end of the buffer instead of halting before it.
    tape.getStopFactorParam()->setValue (1.0f, ChangeCode::valueChanged);
    tape.getPowerParam()->setValue (1.0f, ChangeCode::valueChanged);
    const std::vector<float> ones (44100 + 64 * 4, 1.0f);
    play (tape, ones);
    const auto& out = rig.sink().left;
    ASSERT_EQ (out.size(), ones.size());
    // The buffer holds 44100 samples, so index 44099 is the last one that can be played and index
    // 44100 the first silent one.
    EXPECT_EQ (out[44099], 1.0f);
    EXPECT_EQ (out[44100], 0.0f);
    EXPECT_EQ (out.back(), 0.0f);
    EXPECT_GE (tape.getReadPosition(), 44100.0f);
}

//==============================================================================
TEST (Switch2, PassesOnOrOffByStateAndAnswersMinusOneFromTheOther)
{
    for (int typeId : {90, 91})
    {
        SCOPED_TRACE (typeId);
        SignalRig rig (typeId);
        auto& sw = dynamic_cast<Switch2&> (*rig.module);
        const bool stereo = typeId == 91;
        EXPECT_EQ (sw.isStereo(), stereo);
        const std::vector<float> a (64, 0.25f), b (64, -0.5f);
        // Hands back the pin's own answer, so one set of checks serves the mono and the stereo
        // type: 0 for a block passed on, -1 for one refused.
        auto push = [&] (int input, const std::vector<float>& s)
        {
            return stereo ? rig.module->getInputPinsS()[(size_t) input]->push (s.data(), s.data(), 64)
                          : rig.module->getInputPinsM()[(size_t) input]->push (s.data(), 64);
        };

        // Has "State" read once before the first push, which then works with the default choice of
        // the second input.
        rig.module->refreshParams();
        EXPECT_EQ (push (0, a), -1);
        EXPECT_EQ (push (1, b), 0);
        EXPECT_EQ (rig.sink().left, b);

        // "ON" takes effect at the next read of "State".
        sw.getStateParam()->setIndex (1, ChangeCode::valueChanged);
        // Still refused: push works with the state last read, and setting the parameter alone does
        // not change that.
        EXPECT_EQ (push (0, a), -1);
        rig.module->paramClockTick (64);
        rig.clearSinks();
        EXPECT_EQ (push (0, a), 0);
        EXPECT_EQ (push (1, b), -1);
        EXPECT_EQ (rig.sink().left, a);
    }
}

TEST (SwitchN1, SelectsAnInputAndMarksTheOutputSilentWithIt)
{
    SignalRig rig (122); // mono, 4 inputs
    auto& sw = dynamic_cast<SwitchN1&> (*rig.module);
    ASSERT_EQ (sw.getNumInputs(), 4);
    EXPECT_EQ (sw.getStateParam()->getItems().joinIntoString (","), "In 1,In 2,In 3,In 4");

    // These sources give each switch input an upstream output. Declared after the rig, they are
    // destroyed before its root.
    std::vector<std::unique_ptr<PassModule>> owned;

    for (int k = 0; k < 4; ++k)
    {
        owned.push_back (std::make_unique<PassModule> (&rig.root));
        owned.back()->out->connect (rig.module->getInputPinsM()[(size_t) k]);
    }

    sw.getStateParam()->setIndex (2, ChangeCode::valueChanged);
    rig.module->paramClockTick (64);
    EXPECT_EQ (sw.getSelected(), 2);
    const std::vector<float> block (64, 0.75f);
    // An input that is not selected answers 0 to a full block although the block is dropped, and
    // -1 to an empty one. This differs from Switch2, which answers -1 to a refused full block.
    EXPECT_EQ (rig.module->getInputPinsM()[0]->push (block.data(), 64), 0);
    EXPECT_EQ (rig.module->getInputPinsM()[0]->push (block.data(), 0), -1);
    EXPECT_TRUE (rig.sink().left.empty());
    rig.module->getInputPinsM()[2]->push (block.data(), 64);
    EXPECT_EQ (rig.sink().left, block);

    // The sink learns of the output's silence only when it changes.
    owned[2]->out->setActive (true);
    EXPECT_FALSE (rig.sink().in->isInputActive());
    owned[1]->out->setActive (false);
    EXPECT_FALSE (rig.sink().in->isInputActive());
    sw.getStateParam()->setIndex (1, ChangeCode::valueChanged);
    rig.module->paramClockTick (64);
    EXPECT_TRUE (rig.sink().in->isInputActive());

    // A renamed input renames its entry at once.
    rig.module->getInputPinsM()[1]->setName ("Guitar");
    EXPECT_EQ (sw.getStateParam()->getItemText (1), "Guitar");
}

TEST (Switch1N, CrossFadesOverFourHundredEightySamplesAtFortyEightKilohertz)
{
    for (int typeId : {104, 111})
    {
        SCOPED_TRACE (typeId);
        SignalRig rig (typeId, 48000);
        auto& sw = dynamic_cast<Switch1N&> (*rig.module);
        const bool stereo = typeId == 111;
        ASSERT_EQ (sw.getNumOutputs(), 4);
        // The stereo type has its "Selected" output first, so its audio outputs start at sink 1.
        // The mono type has its audio outputs at sinks 0 to 3 and "Selected" at sink 4.
        auto sinkOf = [&] (int output) -> lumora::test::RecordingSink&
        { return rig.sink (stereo ? (size_t) output + 1 : (size_t) output); };
        const std::vector<float> ones (64, 1.0f);
        auto push = [&]
        {
            return stereo ? rig.module->getInputPinsS()[0]->push (ones.data(), ones.data(), 64)
                          : rig.module->getInputPinsM()[0]->push (ones.data(), 64);
        };

        // Nothing passes before the first tick; the first selection takes effect without a fade.
        EXPECT_EQ (push(), 0);
        // The answer 0 does not mean that the block was delivered: before the first tick it is
        // accepted and dropped.
        EXPECT_TRUE (sinkOf (0).left.empty());
        rig.module->paramClockTick (64);
        EXPECT_EQ (sw.getFadeRemaining(), 0);
        push();
        EXPECT_EQ (sinkOf (0).left, ones);
        // A sink has a mono and a stereo input and only one of them is wired, so asking both
        // serves either type.
        auto active = [&] (int output)
        { return sinkOf (output).in->isInputActive() || sinkOf (output).inS->isInputActive(); };
        EXPECT_TRUE (active (0));
        EXPECT_FALSE (active (2));

        sw.getStateParam()->setIndex (2, ChangeCode::valueChanged);
        rig.module->paramClockTick (64);
        // 480 samples are 10 ms at 48000 Hz.
        EXPECT_EQ (sw.getFadeLength(), 480);
        rig.clearSinks();

        // Eight blocks make 512 samples, the first whole number of blocks that covers the fade of
        // 480; seven would stop at 448.
        for (int b = 0; b < 8; ++b)
            push();

        // The old output also gets the whole block in which the fade ends, with zeros from sample
        // 480 on.
        ASSERT_EQ (sinkOf (0).left.size(), 512u);
        ASSERT_EQ (sinkOf (2).left.size(), 512u);

        for (int i = 0; i < 512; ++i)
        {
            // The fade is linear and the two gains add up to 1: at sample 240 both outputs stand
            // at 0.5. The tolerance leaves room for float rounding.
            EXPECT_NEAR (sinkOf (2).left[(size_t) i], std::min (1.0f, (float) i / 480.0f), 2e-5f) << i;
            EXPECT_NEAR (sinkOf (0).left[(size_t) i], std::max (0.0f, 1.0f - (float) i / 480.0f), 2e-5f) << i;
        }

        // The fade is over: output 0 is silent and gets nothing more; "Selected" carries 2.
        EXPECT_FALSE (active (0));
        EXPECT_TRUE (active (2));
        EXPECT_EQ (sw.getPrevious(), -1);
        push();
        // The size stays at 512 after one more push, so the old output is skipped rather than fed
        // zeros.
        EXPECT_EQ (sinkOf (0).left.size(), 512u);
        const auto& selected = rig.sink (stereo ? 0 : 4).left;
        ASSERT_FALSE (selected.empty());
        EXPECT_EQ (selected.back(), 2.0f);
        EXPECT_EQ (selected.front(), 2.0f);

        // After a change of rate nothing passes until the next tick, which selects without a fade.
        rig.module->setSampleRate (44100);
        rig.clearSinks();
        EXPECT_EQ (push(), 0);
        EXPECT_TRUE (sinkOf (2).left.empty());
        rig.module->paramClockTick (64);
        // The rate change also puts the switch back to its starting state, so the tick selects
        // output 2 anew as a first selection, without a fade.
        EXPECT_EQ (sw.getFadeRemaining(), 0);
        push();
        EXPECT_EQ (sinkOf (2).left, ones);
        EXPECT_TRUE (sinkOf (0).left.empty());
    }
}

TEST (Switch1N, SmoothZeroSwitchesAtOnceAndStateIsAlwaysAnOutput)
{
    SignalRig rig (102, 48000); // 2 outputs
    auto& sw = dynamic_cast<Switch1N&> (*rig.module);
    sw.getSmoothParam()->setValue (0.0f, ChangeCode::valueChanged);
    // This tick uses up the first selection, which has no fade in any case. Without it the check
    // of the remaining fade below would pass even if "Smooth" were ignored.
    rig.module->paramClockTick (64);
    sw.getStateParam()->setValue (1.0f, ChangeCode::valueChanged);
    rig.module->paramClockTick (64);
    EXPECT_EQ (sw.getSelected(), 1);
    EXPECT_EQ (sw.getFadeRemaining(), 0);

    // Bad values of "State" and "Smooth" stay in range.
    sw.getStateParam()->setValue (7.0f, ChangeCode::valueChanged);
    sw.getSmoothParam()->setValue (1.0e9f, ChangeCode::valueChanged);
    rig.module->paramClockTick (64);
    // With 2 outputs the highest index is 1, so a "State" of 7 is held there.
    EXPECT_EQ (sw.getSelected(), 1);
    EXPECT_EQ (sw.getSmoothParam()->getValue(), 50.0f);
}

//==============================================================================
TEST (Rectify, FoldsAtTheThreshold)
{
    // Values below the threshold are mirrored about it, as 2 * threshold - in: for -0.5 and -0.8
    // that is -1.0 + 0.8 = -0.2. Values at or above it pass unchanged.
    const struct
    {
        float threshold, in, out;
    } cases[] = {{0.0f, -0.3f, 0.3f},   {0.0f, 0.3f, 0.3f},    {0.0f, 0.0f, 0.0f},
                 {-0.5f, -0.8f, -0.2f}, {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.4f, 0.4f}};

    for (int typeId : {145, 146})
        for (const auto& c : cases)
        {
            // A new rig for each case keeps one case's state out of the next.
            SignalRig rig (typeId);
            rig.set ({{"Threshold", c.threshold}});
            const std::vector<float> block (64, c.in);

            if (typeId == 146)
                pushStereo (*rig.module, block.data(), block.data(), 64);
            else
                rig.module->getInputPinsM()[0]->push (block.data(), 64);

            EXPECT_FLOAT_EQ (rig.sink().left.back(), c.out) << typeId << " " << c.threshold << " " << c.in;
        }
}

TEST (Comparator, ComparesOrDividesTheCrossings)
{
    SignalRig rig (155);
    rig.set ({{"Threshold", 0.5f}});
    const float block[] = {0.5f, 0.49f, 0.9f, -1.0f};
    rig.module->getInputPinsM()[0]->push (block, 4);
    // A sample equal to the threshold counts as above it, so 0.5 gives 1 while 0.49 gives -1.
    EXPECT_EQ (rig.sink().left, (std::vector<float>{1.0f, -1.0f, 1.0f, -1.0f}));

    // A constant above the threshold in divide mode from the construction state: one crossing.
    SignalRig divider (155);
    divider.set ({{"Divide by", 2.0f}});
    const std::vector<float> high (64, 0.7f);
    divider.module->getInputPinsM()[0]->push (high.data(), 64);
    // The comparator starts out as below the threshold, so the first high sample is a crossing and
    // the 63 that follow add none.
    EXPECT_EQ (dynamic_cast<Comparator&> (*divider.module).getCrossings(), 1);

    // Divide by 3 on a sine of 48 samples a cycle: a sign change every 72 samples.
    divider.set ({{"Divide by", 3.0f}, {"Threshold", 0.0f}});
    divider.module->setSampleRate (48000);
    divider.module->refreshParams();
    divider.clearSinks();
    // 1920 samples are 40 cycles with 80 crossings; a change of sign at every third one leaves
    // about 26 edges.
    std::vector<float> sine (64 * 30);

    // The half-sample shift keeps the sine off exact zeros, where rounding would decide the side.
    // The crossings then lie 24 samples apart, and three of them make 72.
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = std::sin (2.0f * juce::MathConstants<float>::pi * ((float) i + 0.5f) / 48.0f);

    for (size_t start = 0; start < sine.size(); start += 64)
        divider.module->getInputPinsM()[0]->push (sine.data() + start, 64);

    const auto& out = divider.sink().left;
    std::vector<size_t> edges;

    for (size_t i = 1; i < out.size(); ++i)
        if (out[i] != out[i - 1])
            edges.push_back (i);

    // Without enough edges the loop below would compare nothing and still pass.
    ASSERT_GE (edges.size(), 10u);

    // Only the gaps are compared, because the place of the first edge depends on the crossings
    // counted before.
    for (size_t e = 1; e < edges.size(); ++e)
        EXPECT_EQ (edges[e] - edges[e - 1], 72u);
}

//==============================================================================
TEST (Dither, RoundsToSixteenBitStepsAfterTheRandomOffset)
{
    Dither dither (48000.0f);
    const float step = 1.0f / 32768.0f;
    // The cases fit an offset of r / 16384 steps followed by rounding to the nearest step: 8192 is
    // half a step and rounds up to 1, 24576 is one and a half and rounds up to 2. Results are held
    // within -1 and 1, both included.
    const struct
    {
        float in;
        int r;
        float out;
    } cases[] = {{0.0f, 0, 0.0f},         {0.0f, 8191, 0.0f},      {0.0f, 8192, step}, {0.0f, 24575, step},
                 {0.0f, 24576, 2 * step}, {0.0f, 32767, 2 * step}, {0.5f, 0, 0.5f},    {0.5f, 32767, 0.5f + 2 * step},
                 {1.2f, 12345, 1.0f},     {-3.0f, 12345, -1.0f},   {-0.25f, 0, -0.25f}};

    for (const auto& c : cases)
        EXPECT_EQ (dither.quantise (c.in, c.r), c.out) << c.in << " " << c.r;

    // A NaN input ends at the lower limit instead of passing through to the output.
    EXPECT_EQ (dither.quantise (NAN, 100), -1.0f);
}

TEST (DitherModule, OffPassesAndNormalAndShapedGiveTheSameSeededSequence)
{
    SignalRig rig (13);
    std::vector<float> in (64);

    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.3f * std::sin ((float) i * 0.2f);

    // No "Type" has been set yet, so this block shows that the default is off and leaves the
    // samples untouched.
    pushStereo (*rig.module, in.data(), in.data(), 64);
    EXPECT_EQ (rig.sink().left, in);

    std::vector<float> outputs[2];

    for (int type : {1, 2})
    {
        rig.set ({{"Type", (float) type}});
        rig.clearSinks();
        // Reseeding before each type gives both the same random numbers, so any difference would
        // come from the type itself.
        platform::seedRandom (77);
        pushStereo (*rig.module, in.data(), in.data(), 64);
        outputs[type - 1] = rig.sink().left;
    }

    EXPECT_EQ (outputs[0], outputs[1]);

    // Left then right draw in turn from the project's generator.
    Dither reference (48000.0f);
    platform::seedRandom (77);

    for (size_t i = 0; i < in.size(); ++i)
    {
        EXPECT_EQ (outputs[0][i], reference.quantise (in[i], platform::nextRandom()));
        // Uses up the right channel's number. Left sample i takes draw 2i and right sample i draw
        // 2i + 1, so without this line the reference would fall out of step after the first
        // sample.
        platform::nextRandom();
    }
}

TEST (DitherModule, SilenceBecomesZeroOneOrTwoStepsInTheRightShares)
{
    SignalRig rig (13);
    rig.set ({{"Type", 1.0f}});
    // A fixed seed makes the counts the same in every run.
    platform::seedRandom (5);
    const std::vector<float> silence (64, 0.0f);

    for (int b = 0; b < 256; ++b)
        pushStereo (*rig.module, silence.data(), silence.data(), 64);

    std::map<float, int> counts;

    for (float s : rig.sink().left)
        ++counts[s];

    for (float s : rig.sink().right)
        ++counts[s];

    // Must come before the lookups below, since operator[] on the map would add a missing value.
    // The steps are powers of two, so they are exact as float keys.
    ASSERT_EQ (counts.size(), 3u);
    const double total = 2.0 * 64 * 256;
    // Of 32768 possible random numbers, 0 to 8191 give zero, 8192 to 24575 one step and the
    // remaining 8192 two steps, which makes shares of 1/4, 1/2 and 1/4.
    EXPECT_NEAR (counts[0.0f] / total, 0.25, 0.02);
    EXPECT_NEAR (counts[1.0f / 32768.0f] / total, 0.5, 0.02);
    EXPECT_NEAR (counts[2.0f / 32768.0f] / total, 0.25, 0.02);
}

//==============================================================================
TEST (AudioSignalModules, NoBlockPathAllocatesWhileParametersChange)
{
    const int typeIds[] = {183, 90, 91, 102, 115, 120, 133, 171, 145, 146, 155, 13};
    std::vector<float> in (64);

    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin ((float) i * 0.3f);

    for (int typeId : typeIds)
    {
        SCOPED_TRACE (typeId);
        SignalRig rig (typeId);
        // The first tick runs before counting starts, so building the rig and its first parameter
        // read are not counted.
        rig.module->paramClockTick (64);
        lumora::test::AllocationCounter scope;

        for (int round = 0; round < 40; ++round)
        {
            // Rounds cycle each parameter through its minimum, middle and maximum, so the ticks
            // and pushes meet changed values in every round.
            for (auto* param : rig.module->getParams())
                param->setValue (param->getMin() + (param->getMax() - param->getMin()) * (round % 3) * 0.5f,
                                 ChangeCode::valueChanged);

            rig.module->paramClockTick (64);

            for (auto* pin : rig.module->getInputPinsM())
            {
                pin->push (in.data(), 64);
                // An empty block is pushed as well, because pins may treat it differently from a
                // full one.
                pin->push (in.data(), 0);
            }

            for (auto* pin : rig.module->getInputPinsS())
            {
                pin->push (in.data(), in.data(), 64);
                pin->push (in.data(), in.data(), 0);
            }

            // Keeps the recordings short; left to grow over 40 rounds they could allocate inside
            // the counted scope themselves.
            rig.clearSinks();
        }

        EXPECT_EQ (scope.count(), 0u);
    }
}
