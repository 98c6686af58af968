#pragma once

// The fixture of the remote-control and performance-grid tests: the preset panel's show "Stage"
// (banks "Main" and "Second", Art-Net of universe 0 to loopback) in a started processor with its
// editor open, the scripted dialog services, and helpers that play blocks with MIDI and read the
// Art-Net levels of universe 0.

#include "PresetPanelTest.h"

#include "ArtNetLevels.h"

#include "dmx/universe/DmxUniverse.h"
#include "editor/dmx/MidiLearnPanel.h"
#include "editor/dmx/PerformancePanel.h"
#include "gui/ScriptedGuiDialogService.h"

#include <vector>

namespace lumora::test
{
namespace learntest
{
/** Puts the process-wide learned controls back to a stopped engine's. */
inline void resetLearnedControls()
{
    auto& m = DmxUniverse::midiAssignments();

    for (auto* byte : {&m.tapTempoCh, &m.tapTempoCc, &m.midiFadeCh, &m.midiFadeCc, &m.midiFadeOnCh, &m.midiFadeOnCc,
                       &m.audioLevelCh, &m.audioLevelCc})
        byte->store (0);

    DmxUniverse::keyDescriptions() = {};
    DmxUniverse::fadeOverride = false;
}

class LearnTest : public presetpaneltest::PresetPanelTest
{
protected:
    LearnTest()
    {
        resetLearnedControls();
        auto service = std::make_unique<gui::ScriptedGuiDialogService>();
        windows = service.get();
        previousWindows = gui::setGuiDialogService (std::move (service));
    }

    ~LearnTest() override
    {
        if (processor != nullptr && prepared)
            processor->releaseResources();

        editor.reset();
        processor.reset();
        gui::setGuiDialogService (std::move (previousWindows));
        resetLearnedControls();
    }

    /** Starts the processor on the show and opens its editor; blocks of 512 at 48 kHz are played. */
    void start()
    {
        open();
        ASSERT_FALSE (::testing::Test::HasFatalFailure());
        processor->prepareToPlay (48000.0, blockSize);
        prepared = true;
        ASSERT_TRUE (socket.bindToPort (6454, "127.0.0.1"));
    }

    /** Plays one block with the MIDI messages at its start, then lets the message thread work. */
    void play (std::initializer_list<juce::MidiMessage> messages = {})
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        int position = 0;

        for (const auto& message : messages)
            midi.addEvent (message, position++);

        processor->processBlock (buffer, midi);
        runMessageLoop (5);
    }

    /** Plays until universe 0's first channels carry the wanted levels (10 s at most). */
    ::testing::AssertionResult waitForLevels (std::vector<int> wanted)
    {
        return playUntilArtNetLevels (socket, wanted, [this] { play(); }, 10000);
    }

    /** Opens the "Remote Control" dialog with the common controls' button. */
    MidiLearnPanel* openRemoteControl()
    {
        view->getPanelTree()->getHorPanel().getCommonControls().getRemoteButton().triggerClick();
        runMessageLoopUntil ([this] { return view->getRemoteControlPanel() != nullptr; }, 3000);
        return view->getRemoteControlPanel();
    }

    /** Closes the dialog as its close button does and waits until the panel has gone. */
    ::testing::AssertionResult closeRemoteControl()
    {
        if (!windows->closeOldestContentDialog())
            return ::testing::AssertionFailure() << "no dialog open";

        if (!runMessageLoopUntil ([this] { return view->getRemoteControlPanel() == nullptr; }, 3000))
            return ::testing::AssertionFailure() << "the panel is still there";

        return ::testing::AssertionSuccess();
    }

    /** The row of the learn list with that caption; -1 when none. */
    static int rowOf (MidiLearnPanel& learn, const juce::String& caption)
    {
        auto& list = learn.getList();

        for (int row = 0; row < list.getNumRows(); ++row)
            if (list.getThing (row).name == caption)
                return row;

        return -1;
    }

    /** Selects exactly the rows with these captions. */
    static void selectRows (MidiLearnPanel& learn, const std::vector<const char*>& captions)
    {
        learn.getList().deselectAllRows();

        for (auto* caption : captions)
            learn.getList().selectRow (rowOf (learn, caption), false, false);
    }

    static juce::String assignmentOf (MidiLearnPanel& learn, const juce::String& caption)
    {
        return learn.getList().getThing (rowOf (learn, caption)).getAssignmentText();
    }

    /** The text xmllint reads at the XPath in the show's DmxConfig.xml. */
    juce::String configValue (const juce::String& xpath) const
    {
        return presetpaneltest::commandOutput ("xmllint --xpath " + xpath.quoted ('\'') + " " +
                                               show().getChildFile ("DmxConfig.xml").getFullPathName().quoted ('\'') +
                                               " 2>/dev/null")
            .trim();
    }

    /** The value of a key in the settings file on disk, as xmllint reads it. */
    juce::String settingsFileValue (const juce::String& key) const
    {
        return presetpaneltest::commandOutput (
                   "xmllint --xpath 'string(//VALUE[@name=\"" + key + "\"]/@val)' " +
                   folders.configFolder().getChildFile ("Lumora.settings").getFullPathName().quoted ('\'') +
                   " 2>/dev/null")
            .trim();
    }

    static constexpr int blockSize = 512;
    gui::ScriptedGuiDialogService* windows = nullptr;
    juce::DatagramSocket socket{false};
    bool prepared = false;

private:
    std::unique_ptr<gui::GuiDialogService> previousWindows;
};

} // namespace learntest
} // namespace lumora::test
