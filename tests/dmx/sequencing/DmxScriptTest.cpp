// The script engine module in a real algorithm: channel units built around DMX channel modules,
// macro files in the data folder, the host's tempo and position from the root's transport record.

#include "dmx/sequencing/DmxScript.h"

#include "engine/clock/GlobalClock.h"
#include "engine/clock/HostInfo.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/AlgorithmText.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/EnumParam.h"
#include "engine/params/StringParam.h"
#include "platform/Log.h"

#include "AllocationCounter.h"
#include "TempFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** One channel unit's algorithm: a DMX channel whose value parameter is named `unit`, with the function given, beside
    the oscillator controls (other modules' parameters published under the names the script looks for). */
juce::String unitAlgorithm (const juce::String& unit, const juce::String& function)
{
    return "<ALGO name=\"U" + unit +
           "\">"
           "<MODULE id=\"11000\"><PARAM name=\"Channel\" val=\"1\" min=\"1\" max=\"8192\"/>"
           "<PARAM name=\"Mapping\" strval=\"\" min=\"0\" max=\"1\"/>"
           "<PARAM name=\"" +
           unit +
           "\" val=\"0\" min=\"0\" max=\"1\" visible=\"1\"/>"
           "<PARAM name=\"CanDim\" val=\"1\" min=\"0\" max=\"1\"/>"
           "<PARAM name=\"Function\" strval=\"" +
           function +
           "\" min=\"0\" max=\"1\" visible=\"1\"/></MODULE>"
           "<MODULE id=\"136\"><PARAM name=\"OscOn\" val=\"0\" min=\"0\" max=\"1\" visible=\"1\"/>"
           "<PARAM name=\"Milliseconds\" val=\"100\" min=\"0.1\" max=\"100000\" visible=\"1\"/>"
           "<PARAM name=\"OscLevel\" val=\"0\" min=\"0\" max=\"1\" visible=\"1\"/>"
           "<PARAM name=\"OscTiming\" val=\"0\" min=\"0\" max=\"1\" visible=\"1\"/>"
           "<PARAM name=\"OscPhase\" val=\"0\" min=\"0\" max=\"1\" visible=\"1\"/></MODULE>"
           "<MODULE id=\"11003\"><PARAM name=\"Speed\" val=\"250\" min=\"10\" max=\"10000\"/>"
           "<PARAM name=\"OscWave\" val=\"0\" min=\"0\" max=\"1\" visible=\"1\"/></MODULE>"
           "</ALGO>";
}

/** The algorithm: the script module, units 1 and 2 (fade), 12 (pan), 5 (colour), 6 (gobo), and unit 3 (fade) inside a
    compound that publishes nothing. */
juce::String scriptAlgorithm()
{
    return "V|13\n<ZARN4><ALGO name=\"Main\"><MODULE id=\"11004\"/>"
           "<MODULE id=\"20002\" cmname=\"U1\"/><MODULE id=\"20002\" cmname=\"U2\"/><MODULE id=\"20002\" "
           "cmname=\"U12\"/>"
           "<MODULE id=\"20002\" cmname=\"U5\"/><MODULE id=\"20002\" cmname=\"U6\"/><MODULE id=\"20002\" "
           "cmname=\"Wrap\"/>"
           "</ALGO><ALGO name=\"Wrap\"><MODULE id=\"20002\" cmname=\"U3\"/></ALGO>" +
           unitAlgorithm ("1", "fade") + unitAlgorithm ("2", "fade") + unitAlgorithm ("3", "fade") +
           unitAlgorithm ("12", "pan") + unitAlgorithm ("5", "colour") + unitAlgorithm ("6", "gobo") + "</ZARN4>\n";
}

class DmxScriptTest : public lumora::test::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        GlobalClock::instance().setSamplePosition (0);
        ASSERT_TRUE (loadAlgorithm (root, scriptAlgorithm(), {}));
        script = dynamic_cast<DmxScript*> (root.getChildren().front());
        ASSERT_NE (script, nullptr);
    }

    void TearDown() override { GlobalClock::instance().setSamplePosition (0); }

    void write (const juce::String& name, const juce::String& text) const
    {
        ASSERT_TRUE (scripts().createDirectory().wasOk());
        ASSERT_TRUE (scripts().getChildFile (name).replaceWithText (text, false, false, nullptr));
    }

    juce::File scripts() const { return folders.dataFolder().getChildFile ("DmxScripts"); }

    /** Sets "Script" and "Go" as a user would, then lets the message thread's pass read them. */
    void start (const juce::String& scriptName, int go)
    {
        script->getScriptParam()->setText (scriptName, false);
        script->getGoParam()->setIndex (go, ChangeCode::valueChanged);
        script->prepareBlock();
    }

    void ticks (int count)
    {
        for (int i = 0; i < count; ++i)
            script->tick (64);
    }

    /** Ticks until the predicate holds; the ticks taken, or -1 after `limit`. */
    template <typename Predicate> int ticksUntil (Predicate&& holds, int limit)
    {
        for (int t = 1; t <= limit; ++t)
        {
            script->tick (64);

            if (holds())
                return t;
        }

        return -1;
    }

    /** The parameter of that name in the unit whose channel value parameter is named `unit`. */
    ADspParam* unitParam (const juce::String& unit, const juce::String& name) const
    {
        std::vector<CompoundModule*> units;
        DmxScript::collectChannelUnits (root, units);

        for (auto* u : units)
            if (u->findParam (unit) != nullptr)
                return name.isEmpty() ? u->findParam (unit) : u->findParam (name);

        return nullptr;
    }

    float valueOf (const juce::String& unit, const juce::String& name = {}) const
    {
        auto* param = unitParam (unit, name);
        EXPECT_NE (param, nullptr) << unit << " " << name;
        return param != nullptr ? param->getValue() : NAN;
    }

    CompoundModule root{CompoundModule::typeId, "Main", 48000, nullptr, false};
    DmxScript* script = nullptr;
};

//==============================================================================
TEST_F (DmxScriptTest, FindsTheChannelUnitsOfTheAlgorithm)
{
    std::vector<CompoundModule*> units;
    DmxScript::collectChannelUnits (root, units);
    ASSERT_EQ (units.size(), 6u);

    // In child order, the unit inside the compound that publishes nothing last.
    ASSERT_NE (units.back()->findParam ("3"), nullptr);
    EXPECT_EQ (script->getGoParam()->getItems(), juce::StringArray ({"OFF", "Once", "Loop"}));
}

TEST_F (DmxScriptTest, CommandsSetTheParametersOfTheirUnits)
{
    // Values 0..9, then "Red" for 10..19.
    juce::StringArray names;

    for (int i = 0; i < 10; ++i)
        names.add (juce::String (i));

    for (int i = 0; i < 10; ++i)
        names.add ("Red");

    for (const char* unit : {"5", "6"})
        dynamic_cast<EnumParam*> (unitParam (unit, {}))->setItems (names);

    write ("cues.mac", "fade 255\n"
                       "fade 128 OscLevel\n"
                       "pan 51\n"
                       "colour Red\n"
                       "gobo Red\n"
                       "zone Front\n"
                       "osc 12 off 0.5 1:00 0\n"
                       "wait 1\n"
                       "osc 12 square 0.25 0.5 0.75\n"
                       "colour Blue\n");
    start ("cues.mac", DmxScript::goOnce);

    // The first command comes at the next bar line: from position 0 that is a whole bar (96000 samples).
    ticks (1499);
    EXPECT_EQ (valueOf ("1"), 0.0f);
    ticks (1);

    for (const char* unit : {"1", "2", "3"})
    {
        SCOPED_TRACE (unit);
        EXPECT_FLOAT_EQ (valueOf (unit), 1.0f);
        EXPECT_NEAR (valueOf (unit, "OscLevel"), 0.502f, 0.0005f);
    }

    EXPECT_NEAR (valueOf ("12"), 0.2f, 1.0e-6f);
    EXPECT_EQ (dynamic_cast<EnumParam*> (unitParam ("5", {}))->getIndex (false, false), 14);
    EXPECT_EQ (dynamic_cast<EnumParam*> (unitParam ("6", {}))->getIndex (false, false), 10);
    EXPECT_EQ (script->getZone(), "Front");

    EXPECT_EQ (valueOf ("12", "OscOn"), 0.0f);
    EXPECT_EQ (valueOf ("12", "OscTiming"), 1.0f);
    EXPECT_FLOAT_EQ (valueOf ("12", "OscLevel"), 0.5f);
    EXPECT_FLOAT_EQ (valueOf ("12", "Milliseconds"), 60000.0f);
    EXPECT_EQ (valueOf ("12", "OscPhase"), 0.0f);

    // After the one-second wait: the oscillator on, square, and "Blue" (not a value name) changes nothing.
    ticks (750);
    EXPECT_EQ (valueOf ("12", "OscOn"), 1.0f);
    EXPECT_EQ (dynamic_cast<EnumParam*> (unitParam ("12", "OscWave"))->getIndex (false, false), 1);
    EXPECT_FLOAT_EQ (valueOf ("12", "OscLevel"), 0.25f);
    EXPECT_FLOAT_EQ (valueOf ("12", "Milliseconds"), 500.0f);
    EXPECT_FLOAT_EQ (valueOf ("12", "OscPhase"), 0.75f);
    EXPECT_EQ (dynamic_cast<EnumParam*> (unitParam ("5", {}))->getIndex (false, false), 14);
}

TEST_F (DmxScriptTest, WaitsFollowTheTempoFromCrLfFiles)
{
    // From position 0 the start waits one bar, then "wait 1/0" one more: two bars in all.
    write ("bars.mac", "fade 0\r\nwait 1/0\r\nfade 255\r\n");

    struct Case
    {
        double bpm;
        int ticksToLight;
    };

    for (const auto& c : {Case{120.0, 2 * 96000 / 64}, Case{60.0, 2 * 192000 / 64}})
    {
        SCOPED_TRACE (c.bpm);
        root.getHostInfo()->setTempo (c.bpm);
        unitParam ("1", {})->setValue (0.5f, ChangeCode::valueChanged);
        start ({}, DmxScript::goOff);
        start ("bars.mac", DmxScript::goOnce);
        EXPECT_EQ (ticksUntil ([this] { return valueOf ("1") == 1.0f; }, 20000), c.ticksToLight);
    }

    // A tempo change from 120 to 60 doubles the running wait: 100 ticks into the first bar, the
    // rest (96000 - 6400 samples) takes twice as long.
    root.getHostInfo()->setTempo (120.0);
    start ({}, DmxScript::goOff);
    start ("bars.mac", DmxScript::goOnce);
    ticks (100);
    EXPECT_EQ (script->getStack().current().waitSamples, 96000 - 6400);
    root.getHostInfo()->setTempo (60.0);
    script->tick (64);
    EXPECT_EQ (script->getStack().current().waitSamples, 2 * (96000 - 6400) - 64);
}

TEST_F (DmxScriptTest, TheFirstCommandWaitsForTheNextBarLine)
{
    // 2.5 bars into the song (4/4, 120 bpm, 48000 Hz): half a bar to the next bar line.
    write ("one.mac", "fade 255");
    root.getHostInfo()->setTempo (120.0);
    root.getHostInfo()->setPpqPosition (10.0);
    start ("one.mac", DmxScript::goOnce);
    EXPECT_EQ (ticksUntil ([this] { return valueOf ("1") == 1.0f; }, 5000), 48000 / 64);
}

TEST_F (DmxScriptTest, OnceStopsAndSaysSoLoopRunsOnOffHolds)
{
    write ("flash.mac", "fade 255\nwait 0.01\nfade 0\nwait 0.01");
    write ("plain.mac", "fade 255");

    // Once: after the last wait "Go" returns to OFF and "Executing" says "stopped".
    start ("flash.mac", DmxScript::goOnce);
    ticks (1500 + 30);
    EXPECT_EQ (script->getGoParam()->getIndex (false, false), DmxScript::goOnce); // the message thread has not run
    script->prepareBlock();
    EXPECT_EQ (script->getGoParam()->getIndex (false, false), DmxScript::goOff);
    EXPECT_EQ (script->getExecutingParam()->getRawText(), "stopped");

    // Stopped, the file stays loaded and nothing runs, however long.
    unitParam ("1", {})->setValue (0.5f, ChangeCode::valueChanged);
    ticks (3000);
    EXPECT_EQ (valueOf ("1"), 0.5f);

    // Loop: a macro with a wait flashes on; one without a wait runs once.
    start ("flash.mac", DmxScript::goLoop);
    ticks (1500);
    int changes = 0;
    float last = valueOf ("1");

    for (int t = 0; t < 300; ++t)
    {
        script->tick (64);
        changes += valueOf ("1") != last ? 1 : 0;
        last = valueOf ("1");
    }

    EXPECT_GE (changes, 8); // a change every 480 samples
    script->prepareBlock();
    EXPECT_EQ (script->getGoParam()->getIndex (false, false), DmxScript::goLoop);

    script->getGoParam()->setIndex (DmxScript::goOff, ChangeCode::valueChanged);
    start ("plain.mac", DmxScript::goLoop);
    ticks (1502);
    script->prepareBlock();
    EXPECT_EQ (script->getGoParam()->getIndex (false, false), DmxScript::goOff);
}

TEST_F (DmxScriptTest, HostileScriptNamesRunNothingAndSayWhy)
{
    const auto outside = folders.root().getChildFile ("outside.mac");
    ASSERT_TRUE (outside.replaceWithText ("fade 255"));
    write ("fine.mac", "fade 255");

    for (const char* name : {"../outside.mac", "../../outside.mac", "sub/fine.mac", "..", "nothing.mac"})
    {
        SCOPED_TRACE (name);
        platform::ScopedLogCapture log;
        unitParam ("1", {})->setValue (0.5f, ChangeCode::valueChanged);
        start (name, DmxScript::goOnce);
        EXPECT_EQ (log.getLines().size(), 1);
        EXPECT_TRUE (log.contains (name) || log.contains ("outside") || log.contains ("nothing"));
        ticks (1600);
        EXPECT_EQ (valueOf ("1"), 0.5f);
        start ({}, DmxScript::goOff);
    }

    // An absolute path in "Script" is allowed.
    start (outside.getFullPathName(), DmxScript::goOnce);
    ticks (1500);
    EXPECT_EQ (valueOf ("1"), 1.0f);
}

TEST_F (DmxScriptTest, TicksAllocateNothingWhileCommandsRun)
{
    write ("busy.mac", "fade 255\npan 3\ncolour 4\nosc 12 square 0.5 1/0 0\nrun inner.mac\nwait 0.5\nfade 0\nwait 1/0");
    write ("inner.mac", "zone Back\ntilt 9\ngobo 2");
    start ("busy.mac", DmxScript::goLoop);

    // The first tick takes the loaded script over; ticks from then on run the commands.
    script->tick (64);
    lumora::test::AllocationCounter counter;
    ticks (6000);
    root.getHostInfo()->setTempo (93.0);
    ticks (6000);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_NEAR (valueOf ("12"), 3.0f / 255.0f, 1.0e-6f);
    EXPECT_EQ (script->getZone(), "Back");
}
} // namespace

namespace
{
TEST_F (DmxScriptTest, ScriptsHandedOverWhileTheAudioThreadTicks)
{
    write ("a.mac", "fade 255\nwait 0.01\nfade 0\nwait 0.01");
    write ("b.mac", "pan 255\nrun a.mac\nwait 0.02");

    std::atomic<bool> stop{false};
    std::atomic<int> audioTicks{0};
    std::thread audio (
        [&]
        {
            while (!stop.load())
            {
                script->tick (64);
                audioTicks.fetch_add (1);
            }
        });

    // The message thread reloads again and again while the audio thread runs the scripts.
    const char* const names[] = {"a.mac", "b.mac", "", "missing.mac"};

    for (int i = 0; i < 400; ++i)
    {
        script->getScriptParam()->setText (names[i % 4], false);
        script->getGoParam()->setIndex (1 + i % 2, ChangeCode::valueChanged);
        script->prepareBlock();

        const int seen = audioTicks.load();

        while (audioTicks.load() < seen + 4)
            std::this_thread::yield();
    }

    // The last one is taken over and runs: "b.mac" looping, with "a.mac" inside.
    script->getScriptParam()->setText ("b.mac", false);
    script->getGoParam()->setIndex (DmxScript::goLoop, ChangeCode::valueChanged);
    script->prepareBlock();
    const int seen = audioTicks.load();

    while (audioTicks.load() < seen + 2000)
        std::this_thread::yield();

    stop = true;
    audio.join();
    script->prepareBlock();

    EXPECT_FLOAT_EQ (valueOf ("12"), 1.0f);
    EXPECT_EQ (script->getGoParam()->getIndex (false, false), DmxScript::goLoop);
}
} // namespace
