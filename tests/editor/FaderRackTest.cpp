// The fader rack in the editor of a real processor: its layout, the overview strip and the width
// buttons, the universe selector, the channel selection made with the mouse, the steps of the
// arrow keys and the wheel, and faders moved in the editor reaching the Art-Net output on loopback
// (hence the private network namespace).

#include "gui/GuiTest.h"
#include "ArtNetLevels.h"

#include "dmx/fixtures/DmxFixtures.h"
#include "dmx/modules/DmxChMod.h"
#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "editor/dmx/FaderRack.h"
#include "editor/look/GuiColours.h"
#include "editor/OrvixV2View.h"
#include "editor/dmx/OutputEditor.h"
#include "editor/PanelLayout.h"
#include "editor/dmx/UniverseSelector.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "gui/MainView.h"
#include "gui/ScriptedGuiDialogService.h"
#include "platform/DialogService.h"
#include "platform/ScriptedDialogService.h"
#include "platform/Settings.h"
#include "plugin/PluginProcessor.h"
#include "surface/dmx/DmxChannelController.h"
#include "surface/PluginLabelView.h"
#include "surface/PluginViewContainer.h"
#include "surface/dmx/TweakChannelsPanel.h"
#include "surface/dmx/TweakEditor.h"

#include "AllocationCounter.h"
#include "FileSizeLimit.h"
#include "RunCommand.h"
#include "ShowFiles.h"
#include "../dmx/DmxTestDevices.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace lumora::test
{
namespace
{
using R = juce::Rectangle<int>;

/** A four-channel RGB + dimmer fixture. */
constexpr const char* parFile = "Red\nV,0,255,\nGreen\nV,0,255,\nBlue\nV,0,255,\nDimmer\nD,0,255,\n";

class FaderRackTest : public GuiTest
{
protected:
    FaderRackTest()
    {
        folders.setVariable ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR);
        const auto show = folders.dataFolder().getChildFile ("Shows/Stage");
        EXPECT_TRUE (writeBankOfEmptyPresets (show.getChildFile ("Main"), {"Dark"}, 0));
        EXPECT_TRUE (writeLoopbackArtNetConfig (show));
        EXPECT_TRUE (folders.dataFolder().getChildFile ("DmxLibrary/Test/Par.dmx").create().wasOk());
        EXPECT_TRUE (folders.dataFolder().getChildFile ("DmxLibrary/Test/Par.dmx").replaceWithText (parFile));
        EXPECT_TRUE (writeSettingsFile (folders.configFolder(), {{"currentShow", "Stage"}}));
        releaseSettings();
        DmxChannelController::lastClickedChannel = -1;
        DmxChannelController::lastLabelChannel = -1;

        auto service = std::make_unique<gui::ScriptedGuiDialogService>();
        menus = service.get();
        previousMenus = gui::setGuiDialogService (std::move (service));
    }

    ~FaderRackTest() override
    {
        editor.reset();
        processor.reset();
        gui::setGuiDialogService (std::move (previousMenus));

        if (previousDialogs != nullptr)
            platform::setDialogService (std::move (previousDialogs));

        releaseSettings();
    }

    void open()
    {
        processor = std::make_unique<PluginAudioProcessor>();
        ASSERT_NE (processor->getEngine(), nullptr);
        previousDialogs = platform::setDialogService (std::make_unique<platform::ScriptedDialogService>());
        setSetting ("width", 1200);
        setSetting ("height", 700);
        editor.reset (processor->createEditor());
        view = dynamic_cast<OrvixV2View*> (gui::getCurrentMainView());
        ASSERT_NE (view, nullptr);
        ASSERT_TRUE (view->isInitialised());
    }

    DmxUniverse& universe() { return *DmxUniverse::getFirstUniverse(); }
    FaderPanel& panel() { return view->getPanelTree()->getBottomPanel().getFaders(); }
    FaderRack& rack() { return panel().getRack(); }
    DmxChannelParam& channel (int c) { return *universe().getChannelParamByNumber (c); }

    DmxChannelController& fader (int c)
    {
        auto* f = rack().findFader (c);
        EXPECT_NE (f, nullptr) << "channel " << c;
        return *f;
    }

    /** Patches the test fixture at the channel, as the device panel's library menu does. */
    void patchPar (int first, const juce::String& name)
    {
        ASSERT_EQ (loadFixtureFromLibrary (&universe(), name, "DmxLibrary/Test/Par.dmx", first, true, false, false), 4);
    }

    void tick (int times = 1)
    {
        for (int i = 0; i < times * OrvixV2View::pollEvery; ++i)
            view->timerCallback();
    }

    juce::Point<float> centreOf (DmxChannelController& f)
    {
        return f.getFader().getLocalBounds().getCentre().toFloat();
    }

    /** Drags the fader up by dy pixels (down for a negative dy) with the given modifiers. */
    void dragFader (DmxChannelController& f, float dy, juce::ModifierKeys mods = {})
    {
        auto& v = f.getFader();
        const auto from = centreOf (f);
        mouseDown (v, from, mods);
        mouseDrag (v, from, from.translated (0.0f, -dy / 2.0f), mods);
        mouseDrag (v, from, from.translated (0.0f, -dy), mods);
        mouseUp (v, from, from.translated (0.0f, -dy), mods);
    }

    void clickFader (int c, juce::ModifierKeys mods = {}) { click (fader (c).getFader(), centreOf (fader (c)), mods); }

    std::vector<int> selectedChannels (int upTo = 16)
    {
        std::vector<int> selected;

        for (int c = 1; c <= upTo; ++c)
            if (channel (c).isSelected())
                selected.push_back (c);

        return selected;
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
TEST_F (FaderRackTest, TheRackHoldsTheUniversesFadersLaidOutInItsPanel)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    patchPar (5, "Front Par");
    view->refreshEditorViews (false);

    auto& p = panel();
    const int w = p.getWidth(), h = p.getHeight();
    ASSERT_GT (h, 100);
    const int s = juce::jlimit (30, 50, (int) (0.1 * h));
    EXPECT_EQ (rack().getBounds(), R (0, 0, w - 120, h - s));
    EXPECT_EQ (p.getButtons().getBounds(), R (w - 180, h - s, 60, s));
    EXPECT_EQ (p.getScroller().getBounds(), R (0, h - s, w - 180, s));
    EXPECT_EQ (p.getSelector().getBounds(), R (w - 120, 0, 120, h));

    // 512 faders, each fader width + 8 apart from x 10, 44 down and the rack's height − 94 tall.
    ASSERT_EQ (rack().getFaders().size(), 512u);
    EXPECT_EQ (faderWidth, 34);

    for (int c : {1, 2, 300, 512})
        EXPECT_EQ (fader (c).getFader().getBounds(), R (10 + (c - 1) * 42, 44, 34, rack().getHeight() - 94)) << c;

    EXPECT_EQ (rack().getContent().getWidth(), 10 + 512 * 42);

    // The fixture's caption spans its four channels on its colour; channel numbers stand bare.
    auto& caption = fader (5).getCaption();
    EXPECT_EQ (caption.getText(), "Front Par");
    EXPECT_EQ (caption.getBounds(), R (10 + 4 * 42, 44 - 34, 34 + 3 * 42, 24));
    EXPECT_TRUE (caption.hasBackground());
    // Colour 2, 0xFF8888FF, darkened twice by 1/1.4 with truncation: 136 → 97 → 69, 255 → 182 → 130.
    EXPECT_EQ (caption.getBackgroundColour(), juce::Colour ((juce::uint8) 69, (juce::uint8) 69, (juce::uint8) 130));
    EXPECT_EQ (fader (6).getCaption().getWidth(), 0);
    EXPECT_EQ (fader (1).getCaption().getText(), "1");
    EXPECT_FALSE (fader (1).getCaption().hasBackground());
    EXPECT_EQ (fader (6).getFunctionLabel().getText(), "Green");
    EXPECT_EQ (fader (6).getValueLabel().getBounds(), R (10 + 5 * 42 - 8, 44 + rack().getHeight() - 94 + 25, 50, 17));

    // The width buttons: "+" stops at 40, "-" at 20; the rack follows.
    auto& buttons = p.getButtons();
    for (int i = 0; i < 10; ++i)
        buttons.buttonClicked (&buttons.getPlusButton());
    EXPECT_EQ (faderWidth, 40);
    EXPECT_EQ (fader (2).getFader().getX(), 10 + 48);
    faderWidth = 16;
    buttons.buttonClicked (&buttons.getMinusButton());
    EXPECT_EQ (faderWidth, 20);

    // A rebuild takes the stored width again.
    setSetting ("faderw", 30);
    rack().rebuild (nullptr, nullptr);
    EXPECT_EQ (faderWidth, 30);
    setSetting ("faderw", 34);
    rack().rebuild (nullptr, nullptr);
    rack().resized();

    // The strip: the thumb over the visible share, the fixture's block in its darkened colour.
    auto& strip = p.getScroller();
    strip.updateThumbWidth();
    EXPECT_EQ (strip.getThumbWidth(), std::max (10, strip.getWidth() * rack().getWidth() / rack().getContent().getWidth()));
    const auto image = snapshot (p);
    savePng (image, "fader-rack");
    const float slot = (float) (strip.getWidth() - 4) / 512.0f;
    const int blockX = strip.getX() + (int) (4 * slot + 2.0f + 4.0f * slot / 2.0f);
    EXPECT_TRUE (pixelNear (image, blockX, strip.getY() + strip.getHeight() / 2, fixtureIconColour (2), 4));

    // A press right of the thumb pages once, and the rack scrolls to match.
    const int before = strip.getThumbX();
    click (strip, {(float) (strip.getThumbX() + strip.getThumbWidth() + 20), 10.0f});
    EXPECT_EQ (strip.getThumbX(), before + strip.getThumbWidth());
    EXPECT_GT (rack().getViewPosition().x, 0);

    // Dragging the thumb's right edge to the right narrows the faders.
    const float edge = (float) (strip.getThumbX() + strip.getThumbWidth());
    drag (strip, {edge, 10.0f}, {edge + 6.0f, 10.0f});
    EXPECT_EQ (faderWidth, 34 - 6);
}

TEST_F (FaderRackTest, TheSelectorShowsOtherUniversesAndHidesUnusedChannels)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    patchPar (511, "Across");
    patchPar (1, "First");
    view->refreshEditorViews (false);
    auto& selector = panel().getSelector();

    // Both fixtures count in universe 1; the one across the border also in universe 2.
    const auto menu = selector.createUniverseMenu();
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID > 0)
            texts.add (it.getItem().text);
    ASSERT_EQ (texts.size(), DmxUniverse::numUniverses);
    EXPECT_EQ (texts[0], "Universe 1 (2)");
    EXPECT_EQ (texts[1], "Universe 2 (1)");
    EXPECT_EQ (texts[2], "Universe 3");

    // Choosing "Universe 2" in the menu shows channels 513 to 1024.
    selector.buttonClicked (&selector.getSelectButton());
    ASSERT_EQ (menus->getNumPendingMenus(), 1);
    EXPECT_TRUE (menus->answerMenu (2));
    ASSERT_EQ (rack().getFaders().size(), 512u);
    EXPECT_EQ (rack().getFaders().front()->getChannelParam().channel, 513);
    EXPECT_EQ (rack().getFaders().back()->getChannelParam().channel, 1024);
    EXPECT_EQ (panel().getScroller().getUniverse(), 1);
    EXPECT_EQ (selector.getSelectButton().getButtonText(), "Universe: 2");

    // Hiding unused channels leaves only the patched ones (513 and 514 of the fixture across, 511..514).
    selector.getHideUnusedButton().setToggleState (true, juce::sendNotificationSync);
    ASSERT_EQ (rack().getFaders().size(), 2u);
    EXPECT_EQ (rack().getFaders().front()->getFader().getX(), 10);

    // A universe without fixtures then shows none, and the strip draws no block and no division.
    selector.chooseUniverse (5);
    EXPECT_TRUE (rack().getFaders().empty());
    rack().resized();
    panel().getScroller().updateThumbWidth();
    const auto image = snapshot (panel().getScroller());
    EXPECT_TRUE (pixelNear (image, image.getWidth() / 2, image.getHeight() / 2, guiDarkColour()));

    selector.getHideUnusedButton().setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (rack().getFaders().size(), 512u);
}

TEST_F (FaderRackTest, PressesSelectChannelsAndKeysAndWheelStepOnlyTheSelection)
{
    open();
    ASSERT_FALSE (HasFatalFailure());

    // A plain press selects only its channel; Ctrl adds; Shift selects the range from the last.
    clickFader (3);
    EXPECT_EQ (selectedChannels(), (std::vector<int>{3}));
    clickFader (5, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (selectedChannels(), (std::vector<int>{3, 5}));
    clickFader (8, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (selectedChannels(), (std::vector<int>{3, 5, 6, 7, 8}));
    clickFader (6, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (selectedChannels(), (std::vector<int>{3, 5, 7, 8}));
    clickFader (1);
    EXPECT_EQ (selectedChannels(), (std::vector<int>{1}));

    // A range from a last click beyond the channels that exist stops at the last channel.
    DmxChannelController::lastClickedChannel = 100000;
    clickFader (510, juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE (channel (8192).isSelected());
    EXPECT_TRUE (channel (510).isSelected());
    EXPECT_FALSE (channel (509).isSelected());
    clickFader (2);
    EXPECT_FALSE (channel (8192).isSelected());

    // The arrow keys and the wheel step the selected faders only.
    clickFader (4, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (selectedChannels(), (std::vector<int>{2, 4}));
    EXPECT_TRUE (rack().nudgeSelected (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (rack().nudgeSelected (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (channel (2).getNumItems(), 256);
    EXPECT_EQ (channel (2).getIndex (true, true), 11);
    EXPECT_EQ (channel (4).getIndex (true, true), 11);
    EXPECT_EQ (channel (3).getValue(), 0.0f);

    juce::MouseWheelDetails wheel{};
    wheel.deltaY = -0.05f; // int(−3.2) = −3 steps
    rack().wheelSelected (wheel);
    EXPECT_EQ (channel (2).getIndex (true, true), 8);
    wheel.deltaY = -10.0f; // clamped at 0
    rack().wheelSelected (wheel);
    EXPECT_EQ (channel (4).getIndex (true, true), 0);
    wheel.deltaY = 0.001f; // at least one step
    rack().wheelSelected (wheel);
    EXPECT_EQ (channel (4).getIndex (true, true), 1);
    EXPECT_EQ (channel (3).getValue(), 0.0f);

    // Deselecting everything syncs the global controls once, on the next poll.
    clickFader (9);
    tick();
    EXPECT_EQ (selectedChannels(), (std::vector<int>{9}));
}

TEST_F (FaderRackTest, ADoubleClickSelectsTheChannelsOfTheSameFunction)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    patchPar (1, "Left");
    patchPar (5, "Right");
    view->refreshEditorViews (false);

    auto& green = fader (2).getFader();
    green.mouseDoubleClick (makeMouseEvent (green, centreOf (fader (2)), centreOf (fader (2)), {}, 2));
    EXPECT_EQ (selectedChannels(), (std::vector<int>{2, 6}));
}

TEST_F (FaderRackTest, FadersMovedInTheEditorReachTheArtNetOutput)
{
    juce::DatagramSocket socket (false);
    ASSERT_TRUE (socket.bindToPort (6454, "127.0.0.1"));

    open();
    ASSERT_FALSE (HasFatalFailure());

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    processor->prepareToPlay (rate, block);

    auto waitForLevels = [&] (std::vector<int> wanted)
    {
        return lumora::test::playUntilArtNetLevels (*processor, socket, wanted, [] { runMessageLoop (5); },
                                                     10000, block);
    };

    // The drag length of a fader is 300 pixels: 300 up is full, 150 up is half.
    dragFader (fader (1), 300.0f);
    EXPECT_EQ (channel (1).getValue(), 1.0f);
    EXPECT_TRUE (waitForLevels ({255, 0, 0, 0, 0}));

    // A group move: channels 2 to 4 selected, the press on 3 moves all three to its value.
    clickFader (2);
    clickFader (4, juce::ModifierKeys::shiftModifier);
    dragFader (fader (3), 150.0f);
    const int half = (int) (0.5f * 255.0f);
    EXPECT_TRUE (waitForLevels ({255, half, half, half, 0}));

    // The group's channels are let go when the press ends.
    for (int c : {2, 3, 4})
        EXPECT_FALSE (channel (c).getGroupEditMark()) << c;

    processor->releaseResources();
}

TEST_F (FaderRackTest, ADragMeetingAnOverrideStillEndsItsGestureAndFollowsTheFixedValue)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    auto& f = fader (7);
    auto& v = f.getFader();
    const auto from = centreOf (f);

    mouseDown (v, from);
    mouseDrag (v, from, from.translated (0.0f, -30.0f));
    EXPECT_TRUE (channel (7).getGroupEditMark());

    DmxChMod fixed;
    fixed.setOverrideOn (true);
    fixed.setOverrideVal (200);
    DmxHandler::getInstance()->setChannelModifier (6, fixed);

    mouseDrag (v, from, from.translated (0.0f, -60.0f));
    mouseUp (v, from, from.translated (0.0f, -60.0f));
    EXPECT_FALSE (channel (7).getGroupEditMark());

    // The fader shows the fixed value, the value label it in brackets, and a press does nothing.
    channel (7).notify (ChangeCode::valueChanged);
    tick();
    EXPECT_FLOAT_EQ (v.getValue(), 200.0f / 255.0f);
    EXPECT_EQ (f.getValueLabel().getText(), "[ 200 ]");
    clickFader (8);
    clickFader (7);
    EXPECT_EQ (selectedChannels(), (std::vector<int>{8}));

    DmxHandler::getInstance()->setChannelModifier (6, DmxChMod());
}

TEST_F (FaderRackTest, ARefreshTickWithNothingChangedAllocatesNothing)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    auto& ticker = rack().getTicker();
    tick (2);

    AllocationCounter counter;

    for (int i = 0; i < 2 * OrvixV2View::pollEvery; ++i)
    {
        ticker.refresh();

        if (i % OrvixV2View::pollEvery == 0)
            ticker.poll();
    }

    EXPECT_EQ (counter.count(), 0u);
}

//==============================================================================
TEST_F (FaderRackTest, TheOutputEditorAddsAnArtNetOutputThatSendsWithItsPortAddress)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    auto& selector = panel().getSelector();
    selector.buttonClicked (&selector.getConfigureButton());
    ASSERT_EQ (menus->getNumOpenContentDialogs(), 1);
    const auto& record = menus->getContentDialogs().back();
    EXPECT_EQ (record.title, "Configure Universes");
    EXPECT_EQ (record.background, std::optional<juce::Colour> (juce::Colour (0xFF808080)));
    auto* outputsEditor = dynamic_cast<AllOutputs*> (record.content.getComponent());
    ASSERT_NE (outputsEditor, nullptr);
    outputsEditor->setSize (600, 500);

    // The show's one Art-Net output; a new one is added below it.
    auto& holder = outputsEditor->getHolder();
    ASSERT_EQ (holder.getNumPanels(), 1);
    outputsEditor->buttonClicked (&outputsEditor->getNewArtNetButton());
    ASSERT_EQ (holder.getNumPanels(), 2);
    EXPECT_EQ (holder.getPanel (1).getBounds(), R (0, DmxOutput::panelHeight + 10, 580, DmxOutput::panelHeight));
    runMessageLoop (50); // the new panel's first change handler

    // Editing the older panel after the list grew writes the older record.
    auto* older = dynamic_cast<ArtNetOutput*> (&holder.getPanel (0));
    auto* added = dynamic_cast<ArtNetOutput*> (&holder.getPanel (1));
    ASSERT_NE (older, nullptr);
    ASSERT_NE (added, nullptr);
    older->getUniverseField().setText ("abc");
    older->textEditorFocusLost (older->getUniverseField());
    EXPECT_EQ (universe().getConfig().getOutputs()[0].universe, 0);
    EXPECT_EQ (older->getUniverseField().getText(), "0");

    // Numbers are clamped, and a huge one saturates instead of wrapping.
    const std::vector<std::pair<const char*, int>> nets{{"12", 7}, {"99999999999999999999", 7}, {"-3", 0}, {"1", 1}};
    for (auto& [typed, stored] : nets)
    {
        added->getNet().setText (typed);
        added->textEditorFocusLost (added->getNet());
        EXPECT_EQ (universe().getConfig().getOutputs()[1].net, stored) << typed;
        EXPECT_EQ (added->getNet().getText(), juce::String (stored)) << typed;
    }

    added->getSubNet().setText ("2");
    added->textEditorFocusLost (added->getSubNet());
    added->getMode().setSelectedId (2, juce::sendNotificationSync);
    added->getAddress().setText ("127.0.0.1");
    added->textEditorFocusLost (added->getAddress());

    outputsEditor->resized();
    const auto picture = snapshot (*outputsEditor);
    savePng (picture, "output-editor");

    // The group titles and the field labels show: each is drawn on the dialog's grey in the GUI's
    // text colour (black or white, whichever the GUI's shades call for), which stands out from it.
    const juce::Colour grey (0xFF808080), text = guiTextColour();
    ASSERT_TRUE (text == juce::Colours::black || text == juce::Colours::white);
    EXPECT_TRUE (pixelNear (picture, 4, 480, grey));

    auto inkIn = [&] (juce::Rectangle<int> area)
    {
        int ink = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink += std::abs (picture.getPixelAt (x, y).getBrightness() - text.getBrightness()) < 0.2f ? 1 : 0;
        return ink;
    };

    struct Caption
    {
        juce::String text;
        juce::Rectangle<int> area;
    };
    std::vector<Caption> captions;

    for (auto* panel : {static_cast<DmxOutput*> (older), static_cast<DmxOutput*> (added)})
        for (auto* child : panel->getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child))
                captions.push_back ({label->getText(), outputsEditor->getLocalArea (label, label->getLocalBounds())});
            else if (auto* group = dynamic_cast<juce::GroupComponent*> (child))
                // The title sits at the top left of the frame.
                captions.push_back (
                    {group->getText(), outputsEditor->getLocalArea (group, juce::Rectangle<int> (0, 0, 140, 16))});
        }

    ASSERT_EQ (captions.size(), 10u);

    for (auto& caption : captions)
    {
        SCOPED_TRACE (caption.text.toStdString());
        EXPECT_TRUE (caption.text == "Send to Art-Net" || caption.text == "Node IP" || caption.text == "Net" ||
                     caption.text == "SubNet" || caption.text == "Uni");
        EXPECT_GE (inkIn (caption.area), 8);
    }

    added->getUniverseField().setText ("3");
    added->textEditorFocusLost (added->getUniverseField());

    Receiver node;
    ASSERT_TRUE (menus->closeOldestContentDialog());
    EXPECT_EQ (menus->getNumOpenContentDialogs(), 0);

    const auto out = universe().getConfig().getOutputs()[1];
    EXPECT_TRUE (out.isArtnet);
    EXPECT_FALSE (out.broadcast);
    EXPECT_EQ (out.ipAddress, "127.0.0.1");
    EXPECT_EQ (out.net, 1);
    EXPECT_EQ (out.subnet, 2);
    EXPECT_EQ (out.universe, 3);
    EXPECT_EQ (out.universeMask, 1);

    // The file on disk, read by xmllint.
    const auto file = folders.dataFolder().getChildFile ("Shows/Stage/DmxConfig.xml").getFullPathName();
    EXPECT_EQ (runCommand ("xmllint --xpath 'string(//DmxOuts/DmxOut[2]/@net)' '" + file.toStdString() + "'").substr (0, 1), "1");
    EXPECT_EQ (runCommand ("xmllint --xpath 'string(//DmxOuts/DmxOut[2]/@subnet)' '" + file.toStdString() + "'").substr (0, 1), "2");
    EXPECT_EQ (runCommand ("xmllint --xpath 'string(//DmxOuts/DmxOut[2]/@universe)' '" + file.toStdString() + "'").substr (0, 1), "3");

    // Packets with Port-Address Net 1, SubNet 2, Universe 3 arrive on loopback.
    constexpr int block = 512;
    processor->prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    bool seen = false;
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (!seen && juce::Time::getMillisecondCounter() < deadline)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        runMessageLoop (5);

        for (Datagram d; !seen && node.receive (d, 0);)
            seen = d.bytes.size() > 18 && d.bytes[9] == 0x50 && d.bytes[14] == 0x23 && d.bytes[15] == 1;
    }

    EXPECT_TRUE (seen);
    processor->releaseResources();
}

TEST_F (FaderRackTest, TheUsbOutputIsNeitherAddedNorRemovedAndChoosesItsBoxBySerial)
{
    PseudoTerminal box;
    ASSERT_FALSE (box.slavePath.empty());
    // The pseudo-terminal stands for a box with a serial number of its own.
    const juce::String boxSerial ("FTLUMORA1");
    setenv ("LUMORA_SERIAL_DEVICES", (box.slavePath + "=" + boxSerial.toStdString()).c_str(), 1);

    // A show with a USB output bound to a serial that no device has, and the Art-Net output.
    ASSERT_TRUE (folders.dataFolder().getChildFile ("Shows/Stage/DmxConfig.xml")
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DmxUniverse><DmxOuts>"
                                       "<DmxOut isArtnet=\"0\" isOpenBox=\"0\" hwSerial=\"FT000000\" universeMask=\"1\"/>"
                                       "<DmxOut isArtnet=\"1\" broadcast=\"0\" ipAddress=\"127.0.0.1\" universeMask=\"1\" "
                                       "net=\"0\" subnet=\"0\" universe=\"0\"/></DmxOuts></DmxUniverse>\n"));
    open();
    ASSERT_FALSE (HasFatalFailure());

    auto* handlerBefore = DmxHandler::getInstance();
    AllOutputs outputsEditor (universe());
    outputsEditor.setSize (600, 500);
    auto& holder = outputsEditor.getHolder();
    ASSERT_EQ (holder.getNumPanels(), 2);
    auto* usb = dynamic_cast<UsbOutput*> (&holder.getPanel (0));
    ASSERT_NE (usb, nullptr);

    // The device found is listed by its serial number.
    ASSERT_EQ (usb->getSerial().getNumItems(), 1);
    EXPECT_EQ (usb->getSerial().getItemText (0), boxSerial);

    // Neither adding nor removing a USB output is possible; each says so.
    auto* dialogs = dynamic_cast<platform::ScriptedDialogService*> (&platform::getDialogService());
    ASSERT_NE (dialogs, nullptr);
    const auto shown = dialogs->getRecords().size();
    outputsEditor.buttonClicked (&outputsEditor.getNewUsbButton());
    usb->buttonClicked (&usb->getRemoveButton());
    ASSERT_EQ (dialogs->getRecords().size(), shown + 2);
    EXPECT_EQ (dialogs->getRecords()[shown].request.message, "This release supports exactly one USB-DMX output box");
    EXPECT_EQ (dialogs->getRecords()[shown + 1].request.message, "This release supports exactly one DMX-USB output box");
    EXPECT_EQ (universe().getConfig().getOutputs().size(), 2u);

    // In the USB row one universe at most: switching on 3 switches 1 off.
    usb->getUniverseRow().getButton (2).setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (universe().getConfig().getOutputs()[0].universeMask, 4);
    usb->getUniverseRow().getButton (0).setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (universe().getConfig().getOutputs()[0].universeMask, 1);

    // An Open DMX box chosen by its serial: the running handler takes it in place and frames start.
    channel (1).setValue (1.0f, ChangeCode::valueChanged);
    usb->getBoxType().setSelectedId (2, juce::sendNotificationSync);
    usb->getSerial().setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_TRUE (universe().getConfig().getOutputs()[0].isOpenBox);
    EXPECT_EQ (universe().getConfig().getOutputs()[0].hwSerial, boxSerial);
    EXPECT_EQ (DmxHandler::getInstance(), handlerBefore);

    constexpr int block = 512;
    processor->prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // The Pro widget's serial request probed the device while the box was a Pro widget; after the
    // switch Open DMX frames follow: the start code 0, then channel 1 at 255.
    Bytes written;
    bool frameSeen = false;
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (!frameSeen && juce::Time::getMillisecondCounter() < deadline)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        runMessageLoop (5);
        const auto got = box.readFromDevice (513, 20);
        written.insert (written.end(), got.begin(), got.end());

        for (size_t i = 0; i + 1 < written.size() && !frameSeen; ++i)
            frameSeen = written[i] == 0 && written[i + 1] == 255;
    }

    EXPECT_TRUE (frameSeen) << written.size() << " bytes written";
    processor->releaseResources();
}

//==============================================================================
TEST_F (FaderRackTest, TheTweakWindowShapesTheSelectedChannelsOutput)
{
    juce::DatagramSocket socket (false);
    ASSERT_TRUE (socket.bindToPort (6454, "127.0.0.1"));

    open();
    ASSERT_FALSE (HasFatalFailure());
    patchPar (1, "Front Par");
    view->refreshEditorViews (false);

    // "Modify channels" opens one window; pressing it again brings the same one to the front.
    auto& selector = panel().getSelector();
    selector.buttonClicked (&selector.getModifyButton());
    auto* window = ChannelsWindow::current();
    ASSERT_NE (window, nullptr);
    selector.buttonClicked (&selector.getModifyButton());
    EXPECT_EQ (ChannelsWindow::current(), window);
    auto& tweaks = window->getPanel();
    EXPECT_EQ (tweaks.getCurrentProfileName(), "Default");

    // The patched channels are listed; the fader selection reaches the list and the editor.
    ASSERT_EQ (tweaks.getList().getNumRows(), 4);
    EXPECT_EQ (tweaks.getList().getRows()[0].text, "1:1");
    clickFader (1);
    clickFader (2, juce::ModifierKeys::ctrlModifier);
    tweaks.syncSelection (false);
    ASSERT_EQ (tweaks.getEditor().getChannels().size(), 2u);
    EXPECT_EQ (tweaks.getEditor().getChannels()[0], &channel (1));

    // A curve shape of 2 on both: level 127 gives int((127 / 255)² × 255) on each.
    auto& editor = tweaks.getEditor();
    editor.getCurveShape().setValue (2.0, juce::sendNotificationSync);
    ASSERT_NE (editor.getCurrentModifier(), nullptr);
    EXPECT_DOUBLE_EQ (editor.getCurrentModifier()->getSkew(), 2.0);
    EXPECT_TRUE (tweaks.getSaveButton().isEnabled());

    // The squares of the curve sit in floating point across the plot.
    const auto first = CurveEditor::squareAt (0, 0.0f, 300, 200);
    const auto second = CurveEditor::squareAt (1, 0.0f, 300, 200);
    EXPECT_NEAR (second.x - first.x, 280.0f / 255.0f, 1.0e-4f);

    window->setSize (800, 700);
    savePng (snapshot (tweaks), "tweak-window");

    constexpr int block = 512;
    processor->prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int c : {1, 2, 3})
        channel (c).setValue (0.5f, ChangeCode::valueChanged);

    const int level = (int) (0.5 * 255.0);
    const int shaped = (int) (std::pow (level / 255.0, 2.0) * 255.0);
    std::vector<int> wanted{shaped, shaped, level};
    std::vector<int> last;
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (last != wanted && juce::Time::getMillisecondCounter() < deadline)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        runMessageLoop (5);
        unsigned char packet[600];

        while (socket.waitUntilReady (true, 0) > 0)
            if (const int n = socket.read (packet, (int) sizeof (packet), false);
                n >= 21 && std::memcmp (packet, "Art-Net", 8) == 0 && packet[9] == 0x50)
                last.assign (packet + 18, packet + 21);
    }

    EXPECT_EQ (last, wanted);

    // Scale on both chosen channels after a minimum: each takes the first's whole modifier.
    editor.getMinimum().setValue (20.0, juce::sendNotificationSync);
    editor.getScale().setValue (150.0, juce::sendNotificationSync);
    for (int c : {1, 2})
    {
        const auto* mod = universe().getConfig().getEditedChModPreset().findChMod (c - 1);
        ASSERT_NE (mod, nullptr) << c;
        EXPECT_EQ (mod->minVal, 20);
        EXPECT_DOUBLE_EQ (mod->scale, 1.5);
    }

    // Symmetric alone on a neutral channel erases its entry, through a copy taken beforehand.
    clickFader (3);
    tweaks.syncSelection (false);
    editor.getSymmetric().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (universe().getConfig().getEditedChModPreset().findChMod (2), nullptr);

    // Profile commands live above every profile index.
    const auto menu = tweaks.createProfileMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Delete...")
            EXPECT_GT (it.getItem().itemID, 10000);

    processor->releaseResources();
}

TEST_F (FaderRackTest, ProfileCommandsRefuseBadNamesAndAFailedSaveSaysSo)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    auto* dialogs = dynamic_cast<platform::ScriptedDialogService*> (&platform::getDialogService());
    ASSERT_NE (dialogs, nullptr);
    TweakChannelsPanel tweaks (&universe());

    const std::vector<std::pair<juce::String, juce::String>> refused{
        {"", "Profile name cannot be blank"},
        {"Default", "Profile 'Default' already exists. Please enter a different name."}};

    for (auto& [name, warning] : refused)
    {
        dialogs->queueText (name);
        tweaks.runProfileCommand (profileMenuIds::create);
        ASSERT_FALSE (dialogs->getRecords().empty());
        EXPECT_EQ (dialogs->getRecords().back().request.message, warning);
    }

    dialogs->queueText (juce::String ("default"));
    tweaks.runProfileCommand (profileMenuIds::create);
    EXPECT_EQ (tweaks.getCurrentProfileName(), "default");
    EXPECT_TRUE (universe().getChModPresetNames().contains ("default"));

    // With no room to write: selecting a profile cannot save, a warning says so, the old file stays.
    const auto show = folders.dataFolder().getChildFile ("Shows/Stage");
    const auto before = show.getChildFile ("DmxConfig.xml").loadFileAsString();

    {
        FileSizeLimit noRoom (16);
        tweaks.selectProfile ("Default", false);
    }

    EXPECT_TRUE (dialogs->getRecords().back().request.message.contains ("could not be saved"));
    EXPECT_EQ (show.getChildFile ("DmxConfig.xml").loadFileAsString(), before);
}
} // namespace
} // namespace lumora::test
