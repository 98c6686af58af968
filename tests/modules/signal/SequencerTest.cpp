// The step and melody sequencers, ticked slice by slice against the global sample clock. Their
// timing through the real engine runs in signal_reference.py.

#include "modules/signal/Sequencers.h"

#include "engine/clock/GlobalClock.h"
#include "engine/params/IntegerParam.h"
#include "engine/pins/InputPinM.h"
#include "platform/Random.h"

#include "AllocationCounter.h"
#include "SignalTestRig.h"

#include <cmath>

namespace
{
using lumora::test::SignalRig;

/** Ticks one slice with the clock at the position; the value the first output got. */
float tickAt (SignalRig& rig, std::int64_t position, size_t output = 0)
{
    // The module reads its position from the global clock, so a test can jump to any sample
    // without ticking through the slices before it. Clearing the sinks first makes the last
    // recorded value belong to this tick.
    GlobalClock::instance().setSamplePosition (position);
    rig.clearSinks();
    rig.module->tick (64);
    // NAN compares unequal to everything, so an output that received nothing fails an EXPECT_EQ
    // instead of passing by chance.
    return rig.sink (output).left.empty() ? NAN : rig.sink (output).left.back();
}

// The clock is one object for the whole process. Resetting it in a destructor also covers the
// early return of a failed ASSERT, so the next test does not inherit a far position.
struct ClockGuard
{
    ~ClockGuard() { GlobalClock::instance().setSamplePosition (0); }
};
} // namespace

//==============================================================================
TEST (StepSeq, EachIdHasItsStepsWithDefaultsCountingUp)
{
    // Pairs of type id and step count.
    const std::pair<int, int> cases[] = {{136, 8}, {137, 16}, {138, 32}};
    ClockGuard guard;

    for (const auto& [typeId, steps] : cases)
    {
        SCOPED_TRACE (typeId);
        SignalRig rig (typeId, 44100);
        ASSERT_NE (rig.module, nullptr);
        auto& seq = dynamic_cast<StepSeq&> (*rig.module);
        EXPECT_EQ (seq.getNumSteps(), steps);
        // Step names count from 1, so the name one past the last step must not exist.
        EXPECT_EQ (seq.findParam ("Step " + juce::String (steps + 1)), nullptr);
        EXPECT_EQ (seq.getHelpKey(), "StepSeq");
        EXPECT_EQ (seq.getParams().size(), (size_t) steps + 3);
        rig.module->refreshParams();
        // The default step of 100 ms at 44100 Hz is 0.1 * 44100 = 4410 samples.
        EXPECT_FLOAT_EQ (seq.getStepLength(), 4410.0f);

        // Defaults 0, 1, 2, ...: every step in turn, twice round.
        for (int k = 0; k < 2 * steps; ++k)
            EXPECT_EQ (tickAt (rig, (std::int64_t) k * 4410 + 100), (float) (k % steps)) << k;
    }
}

TEST (StepSeq, StepTimesFollowStepTimeClockMultAndRate)
{
    ClockGuard guard;
    SignalRig rig (136, 44100);
    // 42.5 lies outside the defaults 0 to 7, so reading it proves that the third step is playing.
    rig.set ({{"Step 3", 42.5f}});

    // 100 ms at 44100: position 44100 is step trunc (10) mod 8 = 2, the third.
    EXPECT_EQ (tickAt (rig, 44100), 42.5f);
    // Position 35279 / 4410 is 7.9998, truncated to step index 7. One sample later, 35280 is
    // exactly 8 steps and wraps to index 0.
    EXPECT_EQ (tickAt (rig, 44100 - 4410 * 2 - 1), 7.0f); // the last sample of step 8

    // The multiplier stretches the step: 4410 * 2 = 8820 samples, so position 17640 is again step
    // index 2.
    rig.set ({{"ClockMult", 2.0f}});
    EXPECT_FLOAT_EQ (dynamic_cast<StepSeq&> (*rig.module).getStepLength(), 8820.0f);
    EXPECT_EQ (tickAt (rig, 2 * 8820), 42.5f);

    // Bad values are held in range: the step time never reaches 0 and steps stay within +-1000.
    rig.set ({{"StepTime", -5.0f}, {"Step 1", 1.0e9f}, {"ClockMult", 0.0f}});
    // The clock position is divided by the step length, so neither a negative time nor a zero
    // multiplier may bring it to 0.
    EXPECT_GT (dynamic_cast<StepSeq&> (*rig.module).getStepLength(), 0.0f);
    EXPECT_EQ (rig.module->findParam ("Step 1")->getValue(), 1000.0f);
    EXPECT_EQ (rig.module->findParam ("StepTime")->getValue(), 0.1f);

    // NAN fails every ordered comparison, so a plain range check can let it through. The output
    // must stay finite all the same.
    rig.set ({{"StepTime", NAN}});
    EXPECT_TRUE (std::isfinite (tickAt (rig, 123456)));
}

TEST (StepSeq, PositionsBeyondThirtyTwoBitsKeepCounting)
{
    ClockGuard guard;
    SignalRig rig (137, 48000);
    rig.module->refreshParams();
    // 2^36 is a multiple of 2^32, so a position cut to 32 bits would read as 0 and give step 0. In
    // full width, far / 4800 is 14316557, and that modulo 16 is step 13, followed by 14.
    const std::int64_t far = (std::int64_t) 1 << 36; // hours of audio past 2^32 samples

    // 100 ms = 4800 samples a step.
    EXPECT_EQ (tickAt (rig, far), (float) ((far / 4800) % 16));
    EXPECT_EQ (tickAt (rig, far + 4800), (float) ((far / 4800 + 1) % 16));
}

TEST (StepSeq, AfterARateChangeEverySliceIsStepOneUntilTheNextTick)
{
    ClockGuard guard;
    SignalRig rig (136, 44100);
    rig.module->refreshParams();
    // The new rate alone does not bring a usable step length: position 14400 still gives step 0.
    // After paramClockTick the length is 4800 samples and the same position gives step 3.
    rig.module->setSampleRate (48000);
    EXPECT_EQ (tickAt (rig, 3 * 4800), 0.0f);
    rig.module->paramClockTick (64);
    EXPECT_EQ (tickAt (rig, 3 * 4800), 3.0f);
}

TEST (StepSeq, TriggerRestartsTheCountOncePerRiseAbove)
{
    ClockGuard guard;
    SignalRig rig (136, 44100);
    rig.module->refreshParams();
    auto& seq = dynamic_cast<StepSeq&> (*rig.module);
    lumora::test::PassModule source (&rig.root);
    // This gives the trigger pin a source, while the blocks themselves are pushed straight into
    // the pin below.
    source.out->connect (seq.getTrigPin());

    // The first ten samples of the high block are set to 0, so its rise falls at index 10, inside
    // the block and not at its edge.
    std::vector<float> high (64, 1.0f), low (64, 0.0f);
    high[0] = high[1] = 0.0f;
    for (int i = 0; i < 10; ++i)
        high[(size_t) i] = 0.0f;

    // A trigger at block sample 10 when the clock stands at 100000.
    GlobalClock::instance().setSamplePosition (100000);
    EXPECT_EQ (seq.getTrigPin()->push (high.data(), 64), 0);
    // The trigger time is the clock position at the block's start plus the offset of the rise:
    // 100000 + 10.
    EXPECT_EQ (seq.getTriggerTime(), 100010);
    // Steps now count from the trigger and not from position 0, so three step lengths later is
    // step 3 and the trigger sample itself is step 0.
    EXPECT_EQ (tickAt (rig, 100010 + 4410 * 3), 3.0f);
    EXPECT_EQ (tickAt (rig, 100010), 0.0f);

    // Staying high triggers nothing more; a block at or below the level re-arms.
    std::vector<float> allHigh (64, 1.0f);
    GlobalClock::instance().setSamplePosition (200000);
    // The previous block ended high, so this one holds no rise although the clock has moved on.
    // The old trigger time must stay.
    seq.getTrigPin()->push (allHigh.data(), 64);
    EXPECT_EQ (seq.getTriggerTime(), 100010);
    seq.getTrigPin()->push (low.data(), 64);
    EXPECT_EQ (seq.getTriggerTime(), 100010);
    GlobalClock::instance().setSamplePosition (300000);
    seq.getTrigPin()->push (allHigh.data(), 64);
    // After the low block the first sample is already the rise, so the offset is 0 and the trigger
    // time equals the clock position.
    EXPECT_EQ (seq.getTriggerTime(), 300000);

    // A latency probe answers the latency it was given.
    EXPECT_EQ (seq.getTrigPin()->push (nullptr, 0), 0);
    EXPECT_EQ (seq.getTrigPin()->deliver (nullptr, 0, 17, false), 17);
}

//==============================================================================
TEST (MelodySeq, AllFourIdsBuildTheSameModule)
{
    for (int typeId : {172, 173, 174, 181})
    {
        SCOPED_TRACE (typeId);
        SignalRig rig (typeId);
        // The pointer cast is checked first, because the reference cast below throws on a wrong
        // type.
        ASSERT_NE (dynamic_cast<MelodySeq*> (rig.module.get()), nullptr);
        auto& seq = dynamic_cast<MelodySeq&> (*rig.module);
        EXPECT_EQ (seq.getStepCount(), 128);
        EXPECT_EQ (seq.findParam ("Scale")->getCurrentText (false), "Major");
        EXPECT_EQ (seq.getParams().size(), 12u);
    }
}

TEST (MelodySeq, MainNoteAtFullChanceGivesItsSemitoneInEveryOctaveOfTheRange)
{
    ClockGuard guard;
    SignalRig rig (181);
    // With the default major scale, main note 3 is the third scale note, 4 semitones up. Octave 3
    // starts at note 36, so each step must be note 40.
    rig.set ({{"Octave", 3.0f}, {"Range", 12.0f}, {"MainChance", 100.0f}, {"MainNote", 3.0f}, {"Density", 1.0f}});
    auto& seq = dynamic_cast<MelodySeq&> (*rig.module);
    tickAt (rig, 0);

    // Note 9 is 13.75 Hz, so note 40 lies 31 semitones higher at about 82.4 Hz, a period of 12.13
    // ms. The twelfth is a float on purpose: the periods below are compared exactly, and a double
    // twelfth could change the last bits.
    const float note40 = (float) (1000.0 / (13.75 * std::pow (2.0, 31.0 * (double) 0.083333336f)));
    EXPECT_NEAR (note40, 12.13f, 0.01f);

    for (int k = 0; k < 128; ++k)
    {
        EXPECT_TRUE (seq.isSounding (k));
        EXPECT_EQ (seq.getPeriod (k), note40) << k;
    }

    // Range 24: some steps an octave up, none elsewhere. A new main note draws a new melody.
    rig.set ({{"Range", 24.0f}, {"MainNote", 5.0f}});
    tickAt (rig, 64);
    // Main note 5 of the major scale is 7 semitones up: 36 + 7 = 43, and 55 is the same note an
    // octave higher.
    const float note43 = MelodySeq::periodOfNote (43), note55 = MelodySeq::periodOfNote (55);
    int up = 0;

    for (int k = 0; k < 128; ++k)
    {
        EXPECT_TRUE (seq.getPeriod (k) == note43 || seq.getPeriod (k) == note55) << k;
        up += seq.getPeriod (k) == note55 ? 1 : 0;
    }

    // If both octaves are equally likely, about 64 of 128 steps go up. The bounds lie so far from
    // that mean that a random draw practically never crosses them.
    EXPECT_GT (up, 20);
    EXPECT_LT (up, 108);
}

TEST (MelodySeq, RandomNotesStayInTheScaleAndDensityMakesRests)
{
    ClockGuard guard;
    const int scaleCount = 7;

    for (int scale = 0; scale < scaleCount; ++scale)
    {
        SCOPED_TRACE (scale);
        SignalRig rig (181);
        rig.set ({{"Scale", (float) scale}, {"Octave", 2.0f}, {"Range", 36.0f}, {"Density", 1.0f}});
        auto& seq = dynamic_cast<MelodySeq&> (*rig.module);
        tickAt (rig, 0);

        for (int k = 0; k < 128; ++k)
        {
            ASSERT_TRUE (seq.isSounding (k));
            // Turns the period back into a note number: 1000 / period is the frequency, and each
            // doubling above 13.75 Hz adds 12 to note 9. A period of 12.13 ms gives 82.4 Hz and so
            // note 40.
            const double note = 9.0 + 12.0 * std::log2 (1000.0 / (13.75 * seq.getPeriod (k)));
            // Octave 2 starts at note 24, so a range of 36 allows semitones 0 to 35.
            const int semitone = (int) std::lround (note) - 24;
            EXPECT_NEAR (note, std::round (note), 1e-3);
            EXPECT_GE (semitone, 0);
            EXPECT_LT (semitone, 36);
            EXPECT_TRUE (MelodySeq::inScale (scale, semitone % 12)) << semitone;
        }
    }

    SignalRig sparse (181);
    sparse.set ({{"Density", 0.5f}});
    auto& seq = dynamic_cast<MelodySeq&> (*sparse.module);
    tickAt (sparse, 0);
    int rests = 0;

    for (int k = 0; k < 128; ++k)
        if (!seq.isSounding (k))
        {
            ++rests;
            // A rest keeps the period before it (5 ms before the first note).
            EXPECT_EQ (seq.getPeriod (k), k == 0 ? 5.0f : seq.getPeriod (k - 1));
        }

    // Half density should give about 64 rests in 128 steps; the wide bounds leave room for the
    // random draw.
    EXPECT_GT (rests, 30);
    EXPECT_LT (rests, 100);
}

TEST (MelodySeq, GateOpensForTheWidthShareOfASoundingStep)
{
    ClockGuard guard;
    SignalRig rig (181);
    rig.set ({{"Density", 1.0f}, {"GateWidth", 0.25f}});

    // 100 ms at 48000: 4800 samples a step; the gate is taken at each slice's start.
    EXPECT_EQ (tickAt (rig, 4800 * 7, 1), 1.0f);
    // A quarter of 4800 samples is 1200, so offset 1199 is still open and 1200 is closed. The
    // slice starting at 1199 reaches past the closing point but keeps the value taken at its
    // start.
    EXPECT_EQ (tickAt (rig, 4800 * 7 + 1199, 1), 1.0f);
    EXPECT_EQ (tickAt (rig, 4800 * 7 + 1200, 1), 0.0f);
    EXPECT_EQ (tickAt (rig, 4800 * 8 - 64, 1), 0.0f);
}

TEST (MelodySeq, RandomizeDrawsOneNewMelodyAtTheNextCycleStart)
{
    ClockGuard guard;
    SignalRig rig (181);
    // Four steps of 4800 samples make a cycle of 19200. The wide range offers many notes, so a
    // redraw is unlikely to repeat all four.
    rig.set ({{"NumSteps", 4.0f}, {"Density", 1.0f}, {"Range", 48.0f}});
    auto& seq = dynamic_cast<MelodySeq&> (*rig.module);
    tickAt (rig, 0);
    std::vector<float> first;

    for (int k = 0; k < 4; ++k)
        first.push_back (seq.getPeriod (k));

    rig.set ({{"Randomize", 1.0f}});
    tickAt (rig, 4800); // inside the cycle: nothing yet
    EXPECT_EQ (seq.getPeriod (0), first[0]);
    EXPECT_EQ (rig.module->findParam ("Randomize")->getValue(), 1.0f);

    // This slice covers 19168 to 19231 and so contains the cycle start at 19200. The module
    // redraws here and puts Randomize back to 0, which limits one request to one new melody.
    tickAt (rig, 4 * 4800 - 32); // the block in which the next cycle begins
    EXPECT_EQ (rig.module->findParam ("Randomize")->getValue(), 0.0f);
    bool changed = false;

    // A single step may draw its old note again, so one difference among the four is enough.
    for (int k = 0; k < 4; ++k)
        changed |= seq.getPeriod (k) != first[(size_t) k];

    EXPECT_TRUE (changed);
}

TEST (MelodySeq, NoStepsCountsAsOneAndGrowingTheCountDrawsTheNewSteps)
{
    ClockGuard guard;
    SignalRig rig (181);
    rig.set ({{"NumSteps", 0.0f}, {"Density", 1.0f}});
    auto& seq = dynamic_cast<MelodySeq&> (*rig.module);
    EXPECT_EQ (seq.getStepCount(), 1);
    tickAt (rig, 4800 * 5);
    // Position 24000 is five steps in, and 5 modulo 1 is 0. With 16 steps the same position gives
    // step 5 below.
    EXPECT_EQ (seq.getCurrentStep(), 0);
    const float only = seq.getPeriod (0);
    EXPECT_GT (only, 0.0f);

    // Steps 2.. were never drawn; growing the count draws them.
    rig.set ({{"NumSteps", 16.0f}});
    tickAt (rig, 4800 * 5);
    EXPECT_EQ (seq.getCurrentStep(), 5);

    for (int k = 0; k < 16; ++k)
    {
        EXPECT_GT (seq.getPeriod (k), 0.0f);
        EXPECT_EQ (rig.sink (0).left.back(), seq.getPeriod (5));
    }
}

TEST (Sequencers, NoTickOrTriggerAllocatesEvenWhenTheMelodyIsRedrawn)
{
    ClockGuard guard;

    for (int typeId : {136, 137, 138, 172, 181})
    {
        SCOPED_TRACE (typeId);
        SignalRig rig (typeId);
        // At 48000 Hz a 1 ms step is 48 samples, shorter than the 64-sample slice, so the steps
        // keep changing during the run.
        rig.set ({{"StepTime", 1.0f}});
        std::vector<float> pulse (64, 0.0f);
        // A single high sample rises and falls within the block, so the trigger is armed again for
        // the next one.
        pulse[5] = 1.0f;
        tickAt (rig, 0);
        rig.clearSinks();
        // The parameters are looked up before the counter exists, so that the searches by name are
        // not counted.
        auto* stepTime = rig.module->findParam ("StepTime");
        auto* randomize = rig.module->findParam ("Randomize");

        lumora::test::AllocationCounter scope;

        for (int k = 0; k < 200; ++k)
        {
            GlobalClock::instance().setSamplePosition (k * 64);
            // Alternating between two values makes each pass a real change of the step length.
            stepTime->setValue (k % 2 == 0 ? 1.0f : 2.0f, ChangeCode::valueChanged);

            // StepSeq has no Randomize parameter, so the lookup gave null for those ids. For the
            // melody ids it is set again on each pass, because a redraw clears it.
            if (randomize != nullptr)
                randomize->setValue (1.0f, ChangeCode::valueChanged);

            rig.module->paramClockTick (64);
            rig.module->getInputPinsM().front()->deliver (pulse.data(), 64, 0, false);
            rig.module->tick (64);
        }

        EXPECT_EQ (scope.count(), 0u);
    }
}
