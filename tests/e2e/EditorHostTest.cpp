// The shipped plug-in's editor used as a person uses it, in the project's host: the host runs a
// script of real pointer moves, key presses and MIDI into the plug-in while it plays in real time
// and prints the Art-Net it receives on loopback (hence the private network namespace). Where to
// point comes from the editor's own layout: the same editor is built in this process first, at
// the same size, and asked where its controls lie.

#include "gui/GuiTest.h"

#include "HostRun.h"
#include "PluginList.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/universe/DmxUniverse.h"
#include "editor/CommonControls.h"
#include "editor/dmx/FaderRack.h"
#include "editor/dmx/MidiLearnPanel.h"
#include "editor/OrvixV2View.h"
#include "editor/dmx/OutputEditor.h"
#include "editor/PanelLayout.h"
#include "editor/dmx/UniverseSelector.h"
#include "gui/MainView.h"
#include "platform/Settings.h"
#include "plugin/PluginProcessor.h"
#include "surface/dmx/DmxChannelController.h"
#include "surface/dmx/TweakChannelsPanel.h"
#include "surface/dmx/TweakEditor.h"

#include "RunCommand.h"
#include "ShowFiles.h"

#include <cmath>
#include <map>
#include <vector>

namespace lumora::test
{
namespace
{
using P = juce::Point<int>;

/** Where the script points: in the editor, or in a dialog's window (its own pixels). */
struct Places
{
    std::map<int, P> faders; // channel: centre of its fader
    P remoteButton, selectButton, configureButton, rackGap;
    P masterRow, nextPresetRow, remoteClose;                    // in "Remote Control"
    P newArtNet, mode, address, net, subnet, uni, outputsClose; // in "Configure Universes", the added output's
    P modifyButton, curveShape;                                 // in "Modify Channels"
};

class EditorHostTest : public GuiTest
{
protected:
    static constexpr int editorWidth = 1200, editorHeight = 700;

    EditorHostTest() { folders.setVariable ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR); }

    juce::File show() const { return folders.dataFolder().getChildFile ("Shows/Stage"); }

    /** The show: presets "A" to "D", each with one of channels 1 to 4 full and channel 8 full; an
        RGB + dimmer fixture on channels 5 to 8 (the grand master dims its dimmer, 8); universe 1 sent to Port-Address 0
       and universe 2 to Port-Address 1 on loopback. */
    void writeShow()
    {
        const auto bank = show().getChildFile ("Main");
        ASSERT_TRUE (bank.createDirectory());
        const char* names[] = {"A", "B", "C", "D"};
        juce::String order;

        for (int p = 0; p < 4; ++p)
        {
            juce::String text;
            text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FenwoldPreset product=\"Lumora\" major=\"2\" "
                    "minor=\"3\" patch=\"2\" name=\""
                 << names[p] << "\" algoname=\"Lumora\">\n  <Params>\n";

            for (int c = 1; c <= 4; ++c)
                text << "    <Param nm=\"" << c << "\" v=\"" << (c == p + 1 ? 1 : 0)
                     << "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>\n";

            // The fixture's dimmer full.
            text << "    <Param nm=\"8\" v=\"1\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>\n";

            text << "  </Params>\n</FenwoldPreset>\n";
            ASSERT_TRUE (bank.getChildFile (juce::String (names[p]) + ".prt").replaceWithText (text));
            order << "<Preset name=\"" << names[p] << "\"/>";
        }

        ASSERT_TRUE (bank.getChildFile ("bank.xml")
                         .replaceWithText ("<CmPresetBank><Order>" + order +
                                           "</Order><Tempo val=\"120\"/><BankOrder val=\"0\"/></CmPresetBank>"));
        ASSERT_TRUE (show()
                         .getChildFile ("DmxConfig.xml")
                         .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DmxUniverse>\n  <DmxOuts>\n"
                                           "    <DmxOut isArtnet=\"1\" broadcast=\"0\" ipAddress=\"127.0.0.1\" "
                                           "universeMask=\"1\" net=\"0\" subnet=\"0\" universe=\"0\"/>\n"
                                           "    <DmxOut isArtnet=\"1\" broadcast=\"0\" ipAddress=\"127.0.0.1\" "
                                           "universeMask=\"2\" net=\"0\" subnet=\"0\" universe=\"1\"/>\n"
                                           "  </DmxOuts>\n  <DmxFixtures>\n"
                                           "    <DmxFixture name=\"DmxLibrary/Test/Par.dmx\" disp=\"Par\" from=\"5\" "
                                           "to=\"8\" colour=\"2\"/>\n"
                                           "  </DmxFixtures>\n</DmxUniverse>\n"));
        const auto library = folders.dataFolder().getChildFile ("DmxLibrary/Test/Par.dmx");
        ASSERT_TRUE (library.create().wasOk());
        ASSERT_TRUE (library.replaceWithText ("Red\nV,0,255,\nGreen\nV,0,255,\nBlue\nV,0,255,\nDimmer\nD,0,255,\n"));
        ASSERT_TRUE (writeSettingsFile (folders.configFolder(),
                                        {{"currentShow", "Stage"}, {"width", "1200"}, {"height", "700"}}));
    }

    /** Builds the processor and its editor here, at the host's size, and notes where the script
        must point; then removes them and writes the show afresh for the host. */
    void findPlaces (Places& places)
    {
        writeShow();
        ASSERT_FALSE (HasFatalFailure());
        releaseSettings();

        {
            auto processor = std::make_unique<PluginAudioProcessor>();
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
            ASSERT_EQ (editor->getWidth(), editorWidth);
            ASSERT_EQ (editor->getHeight(), editorHeight);
            auto* view = dynamic_cast<OrvixV2View*> (gui::getCurrentMainView());
            ASSERT_NE (view, nullptr);
            ASSERT_TRUE (view->isInitialised());

            auto in = [] (juce::Component& top, juce::Component& c, juce::Rectangle<int> area)
            { return top.getLocalArea (&c, area).getCentre(); };
            auto centre = [&] (juce::Component& top, juce::Component& c) { return in (top, c, c.getLocalBounds()); };

            auto& faders = view->getPanelTree()->getBottomPanel().getFaders();
            auto& rack = faders.getRack();

            for (int c = 1; c <= 6; ++c)
                places.faders[c] = centre (*editor, rack.findFader (c)->getFader());

            // The gap between the first two faders, on the rack's own background.
            auto& first = rack.findFader (1)->getFader();
            places.rackGap = in (*editor, first, {first.getWidth() + 1, 0, 6, first.getHeight()});

            auto& selector = faders.getSelector();
            places.selectButton = centre (*editor, selector.getSelectButton());
            places.configureButton = centre (*editor, selector.getConfigureButton());
            places.modifyButton = centre (*editor, selector.getModifyButton());

            // The patched fixture is listed in the tweak window; its curve shape is typed into
            // the slider's text box.
            auto* universe = DmxUniverse::getFirstUniverse();
            ASSERT_NE (universe, nullptr);
            ASSERT_TRUE (universe->getChannelParamByNumber (5)->getFixtureFile().isNotEmpty());
            auto& tweakWindow = ChannelsWindow::show (universe);
            auto& shape = tweakWindow.getPanel().getEditor().getCurveShape();
            juce::Label* shapeText = nullptr;
            for (auto* child : shape.getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    shapeText = label;
            ASSERT_NE (shapeText, nullptr);
            places.curveShape = centre (tweakWindow, *shapeText);
            ChannelsWindow::closeCurrent();
            auto& remote = view->getPanelTree()->getHorPanel().getCommonControls().getRemoteButton();
            places.remoteButton = centre (*editor, remote);

            // The learn dialog's rows and its close button, in its window.
            remote.triggerClick();
            ASSERT_TRUE (runMessageLoopUntil ([view] { return view->getRemoteControlPanel() != nullptr; }, 3000));
            auto* learn = view->getRemoteControlPanel();
            auto* learnWindow = dynamic_cast<juce::DocumentWindow*> (learn->getTopLevelComponent());
            ASSERT_NE (learnWindow, nullptr);
            auto& list = learn->getList();
            ASSERT_EQ (list.getModel()->getNumRows() > 9, true);
            places.masterRow = in (*learnWindow, list, list.getRowPosition (0, true));
            places.nextPresetRow = in (*learnWindow, list, list.getRowPosition (9, true));
            places.remoteClose = centre (*learnWindow, *learnWindow->getCloseButton());

            // The output dialog with an Art-Net output added below the two of the show.
            selector.buttonClicked (&selector.getConfigureButton());
            AllOutputs* outputs = nullptr;
            ASSERT_TRUE (runMessageLoopUntil (
                [&]
                {
                    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                        if (auto* window =
                                dynamic_cast<juce::DocumentWindow*> (juce::Desktop::getInstance().getComponent (i)))
                            if (auto* content = dynamic_cast<AllOutputs*> (window->getContentComponent()))
                                outputs = content;
                    return outputs != nullptr;
                },
                3000));
            auto* outputsWindow = dynamic_cast<juce::DocumentWindow*> (outputs->getTopLevelComponent());
            places.newArtNet = centre (*outputsWindow, outputs->getNewArtNetButton());
            outputs->buttonClicked (&outputs->getNewArtNetButton());
            ASSERT_EQ (outputs->getHolder().getNumPanels(), 3);
            auto* added = dynamic_cast<ArtNetOutput*> (&outputs->getHolder().getPanel (2));
            ASSERT_NE (added, nullptr);
            places.mode = centre (*outputsWindow, added->getMode());
            places.address = centre (*outputsWindow, added->getAddress());
            places.net = centre (*outputsWindow, added->getNet());
            places.subnet = centre (*outputsWindow, added->getSubNet());
            places.uni = centre (*outputsWindow, added->getUniverseField());
            places.outputsClose = centre (*outputsWindow, *outputsWindow->getCloseButton());

            outputsWindow->closeButtonPressed();
            learnWindow->closeButtonPressed();
            runMessageLoop (100);
            editor.reset();
            processor.reset();
            runMessageLoop (100);
        }

        releaseSettings();
        show().deleteRecursively();
        writeShow();
    }

    static juce::String vst3()
    {
        for (auto& plugin : builtPlugins ("vst3"))
            if (!plugin.instrument)
                return plugin.path;

        return {};
    }

    /** The levels printed for a universe, with the script's marks: one entry per line. */
    struct Line
    {
        juce::String mark;       // "script: <mark>" lines
        int universe = -1;       // "artnet" lines
        std::vector<int> levels; // their levels
    };

    static std::vector<Line> linesOf (const HostRun& run)
    {
        std::vector<Line> lines;

        for (auto& text : juce::StringArray::fromLines (run.output))
        {
            if (text.startsWith ("script: "))
                lines.push_back ({text.fromFirstOccurrenceOf ("script: ", false, false), -1, {}});
            else if (text.startsWith ("artnet ") && text.contains ("universe "))
            {
                Line line;
                const auto rest = text.fromFirstOccurrenceOf ("universe ", false, false);
                line.universe = rest.getIntValue();
                for (auto& token :
                     juce::StringArray::fromTokens (rest.fromFirstOccurrenceOf (": ", false, false), " ", ""))
                    line.levels.push_back (token.getIntValue());
                lines.push_back (line);
            }
        }

        return lines;
    }

    /** The universe's levels as they stood when the step after the mark began (the last printed
        before the next mark). */
    static std::vector<int> levelsAt (const std::vector<Line>& lines, const juce::String& mark, int universe = 0,
                                      int first = 0, int count = 4)
    {
        auto slice = [first, count] (const std::vector<int>& all)
        {
            return (int) all.size() >= first + count
                       ? std::vector<int> (all.begin() + first, all.begin() + first + count)
                       : all;
        };

        std::vector<int> last;
        bool inside = false;

        for (auto& line : lines)
        {
            if (line.universe < 0)
            {
                if (inside)
                    return slice (last);

                inside = line.mark == mark;
            }
            else if (line.universe == universe)
                last = line.levels;
        }

        return inside ? slice (last) : std::vector<int>{};
    }

    /** Every level set of the universe printed between the two marks, in order (channels 1 to 4). */
    static std::vector<std::vector<int>> levelsBetween (const std::vector<Line>& lines, const juce::String& from,
                                                        const juce::String& to, int universe = 0)
    {
        std::vector<std::vector<int>> seen;
        bool inside = false;

        for (auto& line : lines)
        {
            if (line.universe < 0)
            {
                if (line.mark == from)
                    inside = true;
                else if (line.mark == to)
                    inside = false;
            }
            else if (inside && line.universe == universe)
                seen.emplace_back (line.levels.begin(), line.levels.begin() + std::min<size_t> (4, line.levels.size()));
        }

        return seen;
    }

    juce::String configValue (const juce::File& file, const juce::String& xpath) const
    {
        return juce::String (runCommand ("xmllint --xpath '" + xpath.toStdString() + "' '" +
                                         file.getFullPathName().toStdString() + "'"))
            .trim();
    }

    static juce::String at (P p) { return juce::String (p.x) + " " + juce::String (p.y); }
};

TEST_F (EditorHostTest, ThePersonsMovesInTheEditorReachTheLightsAndAreKept)
{
    Places places;
    findPlaces (places);
    ASSERT_FALSE (HasFatalFailure());
    const auto plugin = vst3();
    ASSERT_TRUE (plugin.isNotEmpty());

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile ("gui-output");
    output.createDirectory();
    auto png = [&] (const char* name) { return output.getChildFile (name).getFullPathName(); };
    const auto& f = places.faders;

    // The show starts with no preset applied (every channel at 0). Art-Net starts 3 s after the
    // plug-in.
    juce::String script;
    script << "wait 4\n"
           << "png " << png ("host-editor-start.png")
           << "\n"
           // Learn: controller 7 on channel 1 for the grand master, F5 for the next preset.
           << "click " << at (places.remoteButton) << "\n"
           << "wait 0.5\n"
           << "click " << at (places.masterRow) << " in Remote Control\nwait 0.5\n"
           << "cc 7 0\n"
           << "wait 0.6\n"
           << "click " << at (places.nextPresetRow) << " in Remote Control\nwait 0.5\n"
           << "key F5\n"
           << "wait 0.6\n"
           << "png " << png ("host-remote-control.png") << " in Remote Control\n"
           << "click " << at (places.remoteClose) << " in Remote Control\ngone Remote Control\n"
           << "wait 0.5\n"
           // The learned key, pressed in the editor: one preset on per press.
           << "click " << at (places.rackGap) << "\n"
           << "say key 1\nkey F5\nwait 1.5\n"
           << "say key 2\nkey F5\nwait 1.5\n"
           << "say master 0\ncc 7 0\nwait 1.5\n"
           << "say master 64\ncc 7 64\nwait 1.5\n"
           << "say master 127\ncc 7 127\nwait 1.5\n"
           // Faders: channel 1 dragged full; 2 to 4 selected and moved together by the press on 3.
           << "say fader\n"
           << "drag " << at (f.at (1)) << " 0 -300\nwait 1.5\n"
           << "say group\n"
           << "click " << at (f.at (2)) << "\n"
           << "keydown Shift_L\nclick " << at (f.at (4)) << "\nkeyup Shift_L\n"
           << "drag " << at (f.at (3))
           << " 0 -150\nwait 1.5\n"
           // Universe 2: the first fader is channel 513, sent as Port-Address 1.
           << "say universe\n"
           << "click " << at (places.selectButton) << "\nfocus menu\n"
           << "key Down\nkey Down\nkey Return\ngone menu\nwait 4\n"
           << "drag " << at (f.at (1)) << " 0 -300\nwait 1.5\n"
           << "png " << png ("host-editor-universe-2.png")
           << "\n"
           // A new Art-Net output (it broadcasts at first): unicast to 127.0.0.1, Net 1, SubNet 2,
           // Universe 3, typed as a person types them.
           << "say outputs\n"
           << "click " << at (places.configureButton) << "\nwait 0.5\n"
           << "click " << at (places.newArtNet) << " in Configure Universes\nwait 0.3\n"
           << "click " << at (places.mode) << " in Configure Universes\nfocus menu\nkey Down\nkey Return\ngone menu\n"
           << "focus Configure Universes\nwait 0.3\n"
           << "click " << at (places.address) << " in Configure Universes\n"
           << "keydown Control_L\nkey a\nkeyup Control_L\n"
           << "key 1\nkey 2\nkey 7\nkey period\nkey 0\nkey period\nkey 0\nkey period\nkey 1\n"
           << "click " << at (places.net) << " in Configure Universes\nkey BackSpace\nkey 1\n"
           << "click " << at (places.subnet) << " in Configure Universes\nkey BackSpace\nkey 2\n"
           << "click " << at (places.uni) << " in Configure Universes\nkey BackSpace\nkey 3\n"
           << "png " << png ("host-output-editor.png") << " in Configure Universes\n"
           << "click " << at (places.outputsClose) << " in Configure Universes\ngone Configure Universes\n"
           << "wait 1\n"
           << "say outputs closed\n"
           // Back to universe 1 (the menu's first entry).
           << "click " << at (places.selectButton) << "\nfocus menu\n"
           << "key Down\nkey Return\ngone menu\nwait 2\n"
           // Tweaks: 5 and 6 selected and moved half way up together, then a curve shape of 2
           // typed for them in the tweak window.
           << "say tweak selected\n"
           << "click " << at (f.at (5)) << "\n"
           << "keydown Control_L\nclick " << at (f.at (6)) << "\nkeyup Control_L\n"
           << "drag " << at (f.at (5)) << " 0 -150\nwait 1.5\n"
           << "say tweak\n"
           << "click " << at (places.modifyButton) << "\nfocus Modify Channels\nwait 1\n"
           << "click " << at (places.curveShape) << " in Modify Channels\n"
           << "keydown Control_L\nkey a\nkeyup Control_L\nkey 2\nkey Return\nwait 1\n"
           << "png " << png ("host-tweak-window.png") << " in Modify Channels\n"
           << "say end\n";

    const auto scriptFile = folders.root().getChildFile ("editor-script.txt");
    ASSERT_TRUE (scriptFile.replaceWithText (script));

    auto run =
        runHost ({plugin, "--editor-script", scriptFile.getFullPathName(), "--seconds", "120", "--artnet", "8"}, 180000);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto lines = linesOf (run);

    // One press, one preset on: the first, "A", then "B", and never "B" after the first press; at
    // full level, as the controller sent while learning (at 0) reached the panel, not the engine.
    EXPECT_EQ (levelsBetween (lines, "key 1", "key 2"), (std::vector<std::vector<int>>{{255, 0, 0, 0}})) << run.output;
    EXPECT_EQ (levelsAt (lines, "key 2"), (std::vector<int>{0, 255, 0, 0})) << run.output;

    // Once learned, the grand master follows the controller: 64 of 127 gives the dimmer 128 of 255.
    EXPECT_EQ (levelsAt (lines, "master 0", 0, 7, 1), (std::vector<int>{0})) << run.output;
    EXPECT_EQ (levelsAt (lines, "master 64", 0, 7, 1), (std::vector<int>{128})) << run.output;
    EXPECT_EQ (levelsAt (lines, "master 127", 0, 7, 1), (std::vector<int>{255})) << run.output;

    // Fader 1 dragged 300 pixels (its whole travel) up; then 3 dragged half way up with 2 to 4
    // selected: every selected channel takes its value, int (0.5 × 255).
    EXPECT_EQ (levelsAt (lines, "fader"), (std::vector<int>{255, 255, 0, 0})) << run.output;
    const int half = (int) (0.5 * 255.0);
    EXPECT_EQ (levelsAt (lines, "group"), (std::vector<int>{255, half, half, half})) << run.output;

    // The curve shape of 2 turns level 127 into int ((127 / 255)² × 255) on both chosen channels.
    const int shaped = (int) (std::pow (half / 255.0, 2.0) * 255.0);
    EXPECT_EQ (levelsAt (lines, "tweak selected", 0, 4, 4), (std::vector<int>{half, half, 0, 255})) << run.output;
    EXPECT_EQ (levelsAt (lines, "tweak", 0, 4, 4), (std::vector<int>{shaped, shaped, 0, 255})) << run.output;

    // The other universe's first fader drives channel 513; universe 1 keeps its levels.
    EXPECT_EQ (levelsAt (lines, "universe", 1), (std::vector<int>{255, 0, 0, 0})) << run.output;
    EXPECT_EQ (levelsAt (lines, "universe", 0), (std::vector<int>{255, half, half, half})) << run.output;

    // Packets with Port-Address Net 1, SubNet 2, Universe 3 (0x123) carry universe 1.
    const int portAddress = (1 << 8) | (2 << 4) | 3;
    EXPECT_EQ (levelsAt (lines, "outputs closed", portAddress), (std::vector<int>{255, half, half, half}))
        << run.output;

    // The assignments, read independently.
    const auto config = show().getChildFile ("DmxConfig.xml");
    const auto settings = folders.configFolder().getChildFile ("Lumora.settings");
    EXPECT_EQ (configValue (config, "string(//MidiAssignments/Param[@name=\"Grand Master\"]/@val)"), "7")
        << config.loadFileAsString();
    EXPECT_EQ (configValue (config, "string(//MidiAssignments/Param[@name=\"Grand Master\"]/@channel)"), "1");
    EXPECT_EQ (configValue (settings, "string(//VALUE[@name=\"nextPresetKey\"]/@val)"), "F5")
        << settings.loadFileAsString();
    EXPECT_EQ (configValue (config, "string(//DmxOuts/DmxOut[3]/@net)"), "1") << config.loadFileAsString();
    EXPECT_EQ (configValue (config, "string(//DmxOuts/DmxOut[3]/@subnet)"), "2");
    EXPECT_EQ (configValue (config, "string(//DmxOuts/DmxOut[3]/@universe)"), "3");
    EXPECT_EQ (configValue (config, "string(//DmxOuts/DmxOut[3]/@broadcast)"), "0");
    EXPECT_EQ (configValue (config, "string(//DmxOuts/DmxOut[3]/@ipAddress)"), "127.0.0.1");

    // A new plug-in reads them back: the controller still moves the grand master, and the new
    // output sends from the start.
    auto again = runHost ({plugin, "--play", "--realtime", "--seconds", "6", "--program", "0.5:1", "--midi",
                           "cc:4.5:7:64", "--midi", "cc:5.2:7:0", "--artnet", "8"},
                          60000);
    ASSERT_EQ (again.exitCode, 0) << again.output;
    const auto reloaded = linesOf (again);

    // The dimmer's levels on a universe, in the order printed.
    auto dimmer = [&reloaded] (int universe)
    {
        std::vector<int> levels;
        for (auto& line : reloaded)
            if (line.universe == universe && line.levels.size() == 8 &&
                (levels.empty() || levels.back() != line.levels[7]))
                levels.push_back (line.levels[7]);
        return levels;
    };

    // It ends full, then at 128, then at 0, as the controller moves.
    auto lastThree = [] (std::vector<int> v) { return v.size() > 3 ? std::vector<int> (v.end() - 3, v.end()) : v; };
    EXPECT_EQ (lastThree (dimmer (0)), (std::vector<int>{255, 128, 0})) << again.output;
    EXPECT_EQ (lastThree (dimmer (portAddress)), (std::vector<int>{255, 128, 0})) << again.output;
}
} // namespace
} // namespace lumora::test
