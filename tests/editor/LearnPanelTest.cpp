// The "Remote Control" dialog in the editor of a real processor: MIDI learned through the
// processor's hook and applied on the panel's timer, keys, clearing, the saves of DmxConfig.xml,
// the learned controls the engine reads once the dialog closes, the layout with a picture of it,
// and a learned controller moving the grand master on the Art-Net output.

#include "LearnTest.h"

#include "AllocationCounter.h"
#include "dmx/modules/DmxChannelParam.h"
#include "engine/graph/MidiDispatch.h"

namespace lumora::test
{
namespace
{
using learntest::LearnTest;
using R = juce::Rectangle<int>;

juce::MidiMessage controller (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

juce::MidiMessage noteOn (int channel, int note, int velocity)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

TEST_F (LearnTest, ALearnedControllerMovesTheGrandMasterAndIsKeptEverywhere)
{
    start();
    ASSERT_FALSE (HasFatalFailure());
    chooseBank ("Main");
    choosePreset ("Full");
    ASSERT_TRUE (waitForLevels ({255, 255, 255, 255}));

    auto* learn = openRemoteControl();
    ASSERT_NE (learn, nullptr);
    ASSERT_EQ (windows->getNumOpenContentDialogs(), 1);
    const auto& record = windows->getContentDialogs().back();
    EXPECT_EQ (record.title, "Remote Control");
    EXPECT_TRUE (record.resizable);
    EXPECT_EQ (record.background, juce::Colour (0xff808080));

    // A second press brings the same dialog forward.
    EXPECT_EQ (openRemoteControl(), learn);
    EXPECT_EQ (windows->getNumOpenContentDialogs(), 1);

    selectRows (*learn, {"Master"});

    // While learning, the controller reaches the panel and not the engine: the level stays.
    play ({controller (1, 7, 0)});
    ASSERT_TRUE (runMessageLoopUntil ([&] { return assignmentOf (*learn, "Master") == "CC 7 (ch1)"; }, 3000))
        << assignmentOf (*learn, "Master");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return learn->getNumSaves() == 1; }, 3000));
    EXPECT_TRUE (waitForLevels ({255, 255, 255, 255}));

    // Read independently: the file records the grand master's channel and controller.
    EXPECT_EQ (configValue ("string(//MidiAssignments/Param[@name=\"Grand Master\"]/@val)"), "7")
        << show().getChildFile ("DmxConfig.xml").loadFileAsString();
    EXPECT_EQ (configValue ("string(//MidiAssignments/Param[@name=\"Grand Master\"]/@channel)"), "1");

    // A controller moved on and on changes nothing more and writes no file.
    const auto written = show().getChildFile ("DmxConfig.xml").getLastModificationTime();
    for (int value : {10, 20, 30})
        play ({controller (1, 7, value)});
    runMessageLoop (2 * MidiLearnPanel::timerIntervalMs);
    EXPECT_EQ (learn->getNumSaves(), 1);
    EXPECT_EQ (show().getChildFile ("DmxConfig.xml").getLastModificationTime(), written);

    ASSERT_TRUE (closeRemoteControl());

    // Learning has ended: the controller drives the grand master.
    play ({controller (1, 7, 0)});
    EXPECT_TRUE (waitForLevels ({0, 0, 0, 0}));
    play ({controller (1, 7, 64)});
    EXPECT_TRUE (waitForLevels ({128, 128, 128, 128}));
    play ({controller (1, 7, 127)});
    EXPECT_TRUE (waitForLevels ({255, 255, 255, 255}));

    // The assignment survives a new processor, which reads the show's configuration.
    processor->releaseResources();
    prepared = false;
    editor.reset();
    processor.reset();
    processor = std::make_unique<PluginAudioProcessor>();
    auto* master = processor->getEngine()->findParamByName ("Grand Master");
    ASSERT_NE (master, nullptr);
    EXPECT_EQ (master->getMidiChannel(), 1);
    EXPECT_EQ (master->getMidiCc(), 7);
}

TEST_F (LearnTest, LearnedMidiFollowsTheRulesOfEachRow)
{
    start();
    ASSERT_FALSE (HasFatalFailure());
    auto* learn = openRemoteControl();
    ASSERT_NE (learn, nullptr);

    // The eleven show controls, then one row per channel of every universe, from its array.
    auto& list = learn->getList();
    ASSERT_EQ (list.getNumRows(), 11 + DmxUniverse::numChannels);
    EXPECT_EQ (list.getThing (0).name, "Master");
    EXPECT_EQ (list.getThing (10).name, "Perform : Autoplay");
    EXPECT_EQ (list.getThing (11).name, "1");
    EXPECT_EQ (list.getThing (11 + 511).name, "512");
    EXPECT_EQ (list.getThing (11 + 512).name, "2:1");
    EXPECT_EQ (list.getThing (11 + DmxUniverse::numChannels - 1).name, "16:512");

    for (int row = 0; row < list.getNumRows(); ++row)
        ASSERT_EQ (list.getThing (row).getAssignmentText(), "") << row;

    struct Case
    {
        const char* what;
        std::vector<const char*> rows;
        std::vector<juce::MidiMessage> block;
        std::vector<std::pair<const char*, const char*>> texts;
        std::vector<std::pair<const char*, int>> settings;
    };

    const std::vector<Case> cases = {
        {"two rows take the block's last event",
         {"Fade Time", "7"},
         {controller (1, 7, 100), noteOn (2, 60, 100)},
         {{"Fade Time", "Note 60 (ch2)"}, {"7", "Note 60 (ch2)"}},
         {{"midiFadeCh", 2}, {"midiFadeCc", 60 - 128}}},
        {"a controller on a settings row",
         {"Tap Tempo"},
         {controller (3, 20, 127)},
         {{"Tap Tempo", "CC 20 (ch3)"}},
         {{"tapTempoCh", 3}, {"tapTempoCc", 20}}},
        {"a note on a settings row",
         {"Tap Tempo"},
         {noteOn (10, 36, 90)},
         {{"Tap Tempo", "Note 36 (ch10)"}},
         {{"tapTempoCh", 10}, {"tapTempoCc", -92}}},
        {"note-offs, velocity 0 and note 127 are not learned",
         {"Tap Tempo"},
         {juce::MidiMessage::noteOff (4, 50), noteOn (5, 51, 0), noteOn (6, 127, 100)},
         {{"Tap Tempo", "Note 36 (ch10)"}},
         {{"tapTempoCh", 10}, {"tapTempoCc", -92}}},
        {"a parameter row",
         {"Perform : Next Bank"},
         {controller (16, 1, 5)},
         {{"Perform : Next Bank", "CC 1 (ch16)"}},
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        selectRows (*learn, c.rows);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (size_t i = 0; i < c.block.size(); ++i)
            midi.addEvent (c.block[i], (int) i);
        processor->processBlock (buffer, midi);
        runMessageLoop (MidiLearnPanel::timerIntervalMs + 50);

        for (auto& [row, text] : c.texts)
            EXPECT_EQ (assignmentOf (*learn, row), text) << row;

        for (auto& [key, value] : c.settings)
            EXPECT_EQ (getSettingInt (key, 999), value) << key;
    }

    // Nothing selected: a block changes nothing.
    list.deselectAllRows();
    play ({controller (1, 9, 1)});
    runMessageLoop (MidiLearnPanel::timerIntervalMs + 50);
    EXPECT_EQ (assignmentOf (*learn, "Tap Tempo"), "Note 36 (ch10)");

    // A channel the engine's MIDI filter drops is refused with a message, not stored.
    auto channels = processor->getEngine()->getMidiChannels();
    channels.midiChannel = 2;
    processor->getEngine()->setMidiChannels (channels);
    selectRows (*learn, {"Audio"});
    const auto messagesBefore = dialogs->getRecords().size();
    play ({controller (5, 11, 64)});
    runMessageLoop (MidiLearnPanel::timerIntervalMs + 50);
    EXPECT_EQ (assignmentOf (*learn, "Audio"), "");
    EXPECT_FALSE (hasSetting ("audioLevelCh"));
    EXPECT_GT (dialogs->getRecords().size(), messagesBefore);
    EXPECT_TRUE (lastDialogText().contains ("MIDI channel 5")) << lastDialogText();
    play ({controller (2, 11, 64)});
    runMessageLoop (MidiLearnPanel::timerIntervalMs + 50);
    EXPECT_EQ (assignmentOf (*learn, "Audio"), "CC 11 (ch2)");
    channels.midiChannel = 0;
    processor->getEngine()->setMidiChannels (channels);

    // The engine reads the settings rows only once the dialog closes.
    EXPECT_EQ (DmxUniverse::midiAssignments().tapTempoCh.load(), 0);
    ASSERT_TRUE (closeRemoteControl());
    EXPECT_EQ (DmxUniverse::midiAssignments().tapTempoCh.load(), 10);
    EXPECT_EQ (DmxUniverse::midiAssignments().tapTempoCc.load(), (std::uint8_t) -92);
    EXPECT_EQ (DmxUniverse::midiAssignments().midiFadeCh.load(), 2);
    EXPECT_EQ (DmxUniverse::midiAssignments().audioLevelCc.load(), 11);

    // The settings file holds them once written.
    releaseSettings();
    EXPECT_EQ (settingsFileValue ("tapTempoCc"), "-92");
    EXPECT_EQ (settingsFileValue ("midiFadeCc"), "-68");
}

TEST_F (LearnTest, TheHookQueuesWithoutAllocatingAndClosingLearnsWhatIsQueued)
{
    start();
    ASSERT_FALSE (HasFatalFailure());
    auto* learn = openRemoteControl();
    ASSERT_NE (learn, nullptr);
    selectRows (*learn, {"Fade Time"});

    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    for (int i = 0; i < 200; ++i)
        midi.addEvent (controller (1 + i % 16, i % 120, 64), i);
    midi.addEvent (controller (4, 33, 1), 300);

    AllocationCounter counter;
    learn->learnMidi (midi);
    EXPECT_EQ (counter.count(), 0u);

    // Closing before the timer ran still learns the queued events and reloads the engine's copy.
    ASSERT_TRUE (closeRemoteControl());
    EXPECT_EQ (getSettingInt ("midiFadeCh", 0), 4);
    EXPECT_EQ (getSettingInt ("midiFadeCc", 0), 33);
    EXPECT_EQ (DmxUniverse::midiAssignments().midiFadeCh.load(), 4);
    EXPECT_EQ (DmxUniverse::midiAssignments().midiFadeCc.load(), 33);

    // The hook is gone: MIDI reaches the engine again (the fade controller sets the fade time).
    DmxUniverse::overrideFadeTime = 0.0f;
    play ({controller (4, 33, 50)});
    EXPECT_TRUE (runMessageLoopUntil ([] { return DmxUniverse::overrideFadeTime.load() > 4.0f; }, 3000));
}

TEST_F (LearnTest, KeysAreLearnedByTheSelectedKeyRowsAndFireOncePerPress)
{
    start();
    ASSERT_FALSE (HasFatalFailure());
    auto* learn = openRemoteControl();
    ASSERT_NE (learn, nullptr);

    // Every key is consumed; only rows with keys take it.
    selectRows (*learn, {"Perform : Next Preset", "Master"});
    EXPECT_TRUE (learn->keyPressed (juce::KeyPress (juce::KeyPress::F5Key), learn));
    runMessageLoop (MidiLearnPanel::timerIntervalMs + 50);
    EXPECT_EQ (getSettingText ("nextPresetKey", {}), "F5");
    EXPECT_EQ (assignmentOf (*learn, "Perform : Next Preset"), "Key F5");
    EXPECT_EQ (assignmentOf (*learn, "Master"), "");

    selectRows (*learn, {"Perform : Next Preset"});
    play ({noteOn (10, 36, 1)});
    runMessageLoop (MidiLearnPanel::timerIntervalMs + 50);
    EXPECT_EQ (assignmentOf (*learn, "Perform : Next Preset"), "Key F5 | Note 36 (ch10)");

    // A key from the list is consumed and learned; so is the escape key.
    selectRows (*learn, {"Fade Time ON/OFF"});
    EXPECT_TRUE (learn->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &learn->getList()));
    EXPECT_EQ (getSettingText ("midiFadeOnKey", {}), "escape");
    EXPECT_TRUE (learn->keyPressed (juce::KeyPress (juce::KeyPress::F7Key), &learn->getList()));
    EXPECT_EQ (getSettingText ("midiFadeOnKey", {}), "F7");

    // Clearing asks first; "No" keeps, "Yes" removes MIDI and key alike.
    selectRows (*learn, {"Perform : Next Preset"});
    dialogs->queueAnswer (1);
    learn->buttonClicked (&learn->getClearButton());
    EXPECT_EQ (lastDialogText(), MidiLearnPanel::confirmClearText);
    EXPECT_EQ (assignmentOf (*learn, "Perform : Next Preset"), "Key F5 | Note 36 (ch10)");
    dialogs->queueAnswer (0);
    learn->buttonClicked (&learn->getClearButton());
    runMessageLoop (MidiLearnPanel::timerIntervalMs + 50);
    EXPECT_EQ (assignmentOf (*learn, "Perform : Next Preset"), "");
    EXPECT_FALSE (hasSetting ("nextPresetKey"));

    learn->getList().deselectAllRows();
    learn->buttonClicked (&learn->getClearButton());
    EXPECT_EQ (lastDialogText(), MidiLearnPanel::selectFirstText);

    ASSERT_TRUE (closeRemoteControl());
    EXPECT_EQ (DmxUniverse::keyDescriptions().midiFadeOn, "F7");

    // The learned key toggles the fade override once per real press.
    ASSERT_TRUE (showOnDesktop (*editor, {0, 0, 1200, 700}));
    for (const bool expected : {true, false})
    {
        SCOPED_TRACE (expected);
        ASSERT_TRUE (realKey ("F7"));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return DmxUniverse::fadeOverride.load() == expected; }));
        runMessageLoop (100);
        EXPECT_EQ (DmxUniverse::fadeOverride.load(), expected);
    }
}

TEST_F (LearnTest, ThePanelIsLaidOutAndPaintedAsTheRowsSay)
{
    start();
    ASSERT_FALSE (HasFatalFailure());
    auto* learn = openRemoteControl();
    ASSERT_NE (learn, nullptr);

    struct Case
    {
        int w, h;
        R list, button, listening, hint;
    };

    for (const auto& c : {Case{650, 500, {10, 80, 540, 410}, {560, 88, 80, 48}, {16, 10, 617, 24}, {16, 40, 617, 24}},
                          Case{800, 600, {10, 80, 690, 510}, {710, 88, 80, 48}, {20, 10, 760, 24}, {20, 40, 760, 24}}})
    {
        learn->setSize (c.w, c.h);
        EXPECT_EQ (learn->getList().getBounds(), c.list);
        EXPECT_EQ (learn->getClearButton().getBounds(), c.button);
        int labels = 0;

        for (auto* child : learn->getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                const bool listening = label->getText() == MidiLearnPanel::listeningText;
                EXPECT_EQ (label->getBounds(), listening ? c.listening : c.hint) << label->getText();
                ++labels;
            }
        }

        EXPECT_EQ (labels, 2);
    }

    learn->setSize (650, 500);

    // A patched-looking channel and a learned row, one of them selected.
    auto* universe = DmxUniverse::getFirstUniverse();
    ASSERT_NE (universe, nullptr);
    universe->getChannelParam (1)->setFixtureName ("Spot 1");
    selectRows (*learn, {"Master", "2"});
    play ({controller (1, 7, 3)});
    runMessageLoop (MidiLearnPanel::timerIntervalMs + 50);
    EXPECT_EQ (learn->getList().getThing (rowOf (*learn, "2")).getDisplayName().startsWith ("2 ("), true);

    const auto image = snapshot (*learn);
    savePng (image, "learn-panel");
    EXPECT_TRUE (pixelNear (image, 3, 3, guiLightColour()));

    // Row 0 ("Master") is selected: filled with the text colour; row 1 ("Speed") with the base colour.
    const int rowHeight = learn->getList().getRowHeight();
    EXPECT_TRUE (pixelNear (image, 12, 80 + rowHeight / 2, guiTextColour()));
    EXPECT_TRUE (pixelNear (image, 12, 80 + rowHeight + rowHeight / 2, guiBaseColour()));
    universe->getChannelParam (1)->setFixtureName ({});
}
} // namespace
} // namespace lumora::test
