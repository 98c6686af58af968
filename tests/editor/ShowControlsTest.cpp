// The controls a lighting operator runs the show with, in the editor of a real processor: the
// common controls column (knobs, tap tempo, fade override, audio gain, buttons), the Controls tab's
// twelve channel controls, and the Macros menu with the scripts it runs.

#include "gui/GuiTest.h"

#include "dmx/output/GlobalDmx.h"
#include "dmx/universe/DmxUniverse.h"
#include "editor/CommonControls.h"
#include "editor/ControlsPanel.h"
#include "editor/look/GuiColours.h"
#include "editor/MacroMenu.h"
#include "editor/OrvixV2View.h"
#include "editor/PanelLayout.h"
#include "engine/clock/HostInfo.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "gui/MainView.h"
#include "gui/ScriptedGuiDialogService.h"
#include "platform/DialogService.h"
#include "platform/Log.h"
#include "platform/ScriptedDialogService.h"
#include "platform/Settings.h"
#include "plugin/PluginProcessor.h"
#include "surface/PluginEnumController.h"
#include "surface/PluginKnobView.h"
#include "surface/PluginLabelView.h"

#include "AllocationCounter.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace lumora::test
{
namespace
{
using R = juce::Rectangle<int>;
namespace fs = std::filesystem;

/** Puts the engine's process-wide fade values back to a stopped engine's. */
void resetFadeValues()
{
    DmxUniverse::fadeOverride = false;
    DmxUniverse::fadeTime = 0.0f;
    DmxUniverse::overrideFadeTime = 0.0f;
    DmxUniverse::savedFadeTime = 0.0f;

    auto& m = DmxUniverse::midiAssignments();
    m.midiFadeOnCh = 0;
    m.midiFadeOnCc = 0;
}

class ShowControlsTest : public GuiTest
{
protected:
    ShowControlsTest()
    {
        folders.setVariable ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR);
        releaseSettings();
        resetFadeValues();
        macroMenu::clearLastMacro();

        auto service = std::make_unique<gui::ScriptedGuiDialogService>();
        menus = service.get();
        previousMenus = gui::setGuiDialogService (std::move (service));
    }

    ~ShowControlsTest() override
    {
        editor.reset();
        processor.reset();
        gui::setGuiDialogService (std::move (previousMenus));

        if (previousDialogs != nullptr)
            platform::setDialogService (std::move (previousDialogs));

        releaseSettings();
        resetFadeValues();
        macroMenu::clearLastMacro();
    }

    /** Opens the first instance's editor at 1200 × 700 (the processor is made on the first call). */
    void openEditor()
    {
        if (processor == nullptr)
        {
            processor = std::make_unique<PluginAudioProcessor>();
            previousDialogs = platform::setDialogService (std::make_unique<platform::ScriptedDialogService>());
        }

        setSetting ("width", 1200);
        setSetting ("height", 700);
        editor.reset (processor->createEditor());
        view = dynamic_cast<OrvixV2View*> (gui::getCurrentMainView());
        ASSERT_NE (view, nullptr);
        ASSERT_TRUE (view->isInitialised());
    }

    void closeEditor()
    {
        editor.reset();
        view = nullptr;
    }

    CommonControls& common() { return view->getPanelTree()->getHorPanel().getCommonControls(); }

    ControlsPanel& controls()
    {
        return view->getPanelTree()->getHorPanel().getPrefsAndStatusPanel().getPrefsPanel().getControlsPanel();
    }

    CompoundModule& root() { return *processor->getEngine(); }

    DmxUniverse& universe() { return *DmxUniverse::getFirstUniverse(); }

    /** Clicks the button as the mouse would (through the button's own click handling) and waits
        until its listeners have heard of it. */
    static void click (juce::Button& button)
    {
        struct Probe : juce::Button::Listener
        {
            bool clicked = false;
            void buttonClicked (juce::Button*) override { clicked = true; }
        } probe;

        button.addListener (&probe);
        button.triggerClick();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return probe.clicked; }, 2000));
        button.removeListener (&probe);
    }

    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    OrvixV2View* view = nullptr;
    gui::ScriptedGuiDialogService* menus = nullptr;

private:
    std::unique_ptr<gui::GuiDialogService> previousMenus;
    std::unique_ptr<platform::DialogService> previousDialogs;
};

//==============================================================================
TEST_F (ShowControlsTest, TheCommonControlsFillTheirRowsUnderTheLogo)
{
    openEditor();
    auto& panel = common();
    ASSERT_TRUE (panel.isBound());
    EXPECT_EQ (panel.getBounds().getWidth(), 200);
    EXPECT_EQ (panel.getBounds().getHeight(), 400);

    // The logo is 360 × 90, so its band is (int) (184 / 4 + 8) = 54 px of the 384 inside the 8 px
    // margin, and each of the four control rows gets (int) ((384 - 54 - 4 × 8) × 0.2) = 59 px. The
    // buttons take the 62 px left after 4 × 59 and four 8 px gaps.
    ASSERT_EQ (panel.getLogo().getWidth(), 360);
    ASSERT_EQ (panel.getLogo().getHeight(), 90);

    auto* master = panel.getGrandMasterControl();
    auto* speed = panel.getMasterSpeedControl();
    ASSERT_NE (master, nullptr);
    ASSERT_NE (speed, nullptr);

    EXPECT_EQ (master->getView()->getBounds(), R (8, 62, 184, 59));
    EXPECT_EQ (panel.getTapButton().getBounds(), R (8, 129, 46, 59));
    EXPECT_EQ (speed->getView()->getBounds(), R (62, 129, 130, 59));
    EXPECT_EQ (panel.getFadeToggle().getBounds(), R (8, 196, 46, 59));
    EXPECT_EQ (panel.getFadeSlider().getBounds(), R (62, 196, 130, 59));
    EXPECT_EQ (panel.getAudioSlider().getBounds(), R (8, 263, 184, 59));
    EXPECT_EQ (panel.getRemoteButton().getBounds(), R (8, 330, 88, 62));
    EXPECT_EQ (panel.getMediaButton().getBounds(), R (104, 330, 88, 62));

    // The knobs show the grand master and the master speed under their short captions, and their
    // gestures go through the main view to the host.
    EXPECT_EQ (master->getParam()->getNameRef(), "Grand Master");
    EXPECT_NE (dynamic_cast<GlobalDmx*> (master->getParam()->getOwner()), nullptr);
    EXPECT_EQ (master->getNameLabel()->getText(), "Master");
    EXPECT_EQ (speed->getParam()->getNameRef(), "Master Speed");
    EXPECT_NE (dynamic_cast<DmxUniverse*> (speed->getParam()->getOwner()), nullptr);
    EXPECT_EQ (speed->getNameLabel()->getText(), "Speed");
    EXPECT_EQ (master->getHook(), view);
    EXPECT_EQ (speed->getHook(), view);

    EXPECT_EQ (panel.getTapButton().getButtonText(), "Tap");
    EXPECT_EQ (panel.getFadeToggle().getButtonText(), "off");
    EXPECT_EQ (panel.getRemoteButton().getButtonText(), "Remote\ncontrol");
    EXPECT_EQ (panel.getMediaButton().getButtonText(), "Manage\nmedia");
    EXPECT_FALSE (panel.getFadeSlider().isEnabled());
    EXPECT_EQ (panel.getFadeSlider().getName(), "Fade Time");
    EXPECT_EQ (panel.getAudioSlider().getName(), "Audio");

    // A knob moved elsewhere (a script, automation) shows on the next refresh of the view.
    auto* grandMaster = master->getParam();
    grandMaster->setValue (grandMaster->getMin() + 0.25f * (grandMaster->getMax() - grandMaster->getMin()),
                           ChangeCode::valueChanged);
    view->timerCallback();
    EXPECT_NEAR (master->getView()->getValue(), 0.25f, 1e-4f);

    const auto image = snapshot (panel);
    savePng (image, "common-controls");

    // The margin in the base colour; the logo's lamp (at 45, 45 of the logo, drawn at 184 / 360 of
    // its size from 8, 8) in its own warm colour.
    EXPECT_TRUE (pixelNear (image, 3, 200, guiBaseColour()));
    const auto lamp = image.getPixelAt (8 + 45 * 184 / 360, 8 + 45 * 184 / 360);
    EXPECT_GT (lamp.getRed(), 200) << lamp.toDisplayString (true).toStdString();
    EXPECT_GT (colourDistance (lamp, guiBaseColour()), 60);
}

TEST_F (ShowControlsTest, TapTempoAveragesTheTapsAndClampsTheTempo)
{
    openEditor();
    auto& panel = common();
    auto* host = root().getHostInfo();
    ASSERT_NE (host, nullptr);

    std::uint32_t now = 1000;
    panel.setClock ([&] { return now; });

    // The first tap after the editor opens starts a sequence, whatever the clock reads.
    host->setTempo (100.0);
    panel.tapTempo();
    EXPECT_EQ (host->getTempo(), 100.0);
    EXPECT_EQ (panel.getTapCount(), 0.0);

    struct Case
    {
        const char* label;
        std::vector<std::uint32_t> gaps; // milliseconds after the previous tap
        double tempo;
    };

    // Every case starts after a pause of 2 s: a new sequence, which leaves the tempo alone.
    const Case cases[] = {
        {"taps 500 ms apart", {500, 500, 500}, 120.0},
        {"taps 100 ms apart count every second one", {100, 100, 100, 100}, 300.0},
        {"ten taps 200 ms apart", {200, 200, 200, 200, 200, 200, 200, 200, 200}, 300.0},
        {"taps 150 ms apart give 400 bpm, held at 360", {150, 150, 150}, 360.0},
        {"taps 1000 ms apart", {1000, 1000}, 60.0},
        {"taps 2000 ms apart keep starting again", {2000, 2000}, 100.0},
        {"a slower tap is averaged in", {500, 500, 1000}, 100.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        host->setTempo (100.0);
        now += 2000;
        panel.tapTempo();
        EXPECT_EQ (host->getTempo(), 100.0) << "a new sequence leaves the tempo";

        for (auto gap : c.gaps)
        {
            now += gap;
            panel.tapTempo();
        }

        EXPECT_NEAR (host->getTempo(), c.tempo, 1e-6);
    }

    // The clock may wrap between two taps.
    now = 0xFFFFFF00u;
    panel.tapTempo();
    now += 500;
    panel.tapTempo();
    EXPECT_NEAR (host->getTempo(), 120.0, 1e-6);

    // The Tap button counts when it goes down, before it is released.
    host->setTempo (90.0);
    auto& tap = panel.getTapButton();
    now += 3000;
    mouseDown (tap, {10.0f, 10.0f});
    mouseUp (tap, {10.0f, 10.0f}, {10.0f, 10.0f});
    now += 400;
    mouseDown (tap, {10.0f, 10.0f});
    EXPECT_NEAR (host->getTempo(), 150.0, 1e-6);
    mouseUp (tap, {10.0f, 10.0f}, {10.0f, 10.0f});

    // A new editor starts a new sequence.
    closeEditor();
    openEditor();
    common().setClock ([&] { return now; });
    host->setTempo (100.0);
    now += 500;
    common().tapTempo();
    EXPECT_EQ (host->getTempo(), 100.0);
}

TEST_F (ShowControlsTest, TheFadeOverrideFadesOverTheSlidersTimeAndRestoresTheOneBefore)
{
    openEditor();
    DmxUniverse::fadeTime = 0.7f;
    DmxUniverse::overrideFadeTime = 2.5f;
    auto& panel = common();
    auto& toggle = panel.getFadeToggle();
    auto& slider = panel.getFadeSlider();

    // The slider shows the override's time.
    panel.timerCallback();
    EXPECT_NEAR (slider.getValue(), 2.5, 1e-9);

    click (toggle);
    EXPECT_TRUE (DmxUniverse::fadeOverride.load());
    EXPECT_FLOAT_EQ (DmxUniverse::fadeTime.load(), 2.5f);
    EXPECT_EQ (toggle.getButtonText(), "ON");
    EXPECT_TRUE (slider.isEnabled());

    // While it is on the slider sets the fade time.
    slider.setValue (4.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (DmxUniverse::overrideFadeTime.load(), 4.0f);
    EXPECT_FLOAT_EQ (DmxUniverse::fadeTime.load(), 4.0f);

    click (toggle);
    EXPECT_FALSE (DmxUniverse::fadeOverride.load());
    EXPECT_FLOAT_EQ (DmxUniverse::fadeTime.load(), 0.7f);
    EXPECT_EQ (toggle.getButtonText(), "off");
    EXPECT_FALSE (slider.isEnabled());

    // Switched by the engine's MIDI control while the editor is open: the controls follow it, and
    // the fade time from before the override still comes back.
    auto& m = DmxUniverse::midiAssignments();
    m.midiFadeOnCh = 2;
    m.midiFadeOnCc = 8;
    universe().handleMidi (0xB1, 8, 127, 0, false);
    EXPECT_FLOAT_EQ (DmxUniverse::fadeTime.load(), 4.0f);
    panel.timerCallback();
    EXPECT_EQ (toggle.getButtonText(), "ON");
    EXPECT_TRUE (slider.isEnabled());
    EXPECT_FLOAT_EQ (DmxUniverse::fadeTime.load(), 4.0f);

    universe().handleMidi (0xB1, 8, 127, 0, false);
    panel.timerCallback();
    EXPECT_EQ (toggle.getButtonText(), "off");
    EXPECT_FLOAT_EQ (DmxUniverse::fadeTime.load(), 0.7f);

    // The learned fade key switches it the same way.
    panel.toggleFadeOverride();
    EXPECT_EQ (toggle.getButtonText(), "ON");
    EXPECT_FLOAT_EQ (DmxUniverse::fadeTime.load(), 4.0f);
    panel.toggleFadeOverride();
    EXPECT_EQ (toggle.getButtonText(), "off");
    EXPECT_FLOAT_EQ (DmxUniverse::fadeTime.load(), 0.7f);

    // A new time set elsewhere moves the slider.
    DmxUniverse::overrideFadeTime = 12.0f;
    panel.timerCallback();
    EXPECT_NEAR (slider.getValue(), 12.0, 1e-9);
}

TEST_F (ShowControlsTest, TheAudioSliderSetsTheSoundToLightGainAndFollowsIt)
{
    openEditor();
    universe().setAudioLevel (0.7874f);
    closeEditor();
    openEditor();
    auto& slider = common().getAudioSlider();

    // Opening the editor shows the gain in whole percents without writing it back rounded.
    EXPECT_EQ (slider.getValue(), 79.0);
    runMessageLoop (30);
    EXPECT_FLOAT_EQ (universe().getAudioLevel(), 0.7874f);

    slider.setValue (150.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (universe().getAudioLevel(), 1.5f);

    universe().setAudioLevel (0.5f);
    common().timerCallback();
    EXPECT_EQ (slider.getValue(), 50.0);
    EXPECT_FLOAT_EQ (universe().getAudioLevel(), 0.5f);

    // A gain the slider shows rounded is left alone by the next ticks, which find nothing to do.
    universe().setAudioLevel (0.333f);
    common().timerCallback();
    EXPECT_EQ (slider.getValue(), 33.0);

    AllocationCounter allocations;
    common().timerCallback();
    common().timerCallback();
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_FLOAT_EQ (universe().getAudioLevel(), 0.333f);
}

TEST_F (ShowControlsTest, TheRemoteAndMediaButtonsCallTheirHooks)
{
    openEditor();
    auto& panel = common();

    // Without hooks they do nothing.
    click (panel.getRemoteButton());
    click (panel.getMediaButton());

    juce::StringArray calls;
    panel.onRemoteControl = [&] { calls.add ("remote"); };
    panel.onManageMedia = [&] { calls.add ("media"); };
    click (panel.getRemoteButton());
    click (panel.getMediaButton());
    EXPECT_EQ (calls, juce::StringArray ({"remote", "media"}));
}

TEST_F (ShowControlsTest, RealClicksSwitchTheOverrideAndOpenTheMacrosMenu)
{
    openEditor();
    ASSERT_TRUE (showOnDesktop (*editor, {0, 0, 1200, 700}));

    auto& toggle = common().getFadeToggle();
    EXPECT_TRUE (
        realClick (toggle, toggle.getLocalBounds().getCentre(), [] { return DmxUniverse::fadeOverride.load(); }));
    EXPECT_EQ (toggle.getButtonText(), "ON");

    auto& macros = controls().getMacrosButton();
    EXPECT_TRUE (
        realClick (macros, macros.getLocalBounds().getCentre(), [&] { return menus->getNumPendingMenus() == 1; }));
    EXPECT_TRUE (menus->answerMenu (0));
}

//==============================================================================
TEST_F (ShowControlsTest, TheControlsTabBindsTheTwelveChannelSettings)
{
    openEditor();
    auto& panel = controls();
    ASSERT_TRUE (panel.isBound());

    // The global fade module's choice parameters get choice controls, the others knobs.
    const std::set<juce::String> choices{"Enabled", "Invert", "Band", "Dir", "Type", "Speed"};
    const char* names[] = {"Enabled", "Invert", "Level",  "Band",   "Attack", "Release",
                           "Dir",     "Type",   "Amount", "Offset", "Speed",  "Shape"};

    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        auto* control = panel.getControl (name);
        ASSERT_NE (control, nullptr);
        ASSERT_NE (control->getParam(), nullptr);
        EXPECT_EQ (control->getParam()->getNameRef(), name);
        EXPECT_NE (dynamic_cast<GlobalDmx*> (control->getParam()->getOwner()), nullptr);
        EXPECT_EQ (dynamic_cast<PluginEnumController*> (control) != nullptr, choices.count (name) == 1);
        EXPECT_EQ (dynamic_cast<EnumParam*> (control->getParam()) != nullptr, choices.count (name) == 1);
        EXPECT_EQ (control->getHook(), view);
        EXPECT_EQ (control->getNameLabel()->getText(), name);
    }

    // The three sections of the content area (the panel less 8 px), each title 20 px high and
    // inset 6 px, each cell its slice less 6 px all round.
    const int w = panel.getWidth() - 16, h = panel.getHeight() - 16;
    const int r1 = (int) (h * 0.25f), r2 = (int) (h * 0.35f), r3 = h - r1 - r2;
    const int w1 = (int) (w * 0.7f), fifth = w / 5;
    auto cell = [] (int x, int y, int width, int height) { return R (x, y, width, height).reduced (6); };

    auto bounds = [&] (const char* name) { return panel.getControl (name)->getView()->getBounds(); };
    auto titleBounds = [&] (const char* title)
    {
        for (auto* child : panel.getChildren())
            if (dynamic_cast<FxTitle*> (child) != nullptr && child->getName() == title)
                return child->getBounds();
        return R();
    };

    EXPECT_EQ (titleBounds ("Channel"), R (14, 8, w1 - 12, 20));
    EXPECT_EQ (bounds ("Enabled"), cell (8, 28, w1 / 2, r1 - 20));
    EXPECT_EQ (bounds ("Invert"), cell (8 + w1 / 2, 28, w1 - w1 / 2, r1 - 20));
    EXPECT_EQ (panel.getMacrosButton().getBounds(), R (8 + w1, 8, w - w1 - 6, r1 - 6));

    EXPECT_EQ (titleBounds ("Sound Tracker"), R (14, 8 + r1, w - 12, 20));
    EXPECT_EQ (titleBounds ("Oscillator"), R (14, 8 + r1 + r2, w - 12, 20));

    const char* tracker[] = {"Level", "Band", "Attack", "Release", "Dir"};
    const char* oscillator[] = {"Type", "Amount", "Offset", "Speed", "Shape"};

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (bounds (tracker[i]), cell (8 + i * fifth, 8 + r1 + 20, fifth, r2 - 20)) << tracker[i];
        EXPECT_EQ (bounds (oscillator[i]), cell (8 + i * fifth, 8 + r1 + r2 + 20, fifth, r3 - 20)) << oscillator[i];
    }

    // A setting changed elsewhere (the channel selection) shows on the next refresh.
    auto* level = panel.getControl ("Level");
    auto* levelParam = level->getParam();
    levelParam->setValue (levelParam->getMin() + 0.75f * (levelParam->getMax() - levelParam->getMin()),
                          ChangeCode::valueChanged);
    view->timerCallback();
    EXPECT_NEAR (level->getView()->getValue(), 0.75f, 1e-4f);

    auto& tabs = view->getPanelTree()->getHorPanel().getPrefsAndStatusPanel().getPrefsPanel();
    const auto image = snapshot (tabs);
    savePng (image, "controls-tab");

    // The titles' plates in the lighter GUI colour (left of their centred text).
    const auto channel = tabs.getLocalArea (&panel, titleBounds ("Channel"));
    EXPECT_TRUE (pixelNear (image, channel.getX() + 8, channel.getCentreY(), guiLighterColour(), 6));
}

//==============================================================================
/** An entry of a Macros menu as the tests compare them: "Lights/Strobe" for an item in a sub-menu,
    "Lights/" for the sub-menu itself, "-" for a separator. */
using MenuLines = std::vector<std::string>;

void flatten (const juce::PopupMenu& menu, const std::string& prefix, MenuLines& lines, std::map<std::string, int>* ids)
{
    juce::PopupMenu::MenuItemIterator items (menu);

    while (items.next())
    {
        const auto& item = items.getItem();

        if (item.isSeparator)
        {
            lines.push_back (prefix + "-");
        }
        else if (item.subMenu != nullptr)
        {
            lines.push_back (prefix + item.text.toStdString() + "/");
            flatten (*item.subMenu, prefix + item.text.toStdString() + "/", lines, ids);
        }
        else
        {
            lines.push_back (prefix + item.text.toStdString());

            if (ids != nullptr)
                (*ids)[prefix + item.text.toStdString()] = item.itemID;
        }
    }
}

/**
    What a user can run from a Macros folder, walked independently of the menu code: scripts are
    files whose name contains ".py" (shown without the last extension); folders are listed when
    they hold something to run; hidden entries, "__pycache__", and the modules' and start-up
    folders "Python" and "System" are left out. Entries in the order of their paths' bytes.
*/
bool walk (const fs::path& folder, const std::string& prefix, MenuLines& lines)
{
    std::vector<fs::path> entries;

    for (const auto& entry : fs::directory_iterator (folder))
        entries.push_back (entry.path());

    std::sort (entries.begin(), entries.end(),
               [] (const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
    bool any = false;

    for (const auto& path : entries)
    {
        const auto name = path.filename().string();

        if (name[0] == '.' || name == "__pycache__")
            continue;

        if (fs::is_directory (path))
        {
            if (name == "Python" || name == "System")
                continue;

            MenuLines inner;

            if (walk (path, prefix + name + "/", inner))
            {
                lines.push_back (prefix + name + "/");
                lines.insert (lines.end(), inner.begin(), inner.end());
                any = true;
            }
        }
        else if (name.find (".py") != std::string::npos)
        {
            lines.push_back (prefix + path.stem().string());
            any = true;
        }
    }

    return any;
}

/** Writes a script that appends its own name to the file "ran.txt" beside the Macros folder. */
void writeScript (const juce::File& file)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("import os\n"
                                       "macros = os.path.dirname(os.path.abspath(__file__))\n"
                                       "while os.path.basename(macros) != 'Macros':\n"
                                       "    macros = os.path.dirname(macros)\n"
                                       "with open(os.path.join(os.path.dirname(macros), 'ran.txt'), 'a') as f:\n"
                                       "    f.write(os.path.basename(__file__) + '\\n')\n"));
}

/** A Macros folder with scripts, folders of scripts, and everything the menu leaves out. */
juce::File makeMacrosFolder (const juce::File& dataFolder)
{
    const auto macros = dataFolder.getChildFile ("Macros");

    for (const auto* path : {"A.py", "Lights/Strobe.py", "Lights/Chase.py", "Python/helper.py", "System/Other.py",
                             "Deep/Er/Inner.py", ".hidden.py", ".Hidden/Secret.py", "Lights/.Secret.py",
                             "Lights/__pycache__/Strobe.cpython-311.pyc", "b.py.bak", "a lower.py", "Zeta.PY"})
        writeScript (macros.getChildFile (path));

    macros.getChildFile ("notes.txt").replaceWithText ("not a script\n");
    macros.getChildFile ("Empty").createDirectory();
    macros.getChildFile ("Only text").createDirectory();
    macros.getChildFile ("Only text/readme.txt").replaceWithText ("nothing to run\n");
    return macros;
}

juce::StringArray scriptsRun (const juce::File& dataFolder)
{
    juce::StringArray lines;
    lines.addLines (dataFolder.getChildFile ("ran.txt").loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

TEST_F (ShowControlsTest, TheMacrosMenuListsWhatTheFolderHoldsToRunAndRunsTheChosenScript)
{
    openEditor();
    const auto macros = makeMacrosFolder (folders.dataFolder());

    MenuLines expected;
    walk (macros.getFullPathName().toStdString(), "", expected);
    ASSERT_FALSE (expected.empty());

    // The Controls tab's button drops the menu from itself, with 20 px items.
    auto& button = controls().getMacrosButton();
    click (button);
    ASSERT_EQ (menus->getNumPendingMenus(), 1);
    const auto& shown = menus->getMenus().back();
    EXPECT_EQ (shown.target, &button);
    EXPECT_EQ (shown.standardItemHeight, macroMenu::itemHeight);

    MenuLines lines;
    std::map<std::string, int> ids;
    flatten (shown.menu, "", lines, &ids);
    EXPECT_EQ (lines, expected);

    // As the walk above and the rules say it should: nothing hidden, nothing without ".py".
    const MenuLines literal{"A",       "Deep/", "Deep/Er/", "Deep/Er/Inner", "Lights/", "Lights/Chase", "Lights/Strobe",
                            "a lower", "b.py"};
    EXPECT_EQ (lines, literal);

    // Choosing an item runs its script to its end.
    ASSERT_TRUE (menus->answerMenu (ids.at ("Lights/Strobe")));
    EXPECT_EQ (scriptsRun (folders.dataFolder()), juce::StringArray ({"Strobe.py"}));
    EXPECT_EQ (macroMenu::getLastMacroName(), "Strobe");
    EXPECT_EQ (macroMenu::getLastMacroPath(), "Lights/Strobe.py");

    // A control pressing the universe's "Macros" opens the menu too, with the last script first.
    auto* pressed = universe().getMacrosParam();
    ASSERT_NE (pressed, nullptr);
    pressed->setValue (1.0f, ChangeCode::valueChanged);
    view->parameterChanged (pressed);
    ASSERT_EQ (menus->getNumPendingMenus(), 1);

    MenuLines again;
    flatten (menus->getMenus().back().menu, "", again, nullptr);
    MenuLines withLast{"Strobe", "-"};
    withLast.insert (withLast.end(), expected.begin(), expected.end());
    EXPECT_EQ (again, withLast);

    ASSERT_TRUE (menus->answerMenu (1));
    EXPECT_EQ (scriptsRun (folders.dataFolder()), juce::StringArray ({"Strobe.py", "Strobe.py"}));

    // Dismissed: nothing runs.
    click (button);
    ASSERT_TRUE (menus->answerMenu (0));
    EXPECT_EQ (scriptsRun (folders.dataFolder()).size(), 2);

    // A menu still open when the editor closes goes with it: a late answer runs nothing.
    click (button);
    ASSERT_EQ (menus->getNumPendingMenus(), 1);
    closeEditor();
    EXPECT_EQ (menus->getNumPendingMenus(), 0);
    EXPECT_FALSE (menus->answerMenu (ids.at ("A")));
    EXPECT_EQ (scriptsRun (folders.dataFolder()).size(), 2);
}

TEST_F (ShowControlsTest, TheMacrosMenuCopesWithAMissingFolderALoopAndAScriptThatWent)
{
    const auto macros = folders.dataFolder().getChildFile ("Macros");
    macroMenu::PathMap paths;

    {
        // No Macros folder at all: an empty menu.
        juce::PopupMenu menu;
        int nextId = 1;
        EXPECT_EQ (macroMenu::buildMacroMenu (menu, macros, macros, paths, nextId), 0);
        EXPECT_EQ (menu.getNumItems(), 0);
    }

    writeScript (macros.getChildFile ("Loop/One.py"));
    ASSERT_TRUE (macros.createSymbolicLink (macros.getChildFile ("Loop/Back"), true));

    {
        // A link back into the folder is not walked again (and is said so).
        platform::ScopedLogCapture log;
        juce::PopupMenu menu;
        int nextId = 1;
        EXPECT_EQ (macroMenu::buildMacroMenu (menu, macros, macros, paths, nextId), 1);
        MenuLines lines;
        flatten (menu, "", lines, nullptr);
        EXPECT_EQ (lines, MenuLines ({"Loop/", "Loop/One"}));
        EXPECT_TRUE (log.contains ("leads back into itself"));
    }

    {
        // A script removed after the menu was built is not run, and the log says so.
        platform::ScopedLogCapture log;
        macroMenu::runMacro ("Gone/Missing.py");
        EXPECT_TRUE (log.contains ("Missing.py"));
        EXPECT_FALSE (folders.dataFolder().getChildFile ("ran.txt").exists());
    }
}
} // namespace
} // namespace lumora::test
