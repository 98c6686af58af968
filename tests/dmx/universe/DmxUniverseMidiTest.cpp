// The DMX universe's MIDI handling, tap tempo, footswitch and 8 ms timer.

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/modules/DmxSpeedParam.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/clock/GlobalClock.h"
#include "engine/clock/HostInfo.h"
#include "engine/graph/CompoundModule.h"
#include "engine/osc/OscillatorSync.h"
#include "engine/params/IntegerParam.h"
#include "platform/Locks.h"
#include "platform/Settings.h"
#include "video/SpaceFx.h"

#include "DmxUniverseFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The universe is made in SetUp, so a test that needs settings or modules in place earlier has to
// make it again itself. Messages go in through handleMidi, and the timer is driven by calling its
// callback by hand.
class MidiTest : public lumora::test::DmxUniverseFixture
{
protected:
    void SetUp() override
    {
        DmxUniverseFixture::SetUp();
        makeUniverse();
    }

    /** Three timer callbacks: the queued MIDI and one pass over the changed parameters. */
    void runTimerPass()
    {
        // Changed parameters are handled on every third callback, so three in a row include one
        // such pass wherever the count stood before.
        for (int k = 0; k < 3; ++k)
            universe->timerCallback();
    }

    std::uint8_t tableValue (int channel)
    {
        // The lock is held until the byte has been copied into the return value.
        const juce::ScopedLock sl (platform::channelTableLock());
        return DmxHandler::table().channelValues[(size_t) channel];
    }
};

//==============================================================================
TEST_F (MidiTest, TakesNotesAndControllersOnly)
{
    struct Case
    {
        std::uint8_t status, data1, data2;
        bool used;
    };

    // The upper four bits of the status give the kind of message, the lower four the channel. Note
    // on (0x9), note off (0x8) and controllers (0xB) are taken, even at velocity 0. Program
    // change, pitch bend, clock and key pressure are refused.
    const std::vector<Case> cases{
        {0x90, 60, 100, true}, {0x80, 60, 0, true},  {0x91, 60, 0, true}, {0xB2, 7, 127, true},
        {0xC0, 3, 0, false},   {0xE0, 0, 64, false}, {0xF8, 0, 0, false}, {0xA0, 60, 10, false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (universe->handleMidi (c.status, c.data1, c.data2, 0, false), c.used) << std::hex << (int) c.status;

    runTimerPass();
    EXPECT_EQ (universe->getTapLastMs(), 0u) << "nothing is assigned: no tap";
    EXPECT_FALSE (DmxUniverse::fadeOverride.load());
    EXPECT_EQ (DmxUniverse::overrideFadeTime.load(), 0.0f);
    EXPECT_EQ (universe->getAudioLevel(), 1.0f);
}

TEST_F (MidiTest, TapAssignmentTellsNotesFromControllers)
{
    // Assigned channels count from 1, while the status byte counts from 0: channel 3 answers to
    // 0xB2 and 0x92.
    DmxUniverse::midiAssignments().tapTempoCh = 3;
    // 0x80 marks the number as a note, and the low seven bits hold the number itself: 0x85 is note
    // 5.
    DmxUniverse::midiAssignments().tapTempoCc = 0x85;

    universe->handleMidi (0xB2, 5, 127, 0, false);
    runTimerPass();
    EXPECT_EQ (universe->getTapLastMs(), 0u) << "a controller never matches a note assignment";

    universe->handleMidi (0x92, 5, 100, 0, false);
    runTimerPass();
    EXPECT_NE (universe->getTapLastMs(), 0u);

    // The same number as a controller assignment: only values above 64 tap.
    DmxUniverse::midiAssignments().tapTempoCc = 5;
    // Neither message below may move this time: controller value 64 is not above 64, and note 5 no
    // longer matches, because the assignment has lost its 0x80 mark.
    const auto last = universe->getTapLastMs();
    universe->handleMidi (0xB2, 5, 64, 0, false);
    universe->handleMidi (0x92, 5, 100, 0, false);
    runTimerPass();
    EXPECT_EQ (universe->getTapLastMs(), last);
}

TEST_F (MidiTest, TapTempoAveragesTheIntervalsOfASeries)
{
    struct Tap
    {
        std::uint32_t atMs;
        double tempo; // the engine's tempo after the tap
        std::uint32_t lastMs;
    };

    // The rows build on each other and must stay in this order. The ignored tap leaves lastMs at
    // 100900, so the next interval is 103000 - 100900 = 2100 ms, long enough to start a new
    // series. The last row then averages only its own interval, 60000 / 150 = 400, without the
    // earlier 120 and 150.
    const std::vector<Tap> taps{
        {100000, 120.0, 100000}, // a new series: the oscillators restart
        {100500, 120.0, 100500}, // 500 ms: 120 bpm
        {100900, 135.0, 100900}, // 400 ms: (120 + 150) / 2
        {101000, 135.0, 100900}, // 100 ms: ignored
        {103000, 135.0, 103000}, // a pause: a new series
        {103150, 360.0, 103150}, // 150 ms: 400 bpm, held at 360
    };

    root->getHostInfo()->setTempo (120.0);

    for (const auto& tap : taps)
    {
        universe->tapTempoAt (tap.atMs);
        EXPECT_DOUBLE_EQ (root->getHostInfo()->getTempo(), tap.tempo) << tap.atMs;
        EXPECT_EQ (universe->getTapLastMs(), tap.lastMs) << tap.atMs;
    }

    // A tempo that no tap here could give by chance: 1600 ms would be 60000 / 1600 = 37.5 bpm, so
    // a wrongly accepted interval would show.
    root->getHostInfo()->setTempo (100.0);

    for (std::uint32_t t = 200000; t < 210000; t += 1600)
        universe->tapTempoAt (t);

    EXPECT_EQ (root->getHostInfo()->getTempo(), 100.0) << "taps 1600 ms apart never set a tempo";
}

TEST_F (MidiTest, NewTapSeriesRestartsRunningOscillators)
{
    universe->setOscType (2, 1);
    universe->setOscChase (2, 0.5f);
    // Bound to the oscillator object itself, so the position read after the tap is that of the
    // same oscillator.
    const auto& osc = *universe->getOscPair (2).current;
    GlobalClock::instance().advance (30000);
    universe->tick (1200);
    // Without proof that the oscillator has left its start position, the check after the tap would
    // pass even if the tap did nothing.
    ASSERT_NE (osc.getPosition(), 0.5f * (DmxOscillator::tableSize - 1));

    // No tap came before this one, so it opens a series. The restart goes to the chase offset, not
    // to zero: 0.5 is halfway through the table.
    universe->tapTempoAt (500000);
    EXPECT_FLOAT_EQ (osc.getPosition(), 0.5f * (DmxOscillator::tableSize - 1));
}

TEST_F (MidiTest, FadeTimeControllerSetsTheOverrideTime)
{
    DmxUniverse::midiAssignments().midiFadeCh = 2;
    DmxUniverse::midiAssignments().midiFadeCc = 7;

    // Up to 100 each step is a tenth of a second, so 50 gives 5 s. Above that each step is a whole
    // second: 127 gives 10 + 27 = 37 s.
    const std::vector<std::tuple<std::uint8_t, float, const char*>> cases{
        {50, 5.0f, "Timeout:Fade override 5.00s"},    {100, 10.0f, "Timeout:Fade override 10.00s"},
        {101, 11.0f, "Timeout:Fade override 11.00s"}, {127, 37.0f, "Timeout:Fade override 37.00s"},
        {0, 0.0f, "Timeout:Fade override 0.00s"},
    };

    for (const auto& [value, seconds, text] : cases)
    {
        EXPECT_TRUE (universe->handleMidi (0xB1, 7, value, 0, false));
        universe->timerCallback();
        EXPECT_FLOAT_EQ (DmxUniverse::overrideFadeTime.load(), seconds) << (int) value;
        EXPECT_EQ (DmxHandler::getInstance()->getStatusText(), juce::String (text));
    }

    EXPECT_EQ (DmxUniverse::fadeTime.load(), 0.0f) << "the override is off";

    // Unlike the tap assignment, a plain 7 also matches a note here. No callback runs before the
    // check, so handleMidi stores the time at once: 30 / 10 = 3 s.
    universe->handleMidi (0x91, 7, 30, 0, false);
    EXPECT_FLOAT_EQ (DmxUniverse::overrideFadeTime.load(), 3.0f) << "a note's velocity counts too";
}

TEST_F (MidiTest, FadeOverrideSwapsTheFadeTimeAndBack)
{
    auto& m = DmxUniverse::midiAssignments();
    m.midiFadeCh = 2;
    m.midiFadeCc = 7;
    m.midiFadeOnCh = 2;
    m.midiFadeOnCc = 8;
    // The normal fade time, which has to come back when the override is switched off.
    DmxUniverse::fadeTime = 1.5f;

    universe->handleMidi (0xB1, 8, 30, 0, false);
    EXPECT_FALSE (DmxUniverse::fadeOverride.load()) << "values up to 64 do not switch";

    universe->handleMidi (0xB1, 8, 127, 0, false);
    universe->timerCallback();
    EXPECT_TRUE (DmxUniverse::fadeOverride.load());
    EXPECT_EQ (DmxHandler::getInstance()->getStatusText(), juce::String ("Timeout:Fade override ON"));

    // While the override is on, a new override time also becomes the fade time in use, without
    // waiting for a callback: 20 / 10 = 2 s.
    universe->handleMidi (0xB1, 7, 20, 0, false);
    EXPECT_FLOAT_EQ (DmxUniverse::fadeTime.load(), 2.0f);

    // Each value above 64 flips the switch, so a second press turns it off. A note's velocity
    // works as well as a controller value.
    universe->handleMidi (0x91, 8, 90, 0, false);
    universe->timerCallback();
    EXPECT_FALSE (DmxUniverse::fadeOverride.load());
    EXPECT_FLOAT_EQ (DmxUniverse::fadeTime.load(), 1.5f);
    EXPECT_EQ (DmxHandler::getInstance()->getStatusText(), juce::String ("Timeout:Fade override OFF"));
}

TEST_F (MidiTest, AudioLevelControllerScalesToTwo)
{
    DmxUniverse::midiAssignments().audioLevelCh = 16;
    DmxUniverse::midiAssignments().audioLevelCc = 1;

    universe->handleMidi (0xBF, 1, 127, 0, false);
    EXPECT_NEAR (universe->getAudioLevel(), 2.0f, 1e-6f);

    universe->handleMidi (0xBF, 1, 0, 0, false);
    EXPECT_EQ (universe->getAudioLevel(), 0.0f);
}

TEST_F (MidiTest, PerformanceNotesBeyondTheGridGoOnToTheAssignments)
{
    // 2 x 4 buttons cover notes 0 to 7 on channel 14, which is status 0x9D.
    DmxUniverse::perfPanelRows = 2;
    DmxUniverse::perfPanelCols = 4;
    DmxUniverse::midiAssignments().audioLevelCh = 14;
    DmxUniverse::midiAssignments().audioLevelCc = 10;

    EXPECT_TRUE (universe->handleMidi (0x9D, 10, 127, 0, false));
    EXPECT_NEAR (universe->getAudioLevel(), 2.0f, 1e-6f) << "note 10 is beyond 2 x 4 buttons";

    // Back to 1, so that note 5 reaching the audio assignment would show as a level of 2.
    universe->setAudioLevel (1.0f);
    DmxUniverse::midiAssignments().audioLevelCc = 5;
    EXPECT_TRUE (universe->handleMidi (0x9D, 5, 127, 0, false));
    EXPECT_EQ (universe->getAudioLevel(), 1.0f) << "a grid note goes to the grid only";

    // A grid button without a bank or preset is dropped quietly.
    universe->getConfig().setPerfButtons ({"", "", "", "", "", "Bank"}, {"", "", "", "", "", ""});
    universe->timerCallback();
}

//==============================================================================
TEST_F (MidiTest, MasterSpeedSnapsToOneNearOne)
{
    // The pull towards 1 takes in 1.03 but not 0.95, which passes unchanged.
    const std::vector<std::pair<float, float>> cases{{1.03f, 1.0f}, {1.2f, 1.2f}, {0.95f, 0.95f}, {0.5f, 0.5f}};

    for (const auto& [value, factor] : cases)
    {
        universe->getMasterSpeedParam()->setValue (value, ChangeCode::valueChanged);
        runTimerPass();
        EXPECT_FLOAT_EQ (masterSpeedFactor.load(), factor) << value;
    }
}

TEST_F (MidiTest, PageStepsStayWithinOneToSixteen)
{
    struct Case
    {
        float page;
        // A pointer to the getter lets one loop drive both the next and the previous step.
        IntegerParam* (DmxUniverse::*step)() const noexcept;
        float expected;
    };

    const std::vector<Case> cases{
        {3.0f, &DmxUniverse::getNextPageParam, 4.0f},
        {16.0f, &DmxUniverse::getNextPageParam, 16.0f},
        {3.0f, &DmxUniverse::getPrevPageParam, 2.0f},
        {1.0f, &DmxUniverse::getPrevPageParam, 1.0f},
    };

    for (const auto& c : cases)
    {
        universe->getPageParam()->setValue (c.page, ChangeCode::valueChanged);
        auto* step = (universe.get()->*c.step)();
        step->setValue (1.0f, ChangeCode::valueChanged);
        runTimerPass();
        EXPECT_EQ (universe->getPageParam()->getValue(), c.expected) << c.page;
        // Going back to 0 is a change of the parameter too, and must not count as another step.
        step->setValue (0.0f, ChangeCode::valueChanged);
        runTimerPass();
        EXPECT_EQ (universe->getPageParam()->getValue(), c.expected) << "value 0 steps nothing";
    }
}

TEST_F (MidiTest, TimerWritesChangedChannelsWithTheirInvertFlag)
{
    // Changes still waiting from set-up go out here. Three callbacks also leave the count at the
    // same place in its round of three, so the two below stay short of the next write.
    runTimerPass();
    universe->setInvert (30, 1);
    universe->getChannelParam (30)->setValue (0.5f, ChangeCode::valueChanged);
    universe->getChannelParam (31)->setValue (0.5f, ChangeCode::valueChanged);
    universe->getChannelParam (8191)->setValue (1.0f, ChangeCode::valueChanged);

    universe->timerCallback();
    universe->timerCallback();
    EXPECT_EQ (tableValue (31), 0) << "written every third callback";

    universe->timerCallback();
    // 0.5 x 255 = 127.5 is cut to 127, as channel 31 shows. Inverted, it is 255 - 127 = 128.
    EXPECT_EQ (tableValue (30), 128);
    EXPECT_EQ (tableValue (31), 127);
    EXPECT_EQ (tableValue (8191), 255);
    // The flag also stands in the channel table shared through DmxHandler, so it is cleared for
    // later tests.
    universe->setInvert (30, 0);
}

TEST_F (MidiTest, TempoFollowsTheParameterUnlessAHostProgramIsAttached)
{
    // With a host attached, the parameter keeps its new value but the engine's tempo stays at 120.
    DmxUniverse::hostAttached = true;
    universe->getTempoParam()->setValue (140.0f, ChangeCode::valueChanged);
    runTimerPass();
    EXPECT_EQ (root->getHostInfo()->getTempo(), 120.0);
    EXPECT_EQ (universe->getTempoParam()->getValue(), 140.0f);

    DmxUniverse::hostAttached = false;
    universe->getTempoParam()->setValue (150.0f, ChangeCode::valueChanged);
    runTimerPass();
    EXPECT_EQ (root->getHostInfo()->getTempo(), 150.0);
}

TEST_F (MidiTest, ConfigurationIsSavedWhenNoMouseButtonIsHeld)
{
    // Static, so that the lambdas below can use them without a capture.
    static int saves = 0;
    static bool mouseHeld = true;
    saves = 0;
    DmxUniverse::saveConfigFunction = [] (DmxUniverse&) { ++saves; };
    DmxUniverse::isMouseButtonDown = [] { return mouseHeld; };

    // A request made while the button is held is kept, not dropped: it stays pending until a pass
    // finds the button up, and then leads to one save.
    universe->getConfig().requestSave();
    runTimerPass();
    EXPECT_EQ (saves, 0);
    EXPECT_TRUE (universe->getConfig().isSavePending());

    mouseHeld = false;
    runTimerPass();
    EXPECT_EQ (saves, 1);
    EXPECT_FALSE (universe->getConfig().isSavePending());
}

TEST_F (MidiTest, FootswitchTapsOncePerPresetController)
{
    // The fixture's universe goes first, so that the new one is constructed with both modules
    // already in the root.
    universe.reset();
    ASSERT_NE (root->addModule (11001, {}), nullptr);
    ASSERT_NE (root->addModule (11001, {}), nullptr);
    universe = std::make_unique<DmxUniverse> (DmxUniverse::typeId, "DMX Univ", 44100.0, root.get());

    universe->handleFootswitch (0, 42);
    EXPECT_EQ (universe->getTapLastMs(), 0u) << "unknown codes do nothing";

    // Code 9 taps once for each of the two modules, almost at the same moment. The second tap is
    // ignored like the 100 ms one in the tap tempo test, so no interval is counted.
    universe->handleFootswitch (0, 9);
    EXPECT_NE (universe->getTapLastMs(), 0u);
    EXPECT_EQ (universe->getTapCount(), 0.0) << "the second tap came too soon after the first";
}
} // namespace
