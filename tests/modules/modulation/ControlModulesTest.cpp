/*
 * Checks the modules that put constants, converted tempo, frequency and note values, and
 * range-mapped display values onto modulation pins. A test builds a ModulationGraph, creates
 * modules by type id, attaches sinks to their outputs and sets parameters. It then drives the
 * modules by whole slices or by direct clock and tick calls and reads what the sinks kept. A
 * parameter change reaches a sink only after the module has been driven, so the set, clear, drive,
 * check order matters. The host sync switch of RangeDisplay is shared by the whole process, so its
 * fixture resets it around the tests.
 */
#include "AllocationCounter.h"
#include "ModulationTestGraph.h"

#include "engine/clock/HostInfo.h"
#include "engine/core/ChangeCodes.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "modules/modulation/RangeDisplay.h"
#include "modules/modulation/UserControls.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace lumora::test;

// The module is converted to its observer base first because the clock lists are searched for
// observer addresses. The search compares pointers only, and a module counts as registered when it
// is on either the slow or the block list.
bool onAnyClockList (CompoundModule& root, ADspModule* module)
{
    auto& clock = root.getRootParamClock();
    const auto* observer = static_cast<ParamClockObserver*> (module);
    const auto has = [observer] (const auto& list)
    { return std::find (list.begin(), list.end(), observer) != list.end(); };
    return has (clock.getSlowModules()) || has (clock.getBlockModules());
}

// An empty vector fails, because all_of alone is true for no samples and a silent sink would then
// pass. The comparison is exact, so a NaN sample fails too.
bool allEqual (const std::vector<float>& samples, float value)
{
    return !samples.empty() && std::all_of (samples.begin(), samples.end(), [value] (float x) { return x == value; });
}

//==============================================================================
struct UserCase
{
    int typeId;
    const char* className;
    const char* paramName;
    float min, max, defaultValue;
    float firstValue;   // what a fresh module writes
    float set, written; // a value set, and what "Out" then carries
    // The module and its value parameter have separate help keys, and they can differ: the decibel
    // control pairs "nohelp" with "VolParam".
    const char* moduleKey;
    const char* paramKey;
};

TEST (UserControls, EachMemberWritesItsConvertedValueWithinItsRange)
{
    // Most set values lie outside the range to show the clamping: 5000 becomes 1000, -3 becomes 0
    // and 10 Hz becomes 20 Hz. The decibel row shows the conversion to gain instead: the default 1
    // dB gives 10^(1/20), about 1.122, and -20 dB gives 10^(-20/20) = 0.1.
    const UserCase cases[] = {
        {10002, "UserControl", "Val", -1000.0f, 1000.0f, 2.0f, 2.0f, 5000.0f, 1000.0f, "nohelp", "nohelp"},
        {10004, "UserControlFloat", "Value", 0.0f, 20000.0f, 0.0f, 0.0f, -3.0f, 0.0f, "UserControlFloat",
         "UserControlFloatA"},
        {10005, "UserControlInt", "Value", -2147483648.0f, 2147483648.0f, 0.0f, 0.0f, 7.0f, 7.0f, "UserControlInt",
         "UserControlIntA"},
        {10006, "UserControlDb", "Value", -30.0f, 30.0f, 1.0f, (float) std::pow (10.0, 0.05), -20.0f, 0.1f, "nohelp",
         "VolParam"},
        {9002, "UserControlFrequency", "Value", 20.0f, 20000.0f, 200.0f, 200.0f, 10.0f, 20.0f, "UserControlFrequency",
         "UserControlFrequency"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.className);
        // A fresh graph for each row starts the clock anew, so the count of 16 slices below is
        // exact and no earlier control is left running.
        ModulationGraph graph;
        auto* control = graph.add<UserControl> (c.typeId);
        ASSERT_NE (control, nullptr);
        auto& sink = graph.listen (control->getOutput());

        EXPECT_EQ (control->getClassName(), c.className);
        auto* param = control->getValueParam();
        EXPECT_EQ (param->getName(), c.paramName);
        EXPECT_EQ (param->getMin(), c.min);
        EXPECT_EQ (param->getMax(), c.max);
        EXPECT_EQ (param->getValue(), c.defaultValue);
        EXPECT_EQ (control->getHelpKey(), c.moduleKey);
        EXPECT_EQ (param->getHelpKey(), c.paramKey);
        EXPECT_TRUE (control->needsTick());

        // The slow list: one block every 16th slice.
        graph.slices (16);
        EXPECT_EQ (sink.blocks, 1);
        ASSERT_EQ (sink.samples.size(), 64u);
        EXPECT_FLOAT_EQ (sink.samples[0], c.firstValue);
        EXPECT_TRUE (allEqual (sink.samples, sink.samples[0]));

        param->setValue (c.set, ChangeCode::valueChanged);
        // Clearing after the set drops anything received so far, so the value checked below must
        // come from the slices that follow.
        sink.clear();
        graph.slices (16);
        EXPECT_FLOAT_EQ (sink.last(), c.written);

        // A refresh writes an empty block.
        sink.clear();
        control->refreshParams();
        EXPECT_EQ (sink.emptyBlocks, 1);
        EXPECT_TRUE (sink.samples.empty());
    }
}

TEST (UserControls, WidenedRangesHoldAndTheIntegerTruncatesTowardZero)
{
    ModulationGraph graph;
    auto* plain = graph.add<UserControl> (10002);
    auto* integer = graph.add<UserControl> (10005);
    ASSERT_NE (plain, nullptr);
    ASSERT_NE (integer, nullptr);

    // An algorithm may widen the plain control to any finite bounds.
    plain->getValueParam()->setMin (-1.0e30f);
    plain->getValueParam()->setMax (1.0e30f);
    plain->getValueParam()->setValue (5000.0f, ChangeCode::valueChanged);
    EXPECT_EQ (plain->getValueParam()->getValue(), 5000.0f);

    // Truncation differs from rounding down only below zero: -2.9 gives -2, where a floor would
    // give -3.
    EXPECT_EQ (integer->convert (2.9f), 2.0f);
    EXPECT_EQ (integer->convert (-2.9f), -2.0f);
    // The bounds of the kind stay within the int range instead of overflowing it.
    EXPECT_EQ (integer->convert (2147483648.0f), 2147483647.0f);
    // The lower bound is exactly the smallest int and passes unchanged. The upper one, 2 to the
    // 31st, is one more than the largest int; as a float literal 2147483647 rounds to 2147483648,
    // so the two compare equal.
    EXPECT_EQ (integer->convert (-2147483648.0f), -2147483648.0f);
    // NaN has no integer counterpart, so the conversion must map it to a fixed value, here 0.
    EXPECT_EQ (integer->convert (std::nanf ("")), 0.0f);
}

TEST (UserControls, DestroyedControlsLeaveTheParameterClock)
{
    for (const int typeId : {10002, 10004, 10005, 10006, 9002, 94, 95, 96})
    {
        SCOPED_TRACE (typeId);
        ModulationGraph graph;
        auto* module = graph.root.addModule (typeId, {});
        ASSERT_NE (module, nullptr);
        // Finding the module while it lives proves that the search works, so the negative result
        // after the deletion means something.
        EXPECT_TRUE (onAnyClockList (graph.root, module));

        // From here on the module pointer is used only as an address to look for. The 32 slices
        // below cover two rounds of the slow list, so both lists are walked after the deletion.
        graph.root.deleteAllModules();
        EXPECT_FALSE (onAnyClockList (graph.root, module));
        graph.slices (32); // a clock still holding the module would reach freed memory here
    }
}

//==============================================================================
TEST (TempoControl, TheHostTempoAndTheNoteLengthGiveMilliseconds)
{
    ModulationGraph graph;
    auto* control = graph.add<TempoControl> (94);
    ASSERT_NE (control, nullptr);
    auto& sink = graph.listen (control->getOutput());
    EXPECT_EQ (control->getHelpKey(), "TempoControl");

    struct Case
    {
        double hostTempo;
        int unit;
        float length;
        float expected;
    };

    // The result is 60000 / tempo x unit x length. At 120 a beat lasts 500 ms, so 500 / 16 x 4 =
    // 125. In the last row a beat lasts 3000 ms and unit 2 works out at a sixth of a beat: 3000 /
    // 6 x 512 = 256000.
    const Case cases[] = {
        {120.0, 0, 4.0f, 125.0f}, // "1/16" x 4
        {120.0, 5, 3.0f, 750.0f}, // "1/2" x 3: three half beats
        {120.0, 3, 1.0f, 125.0f}, // "1/4" of a beat
        {300.0, 0, 4.0f, 50.0f},  // beyond the parameter's range, the host tempo still drives it
        {20.0, 2, 512.0f, 256000.0f},
    };

    for (const auto& c : cases)
    {
        graph.root.getHostInfo()->setTempo (c.hostTempo);
        control->getUnitParam()->setIndex (c.unit, ChangeCode::valueChanged);
        control->getLengthParam()->setValue (c.length, ChangeCode::valueChanged);
        sink.clear();
        // Ticking the control directly gives one block at once, without waiting for the sixteenth
        // slice of the slow list.
        control->paramClockTick (64);
        ASSERT_EQ (sink.samples.size(), 64u);
        EXPECT_FLOAT_EQ (sink.samples[0], c.expected) << c.hostTempo << " " << c.unit << " " << c.length;
    }

    // The parameter shows the host tempo clamped to its range.
    EXPECT_EQ (control->getTempoParam()->getValue(), 30.0f);

    // Only a change recomputes.
    graph.root.getHostInfo()->setTempo (120.0);
    control->getUnitParam()->setIndex (0, ChangeCode::valueChanged);
    control->getLengthParam()->setValue (4.0f, ChangeCode::valueChanged);
    // This tick takes in the three changes above, so the count read next is a settled baseline for
    // the tick without changes.
    control->paramClockTick (64);
    const int computed = control->getComputations();
    control->paramClockTick (64);
    EXPECT_EQ (control->getComputations(), computed);
    control->getLengthParam()->setValue (5.0f, ChangeCode::valueChanged);
    control->paramClockTick (64);
    EXPECT_EQ (control->getComputations(), computed + 1);
    // 500 / 16 x 5 = 156.25.
    EXPECT_FLOAT_EQ (control->getResult(), 156.25f);
}

TEST (FreqAndNoteControls, PeriodsAndNoteFrequencies)
{
    ModulationGraph graph;
    auto* freq = graph.add<FreqControl> (95);
    auto* note = graph.add<NoteControl> (96);
    ASSERT_NE (freq, nullptr);
    ASSERT_NE (note, nullptr);
    auto& period = graph.listen (freq->getOutput());
    auto& msec = graph.listen (note->getMsecOutput());
    auto& hz = graph.listen (note->getHzOutput());

    freq->paramClockTick (64);
    // The period is 1000 / frequency in milliseconds, so the 100 here means a default of 10 Hz,
    // and the lowest frequency, 0.01 Hz, gives 100000.
    EXPECT_FLOAT_EQ (period.last(), 100.0f);
    freq->getFreqParam()->setValue (0.0f, ChangeCode::valueChanged); // clamped to 0.01
    freq->paramClockTick (64);
    EXPECT_FLOAT_EQ (period.last(), 100000.0f);

    struct Case
    {
        int note, octave;
        double hz;
    };

    // Equal temperament from A5 = 440 Hz, an independent closed form.
    const Case cases[] = {{9, 5, 440.0}, {9, 6, 880.0}, {0, 3, 0.0}, {0, 0, 0.0}, {11, 9, 0.0}};

    for (const auto& c : cases)
    {
        note->getNoteParam()->setIndex (c.note, ChangeCode::valueChanged);
        note->getOctaveParam()->setValue ((float) c.octave, ChangeCode::valueChanged);
        note->paramClockTick (64);
        // 12 x octave + note counts semitones, and note 9 in octave 5 is number 69, which makes
        // the exponent 0 and the result 440. The tolerance is relative, because the frequencies
        // span from about 8 to 7900 Hz and are stored as floats.
        const double expected = 440.0 * std::pow (2.0, (12.0 * c.octave + c.note - 69.0) / 12.0);
        EXPECT_NEAR (hz.last(), expected, expected * 1.0e-6) << c.note << " " << c.octave;
        EXPECT_NEAR (msec.last(), 1000.0 / expected, 1000.0 / expected * 1.0e-6);
    }

    // Fixed values check the static function directly, without the parameters, the pins or the
    // formula above.
    EXPECT_NEAR (NoteControl::noteFrequency (0, 3), 65.406, 0.001);
    EXPECT_NEAR (NoteControl::noteFrequency (0, 0), 8.176, 0.001);
    EXPECT_NEAR (NoteControl::noteFrequency (11, 9), 7902.1, 0.1);

    // A refresh writes empty blocks to every pin.
    msec.clear();
    hz.clear();
    note->refreshParams();
    EXPECT_EQ (msec.emptyBlocks, 1);
    EXPECT_EQ (hz.emptyBlocks, 1);
}

//==============================================================================
class RangeDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The switch is cleared before the display is created, so a value left on by another test
        // cannot make the values snap to note lengths.
        RangeDisplay::hostSyncSwitch().store (false);
        display = graph.add<RangeDisplay> (162);
        ASSERT_NE (display, nullptr);
        // This refresh runs before a test attaches a sink, so whatever it writes is missing from
        // the block counts.
        graph.root.refreshParams();
    }

    void TearDown() override { RangeDisplay::hostSyncSwitch().store (false); }

    // Sets the parameters without running a tick. The text and parse checks read the result
    // straight away, so formatting must work from the parameters as they stand. The value itself
    // is left alone, and the caller chooses one that fits the output range.
    void configure (int units, float dispMin, float dispMax, float outMin, float outMax)
    {
        display->getUnitsParam()->setIndex (units, ChangeCode::valueChanged);
        display->getDispMinParam()->setValue (dispMin, ChangeCode::valueChanged);
        display->getDispMaxParam()->setValue (dispMax, ChangeCode::valueChanged);
        display->getOutMinParam()->setValue (outMin, ChangeCode::valueChanged);
        display->getOutMaxParam()->setValue (outMax, ChangeCode::valueChanged);
    }

    // Formats the given number without storing it. The number is in output units, and the text
    // shows it mapped to the display range.
    juce::String textOf (float value) { return display->getValueParam()->format (value, false); }

    ModulationGraph graph;
    RangeDisplay* display = nullptr;
};

TEST_F (RangeDisplayTest, TheValueReachesOutOnlyThroughTheTick)
{
    auto& sink = graph.listen (display->getOutput());
    EXPECT_TRUE (display->needsSecondRefresh());

    display->getValueParam()->setValue (50.0f, ChangeCode::valueChanged);
    EXPECT_EQ (sink.blocks, 0); // stored, not written from the setting thread
    // The display range is 0..1 and the output range 0..100 by default, so 50 reads as 0.5, while
    // the pin below carries the 50 itself.
    EXPECT_EQ (textOf (50.0f), "0.500");

    graph.slice();
    EXPECT_EQ (sink.blocks, 1);
    EXPECT_EQ (sink.samples.size(), 64u);
    EXPECT_TRUE (allEqual (sink.samples, 50.0f));

    // Nothing changed: nothing more is written.
    graph.slices (3);
    EXPECT_EQ (sink.blocks, 1);

    // The output range bounds the value.
    display->getValueParam()->setValue (500.0f, ChangeCode::valueChanged);
    graph.slice();
    EXPECT_EQ (sink.last(), 100.0f);
}

TEST_F (RangeDisplayTest, TextsOfEachKind)
{
    struct Case
    {
        int units;
        float dispMin, dispMax, outMin, outMax, value;
        const char* text;
    };

    // A value's position in the output range is carried over to the display range: 10 in 0..100 is
    // a tenth of the way, and a tenth of -10..10 is -8. The plain kind drops decimals as the
    // number grows, and a negative number keeps three. The integer, ms and Hz texts cut off the
    // fraction: 99.9 gives "99", 999.9 gives "999ms" and 440.5 gives "440 Hz".
    const Case cases[] = {
        {0, 0.0f, 1.0f, 0.0f, 100.0f, 50.0f, "0.500"},
        {0, 0.0f, 100.0f, 0.0f, 100.0f, 5.0f, "5.00"},
        {0, 0.0f, 100.0f, 0.0f, 100.0f, 50.0f, "50.0"},
        {0, -10.0f, 10.0f, 0.0f, 100.0f, 10.0f, "-8.000"},
        {1, 0.0f, 100.0f, 0.0f, 1.0f, 0.999f, "99"},
        {1, 0.0f, 3.0e38f, 0.0f, 1.0f, 1.0f, "2147483647"}, // beyond the int range: clamped
        {2, 0.0f, 20000.0f, 0.0f, 20000.0f, 1500.0f, "1.50s"},
        {2, 0.0f, 20000.0f, 0.0f, 20000.0f, 999.9f, "999ms"},
        {2, 0.0f, 20000.0f, 0.0f, 20000.0f, 12000.0f, "12.0s"},
        {3, -60.0f, 0.0f, 0.0f, 1.0f, 0.5f, "-30.0 dB"},
        {4, 0.0f, 1.0f, 0.0f, 1.0f, 0.25f, "25%"},
        {5, 0.0f, 20000.0f, 0.0f, 20000.0f, 9999.0f, "10.0 kHz"},
        {5, 0.0f, 20000.0f, 0.0f, 20000.0f, 9998.0f, "10.00 kHz"},
        {5, 0.0f, 20000.0f, 0.0f, 20000.0f, 440.5f, "440 Hz"},
    };

    for (const auto& c : cases)
    {
        configure (c.units, c.dispMin, c.dispMax, c.outMin, c.outMax);
        EXPECT_EQ (textOf (c.value), c.text) << c.units << " " << c.value;
    }

    // Percent follows the curve.
    configure (4, 0.0f, 1.0f, 0.0f, 1.0f);
    // On the linear curve 0.6 of the range would read 60%, so the 22% shows that the curve is
    // applied before the text is made.
    display->getValueParam()->setCurve (2);
    EXPECT_EQ (textOf (0.6f), "22%");
}

TEST_F (RangeDisplayTest, TextIsReadInDisplayUnits)
{
    auto* value = display->getValueParam();
    // Parsing runs the mapping backwards, from display range to output range: 10000 of 20000 is
    // half, which is 0.5 in 0..1.
    configure (5, 0.0f, 20000.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ (value->parse ("2.5 kHz"), 2.5f / 20000.0f); // the units after the number are ignored
    EXPECT_FLOAT_EQ (value->parse ("10000"), 0.5f);

    // A percentage refers to the output range, so 25 of 0..200 is 50.
    configure (4, 0.0f, 1.0f, 0.0f, 200.0f);
    EXPECT_FLOAT_EQ (value->parse ("25"), 50.0f);

    configure (1, 0.0f, 10.0f, 0.0f, 100.0f);
    EXPECT_FLOAT_EQ (value->parse ("3"), 30.0f);

    // Bad text and an empty display range keep the value, with a log line.
    platform::ScopedLogCapture log;
    // 40 is the value to fall back on. Parse returns the current value when it can't work out a
    // new one.
    value->setValue (40.0f, ChangeCode::valueChanged);
    EXPECT_EQ (value->parse ("fast"), 40.0f);
    EXPECT_TRUE (log.contains ("holds no number"));
    // With both display bounds at 5 the width is 0, and no position can be computed from a
    // division by it.
    configure (0, 5.0f, 5.0f, 0.0f, 100.0f);
    EXPECT_EQ (value->parse ("7"), 40.0f);
    EXPECT_TRUE (log.contains ("display range is empty"));
}

TEST_F (RangeDisplayTest, HostSyncSnapsToNoteLengthsAndFollowsTheTempo)
{
    auto* second = graph.add<RangeDisplay> (162);
    ASSERT_NE (second, nullptr);
    auto& sink = graph.listen (display->getOutput());
    auto& secondSink = graph.listen (second->getOutput());
    // The second display was added after the fixture's refresh, so it needs one of its own before
    // it is used.
    graph.root.refreshParams();

    for (auto* d : {display, second})
    {
        d->getUnitsParam()->setIndex (2, ChangeCode::valueChanged);
        // The default output maximum of 100 would bound the 300 set next, so the range is widened
        // first.
        d->getOutMaxParam()->setValue (100000.0f, ChangeCode::valueChanged);
        d->getValueParam()->setValue (300.0f, ChangeCode::valueChanged);
    }

    graph.slice();
    EXPECT_EQ (sink.last(), 300.0f);

    // Switching host sync on the first makes the second snap as well.
    display->getHostSyncParam()->setIndex (1, ChangeCode::valueChanged);
    EXPECT_TRUE (RangeDisplay::hostSyncSwitch().load());
    graph.slice();
    // At 120 a quarter note lasts 500 ms and its triplet two thirds of that, 333.3 ms. Only the
    // first display was switched, but both sinks show the snapped time because the switch is
    // shared.
    EXPECT_NEAR (sink.last(), 1000.0f / 3.0f, 1.0e-3);
    EXPECT_NEAR (secondSink.last(), 1000.0f / 3.0f, 1.0e-3);
    EXPECT_EQ (display->getValueParam()->getNoteText(), "1/4 t");
    EXPECT_EQ (textOf (300.0f), "1/4 t");

    struct Case
    {
        float value, written;
        const char* note;
    };

    // The snap does not go to the nearest length: 260 becomes the quarter triplet of 333.3,
    // although an eighth of 250 is closer. 500, 2500 and 0 give a whole bar, four beats of 500 ms.
    const Case cases[] = {{500.0f, 2000.0f, "1 bar"},
                          {2500.0f, 2000.0f, "1 bar"},
                          {10.0f, 62.5f, "1/32"},
                          {260.0f, 1000.0f / 3.0f, "1/4 t"},
                          {0.0f, 2000.0f, "1 bar"}};

    for (const auto& c : cases)
    {
        EXPECT_NEAR (display->hostSyncValue (c.value), c.written, 1.0e-3) << c.value;
        // Computing the synced value also stores the name of the chosen note, so the text must be
        // read after the call and before the next one.
        EXPECT_EQ (display->getValueParam()->getNoteText(), c.note);
    }

    // The tempo halves: a synced time doubles.
    display->getValueParam()->setValue (300.0f, ChangeCode::valueChanged);
    graph.root.getHostInfo()->setTempo (60.0);
    // The stored values change as soon as the tempo is set, before any slice runs: 300 x 120 / 60
    // = 600. The output follows with the next tick, where 600 snaps to two thirds of a 1000 ms
    // beat.
    EXPECT_FLOAT_EQ (display->getValueParam()->getValue(), 600.0f);
    EXPECT_FLOAT_EQ (second->getValueParam()->getValue(), 600.0f);
    graph.slice();
    EXPECT_NEAR (sink.last(), 2000.0f / 3.0f, 1.0e-3); // "1/4 t" at 60
}

TEST_F (RangeDisplayTest, TheTickAllocatesNothing)
{
    graph.listen (display->getOutput());
    // The sink reserves its storage when it is created and the value is set before the counter
    // exists, so only the ticks are measured. The first tick has a changed value to write and the
    // second has none, which covers both paths.
    display->getValueParam()->setValue (20.0f, ChangeCode::valueChanged);
    AllocationCounter counter;
    display->tick (64);
    display->tick (64);
    EXPECT_EQ (counter.count(), 0u);
}

//==============================================================================
TEST (ControlModules, BlockPathsAllocateNothing)
{
    ModulationGraph graph;

    for (const int typeId : {10002, 10004, 10005, 10006, 9002, 94, 95, 96})
    {
        auto* module = graph.root.addModule (typeId, {});
        ASSERT_NE (module, nullptr);

        for (auto* out : module->getOutputPinsM())
            graph.listen (out);
    }

    // Sixteen slices take the slow list through one full round, so first-time work is over before
    // counting starts. The 64 counted slices add four more rounds.
    graph.slices (16);
    AllocationCounter counter;
    graph.slices (64);

    // The direct call runs each child's parameter tick once more, whichever list the child is on.
    for (auto* child : graph.root.getChildren())
        child->paramClockTick (64);

    EXPECT_EQ (counter.count(), 0u);
}
} // namespace
