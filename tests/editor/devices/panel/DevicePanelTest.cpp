// The device panel in the editor of a real processor: fixtures patched from the library through
// the new-fixture dialogs (answered by the scripted dialog services), refused patches, the
// fixture commands, selection and mouse editing with constructed events and one real drag, the
// layout saved to DmxConfig.xml as the panel closes, and a head's level and colour reaching the
// Art-Net output on loopback and the icon's light together.

#include "ArtNetLevels.h"
#include "gui/GuiTest.h"

#include "dmx/config/DmxConfig.h"
#include "dmx/fixtures/DmxFixtures.h"
#include "dmx/modules/DmxChannelParam.h"
#include "dmx/universe/DmxUniverse.h"
#include "editor/OrvixV2View.h"
#include "editor/PanelLayout.h"
#include "editor/devices/BeamWindow.h"
#include "editor/devices/DeviceIcon.h"
#include "editor/devices/panel/DevicePanel.h"
#include "editor/devices/panel/FixButton.h"
#include "editor/devices/panel/FloatingToolbar.h"
#include "engine/core/ChangeCodes.h"
#include "gui/MainView.h"
#include "gui/ScriptedGuiDialogService.h"
#include "platform/DialogService.h"
#include "platform/ScriptedDialogService.h"
#include "platform/Settings.h"
#include "plugin/PluginProcessor.h"
#include "video/FxCompoundShape.h"
#include "video/SpaceFx.h"
#include "video/media/FxFrames.h"

#include "RunCommand.h"
#include "ShowFiles.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace lumora::test
{
namespace
{
/** A four-channel RGB + dimmer fixture. */
constexpr const char* parFile = "Red\nV,0,255,\nGreen\nV,0,255,\nBlue\nV,0,255,\nDimmer\nD,0,255,\n";

/** A moving head: pan, tilt, dimmer and RGB. */
constexpr const char* spotFile =
    "Pan\nV,0,255,\nTilt\nV,0,255,\nDimmer\nD,0,255,\nRed\nV,0,255,\nGreen\nV,0,255,\nBlue\nV,0,255,\n";

/** Twelve plain channels. */
juce::String bigFile()
{
    juce::String text;

    for (int i = 1; i <= 12; ++i)
        text << "Ch" << i << "\nV,0,255,\n";

    return text;
}

class DevicePanelTest : public GuiTest
{
protected:
    DevicePanelTest()
    {
        folders.setVariable ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR);
        show = folders.dataFolder().getChildFile ("Shows/Stage");
        EXPECT_TRUE (writeBankOfEmptyPresets (show.getChildFile ("Main"), {"Dark"}, 0));
        EXPECT_TRUE (writeLoopbackArtNetConfig (show));
        writeLibraryFile ("Test/Par.dmx", parFile);
        writeLibraryFile ("Test/Spot.dmx", spotFile);
        writeLibraryFile ("Test/Big.dmx", bigFile());
        EXPECT_TRUE (writeSettingsFile (folders.configFolder(), {{"currentShow", "Stage"}}));
        releaseSettings();

        auto service = std::make_unique<gui::ScriptedGuiDialogService>();
        menus = service.get();
        previousMenus = gui::setGuiDialogService (std::move (service));
    }

    ~DevicePanelTest() override
    {
        editor.reset();
        processor.reset();
        gui::setGuiDialogService (std::move (previousMenus));

        if (previousDialogs != nullptr)
            platform::setDialogService (std::move (previousDialogs));

        fx::beams3D = true;
        effectsTabShown = false;
        releaseSettings();
    }

    void writeLibraryFile (const juce::String& path, const juce::String& text)
    {
        const auto file = folders.dataFolder().getChildFile ("DmxLibrary/" + path);
        EXPECT_TRUE (file.create().wasOk());
        EXPECT_TRUE (file.replaceWithText (text));
    }

    void open()
    {
        processor = std::make_unique<PluginAudioProcessor>();
        ASSERT_NE (processor->getEngine(), nullptr);
        auto service = std::make_unique<platform::ScriptedDialogService>();
        dialogs = service.get();
        previousDialogs = platform::setDialogService (std::move (service));
        setSetting ("width", 1200);
        setSetting ("height", 700);
        editor.reset (processor->createEditor());
        view = dynamic_cast<OrvixV2View*> (gui::getCurrentMainView());
        ASSERT_NE (view, nullptr);
        ASSERT_TRUE (view->isInitialised());
        ASSERT_NE (dynamic_cast<DevicePanel*> (&view->getPanelTree()->getHorPanel().getDevicePanel()), nullptr);
        ASSERT_GT (panel().getWidth(), 100);
        ASSERT_GT (panel().getHeight(), 100);
    }

    /** Lets a pending rebuild of the icons (after a command, or a resize of the panel) happen: it
        empties the panel's selection list and places the icons anew. */
    static void waitForIconRebuild()
    {
        ASSERT_TRUE (runMessageLoopUntil ([] { return !iconsNeedRebuild.load(); }));
    }

    DmxUniverse& universe() { return *DmxUniverse::getFirstUniverse(); }
    DevicePanel& panel() { return dynamic_cast<DevicePanel&> (view->getPanelTree()->getHorPanel().getDevicePanel()); }
    DmxChannelParam& channel (int c) { return *universe().getChannelParamByNumber (c); }

    /** Patches a library fixture directly and shows it on the plan. */
    void patch (const juce::String& file, int first, const juce::String& name)
    {
        ASSERT_GT (loadFixtureFromLibrary (&universe(), name, "DmxLibrary/Test/" + file, first, true, false, false), 0);
        universe().renameChannel (first, name, false);
        panel().rebuildIcons();
    }

    void setEditMode (bool on)
    {
        auto& edit = panel().getButton (DevicePanel::editButton);

        if (edit.getToggleState() != on)
            edit.setToggleState (on, juce::sendNotificationSync);

        ASSERT_EQ (panel().isEditMode(), on);
    }

    /** The pixel point of a plan point. */
    juce::Point<float> at (float x, float y)
    {
        return {x * (float) panel().getWidth(), y * (float) panel().getHeight()};
    }

    /** The pixel centre of an icon. */
    juce::Point<float> centreOf (const DeviceIcon& icon)
    {
        return at (icon.x + panel().iconWidth (icon) / 2.0f, icon.y + panel().iconHeight (icon) / 2.0f);
    }

    DeviceIcon& icon (int index) { return *panel().getIcons()[(size_t) index]; }

    std::vector<int> selectedIcons()
    {
        std::vector<int> selected;

        for (size_t i = 0; i < panel().getIcons().size(); ++i)
            if (panel().getIcons()[i]->isSelected())
                selected.push_back ((int) i);

        return selected;
    }

    /** Places the icons at the given plan points. */
    void place (const std::vector<juce::Point<float>>& points)
    {
        ASSERT_EQ (panel().getIcons().size(), points.size());

        for (size_t i = 0; i < points.size(); ++i)
            panel().getIcons()[i]->setPosition (points[i].x, points[i].y);

        panel().renderIconImage();
    }

    /** The new-fixture dialogs answered: the library file chosen, then the form. */
    void patchThroughDialogs (int libraryItem, platform::ScriptedDialogService::FieldValues values, int button = 0)
    {
        panel().getButton (DevicePanel::newButton).triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([this] { return menus->getNumOpenContentDialogs() == 1; }));
        const auto& record = menus->getContentDialogs().back();
        EXPECT_EQ (record.title, "Creating new fixture");
        ASSERT_NE (record.content.getComponent(), nullptr);

        FixButton* fixButton = nullptr;

        for (auto* child : record.content->getChildren())
            if (auto* b = dynamic_cast<FixButton*> (child))
                fixButton = b;

        ASSERT_NE (fixButton, nullptr);
        EXPECT_EQ (fixButton->getButtonText(), "Choose a fixture to patch...");
        EXPECT_EQ (fixButton->getWidth(), 300);
        EXPECT_EQ (fixButton->getHeight(), 40);

        dialogs->queueFormAnswer (button, std::move (values));
        menus->queueMenuAnswer (libraryItem);
        fixButton->triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([this] { return menus->getNumOpenContentDialogs() == 0; }));
        ASSERT_TRUE (runMessageLoopUntil ([this] { return dialogs->getNumPendingForms() == 0; }));
        runMessageLoop (20);
    }

    /** The messages shown so far (not the questions). */
    juce::StringArray messages()
    {
        juce::StringArray texts;

        for (const auto& record : dialogs->getRecords())
            if (!record.isQuestion)
                texts.add (record.request.title + "|" + record.request.message);

        return texts;
    }

    juce::String fixtureList()
    {
        juce::String text;

        for (const auto& f : universe().getConfig().getFixtures())
            text << f.disp << " " << f.from << "-" << f.to << ";";

        return text;
    }

    juce::File show;
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    OrvixV2View* view = nullptr;
    gui::ScriptedGuiDialogService* menus = nullptr;
    platform::ScriptedDialogService* dialogs = nullptr;

private:
    std::unique_ptr<gui::GuiDialogService> previousMenus;
    std::unique_ptr<platform::DialogService> previousDialogs;
};

// The library menu lists Test/Big, Test/Par, Test/Spot from item 1000 on.
constexpr int bigItem = 1000, parItem = 1001, spotItem = 1002;

//==============================================================================
TEST_F (DevicePanelTest, PatchingFromTheLibraryAddsIconsAndChannelsSelectedInARow)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (panel().getIcons().empty());
    setEditMode (true);
    EXPECT_TRUE (panel().getButton (DevicePanel::newButton).isVisible());

    // Channel 517 selected in the rack proposes universe 2, channel 5.
    channel (517).setSelected (true);
    patchThroughDialogs (parItem, {{"univ", "1"}, {"ch", "10"}, {"Number", "2"}});
    ASSERT_FALSE (HasFatalFailure());

    ASSERT_EQ (dialogs->getForms().size(), 1u);
    const auto& form = dialogs->getForms().front();
    EXPECT_EQ (form.title, "Par");
    ASSERT_EQ (form.fields.size(), 5u);
    EXPECT_EQ (form.fields[0].label, "Start universe (1-16)");
    EXPECT_EQ (form.fields[0].text, "2");
    EXPECT_EQ (form.fields[1].text, "5");
    EXPECT_EQ (form.fields[2].text, "Par");
    EXPECT_EQ (form.fields[3].text, "1");
    EXPECT_EQ (form.fields[4].choices, juce::StringArray ({"Horizontal", "Vertical", "Grid", "Circle"}));

    // Two fixtures one after the other, named with their numbers, their channels named from the file.
    EXPECT_EQ (fixtureList(), "Par1 10-13;Par2 14-17;");
    EXPECT_EQ (channel (10).getChannelName(), "Par1");
    EXPECT_EQ (channel (14).getFixtureName(), "Par2");
    EXPECT_EQ (channel (15).getFixtureFile(), channel (11).getFixtureFile());
    EXPECT_TRUE (channel (15).getFixtureFile().endsWith ("Par.dmx")) << channel (15).getFixtureFile();
    EXPECT_TRUE (messages().isEmpty()) << messages().joinIntoString ("\n");

    // Their icons, selected (the earlier channel selection cleared), laid out in a row.
    ASSERT_EQ (panel().getIcons().size(), 2u);
    EXPECT_EQ (selectedIcons(), (std::vector<int>{0, 1}));
    EXPECT_FALSE (channel (517).isSelected());
    EXPECT_TRUE (panel().isConfigDirty());
    const float w = panel().iconWidth (icon (0));
    EXPECT_FLOAT_EQ (icon (0).x, 0.1f);
    EXPECT_FLOAT_EQ (icon (1).x, 0.1f + (float) (1.1 * w));
    EXPECT_FLOAT_EQ (icon (1).y, icon (0).y);
    EXPECT_EQ (icon (0).head->xpos, icon (0).x);
    EXPECT_EQ (icon (1).head->xpos, icon (1).x);
}

TEST_F (DevicePanelTest, OverlappingOrOutOfRangePatchesAreRefusedWithAWarning)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    setEditMode (true);
    patch ("Big.dmx", 30, "Wash"); // 30-41
    patch ("Par.dmx", 512, "Edge");
    const auto before = fixtureList();

    struct Case
    {
        const char* universe;
        const char* channel;
        const char* number;
        const char* message;
    };

    const Case cases[] = {
        // A fixture that begins inside the new range.
        {"1", "26", "2",
         "Insufficient free channels!|You need 8 channels starting at U1:26. A fixture exists at U1:30"},
        // A fixture that ends inside it.
        {"1", "40", "1",
         "Insufficient free channels!|You need 4 channels starting at U1:40. A fixture exists at U1:30"},
        // A new range wholly inside a fixture.
        {"1", "33", "1",
         "Insufficient free channels!|You need 4 channels starting at U1:33. A fixture exists at U1:30"},
        // The fixture on channel 512 of universe 1 reads U1:512.
        {"1", "510", "1",
         "Insufficient free channels!|You need 4 channels starting at U1:510. A fixture exists at U1:512"},
        // Universe and channel outside 1..16 and 1..512, also when 32 bits would wrap them.
        {"17", "1", "1", "|The start universe must be 1 to 16 and the start channel 1 to 512."},
        {"0", "1", "1", "|The start universe must be 1 to 16 and the start channel 1 to 512."},
        {"4294967297", "1", "1", "|The start universe must be 1 to 16 and the start channel 1 to 512."},
        {"1", "513", "1", "|The start universe must be 1 to 16 and the start channel 1 to 512."},
        {"1", "-4294967295", "1", "|The start universe must be 1 to 16 and the start channel 1 to 512."},
        {"1", "x", "1", "|The start universe must be 1 to 16 and the start channel 1 to 512."},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.universe) + ":" + c.channel);
        const auto shown = messages().size();
        patchThroughDialogs (parItem, {{"univ", c.universe}, {"ch", c.channel}, {"Number", c.number}});
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_EQ (messages().size(), shown + 1);
        EXPECT_EQ (messages()[shown], c.message);
        EXPECT_EQ (fixtureList(), before);
    }

    // Cancel patches nothing and says nothing.
    const auto shown = messages().size();
    patchThroughDialogs (parItem, {{"ch", "100"}}, 1);
    EXPECT_EQ (messages().size(), shown);
    EXPECT_EQ (fixtureList(), before);
}

TEST_F (DevicePanelTest, AMissingFixtureFileWarnsOnceAndPatchesNothing)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    setEditMode (true);

    // The file goes between the choice in the menu and the answer of the form.
    panel().getButton (DevicePanel::newButton).triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return menus->getNumOpenContentDialogs() == 1; }));
    FixButton* fixButton = nullptr;

    for (auto* child : menus->getContentDialogs().back().content->getChildren())
        if (auto* b = dynamic_cast<FixButton*> (child))
            fixButton = b;

    ASSERT_NE (fixButton, nullptr);
    menus->queueMenuAnswer (parItem);
    fixButton->triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return dialogs->getNumPendingForms() == 1; }));
    ASSERT_TRUE (folders.dataFolder().getChildFile ("DmxLibrary/Test/Par.dmx").deleteFile());
    ASSERT_TRUE (dialogs->answerPendingForm (0, {{"ch", "1"}, {"Number", "3"}}));
    runMessageLoop (20);

    EXPECT_EQ (messages().joinIntoString ("\n"),
               "Fixture file not found!|'Test/Par.dmx' was not found in your fixture library.");
    EXPECT_EQ (fixtureList(), "");
    EXPECT_TRUE (panel().getIcons().empty());
}

TEST_F (DevicePanelTest, ACancelledOrDismissedLibraryChoicePatchesNothing)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    setEditMode (true);

    panel().getButton (DevicePanel::newButton).triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return menus->getNumOpenContentDialogs() == 1; }));
    auto* content = menus->getContentDialogs().back().content.getComponent();
    ASSERT_NE (content, nullptr);
    FixButton* fixButton = nullptr;
    juce::TextButton* cancel = nullptr;

    for (auto* child : content->getChildren())
    {
        if (auto* b = dynamic_cast<FixButton*> (child))
            fixButton = b;
        else if (auto* t = dynamic_cast<juce::TextButton*> (child); t != nullptr && t->getButtonText() == "Cancel")
            cancel = t;
    }

    ASSERT_NE (fixButton, nullptr);
    ASSERT_NE (cancel, nullptr);

    // A dismissed menu leaves the dialog open and nothing chosen.
    menus->queueMenuAnswer (0);
    fixButton->triggerClick();
    runMessageLoop (20);
    EXPECT_EQ (menus->getNumOpenContentDialogs(), 1);
    EXPECT_TRUE (fixButton->getLastPath().isEmpty());
    EXPECT_EQ (fixButton->getButtonText(), "Choose a fixture to patch...");

    cancel->triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return menus->getNumOpenContentDialogs() == 0; }));
    runMessageLoop (20);
    EXPECT_EQ (dialogs->getForms().size(), 0u);
    EXPECT_EQ (fixtureList(), "");
}

TEST_F (DevicePanelTest, FixButtonNamesTheChosenFile)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/data/DmxLibrary/Generic/Par 64.dmx", "Par 64"}, {"Wash.dmx", "Wash"}, {"/x/.dmx", ""}, {"/x/a.dm", ""}};

    for (const auto& [path, name] : cases)
        EXPECT_EQ (FixButton::fixtureNameOf (path), name) << path;
}

//==============================================================================
TEST_F (DevicePanelTest, CommandsRenameColourSizeLabelAndDeleteTheSelectedFixtures)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    setEditMode (true);
    patch ("Par.dmx", 1, "A");
    patch ("Par.dmx", 5, "B");
    patch ("Par.dmx", 9, "C");
    ASSERT_EQ (panel().getIcons().size(), 3u);

    // The toolbar holds its nine buttons in a row at 28-pixel steps.
    auto& toolbar = panel().getToolbar();
    ASSERT_EQ (toolbar.getButtons().size(), 9u);
    EXPECT_EQ (toolbar.getButtons()[2]->getBounds(), juce::Rectangle<int> (62, 6, 20, 20));
    EXPECT_EQ (toolbar.getWidth(), 6 + 28 * 9);
    EXPECT_EQ (toolbar.getHeight(), 32);

    // Selected in the order 2, 0, 1.
    for (int i : {2, 0, 1})
        icon (i).setSelected (true, panel().getSelectionList());

    // Rename in selection order.
    dialogs->queueText (juce::String ("Spot"));
    panel().getButton (DevicePanel::keyboardButton).triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return fixtureList() == "Spot2 1-4;Spot3 5-8;Spot1 9-12;"; }))
        << fixtureList();
    EXPECT_EQ (dialogs->getPrompts().back().title, "Modify the fixture name:");
    EXPECT_EQ (dialogs->getPrompts().back().initialText, "");

    // The icons were rebuilt: select again by head flags, as the timer's resync does.
    waitForIconRebuild();

    for (int i = 0; i < 3; ++i)
        icon (i).setSelected (true, panel().getSelectionList());

    // Colour: "Blue" (item 4) gives index 2.
    menus->queueMenuAnswer (5);
    panel().getButton (DevicePanel::bucketButton).triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return universe().getConfig().getFixtures()[0].colour == 3; }));

    for (const auto& f : universe().getConfig().getFixtures())
        EXPECT_EQ (f.colour, 3);

    // Smaller and bigger from scales 1 and 2, once the colour's rebuild is done.
    waitForIconRebuild();

    for (int i = 0; i < 3; ++i)
        icon (i).setSelected (true, panel().getSelectionList());

    icon (0).setScale (1.0f);
    icon (1).setScale (2.0f);
    icon (2).setSelected (false, panel().getSelectionList());
    panel().getButton (DevicePanel::smallerButton).triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return std::abs (icon (1).scale - 0.9f) < 1e-6f; }));
    EXPECT_FLOAT_EQ (icon (0).scale, 0.9f);
    icon (1).setScale (2.0f);
    panel().getButton (DevicePanel::biggerButton).triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return std::abs (icon (0).scale - 2.2f) < 1e-5f; }));
    EXPECT_FLOAT_EQ (icon (1).scale, 2.2f);
    EXPECT_FLOAT_EQ (icon (1).head->sz, 2.2f * 0.05f);

    // The label steps from 3 back to 0 on every selected icon and its head.
    icon (0).showLbl = 3;
    panel().getButton (DevicePanel::textButton).triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return icon (0).showLbl == 0; }));
    EXPECT_EQ (icon (1).showLbl, 0);
    EXPECT_EQ (icon (1).head->showLbl, 0);
    EXPECT_EQ (icon (2).showLbl, 1);

    // Delete asks first; "No" keeps everything, "Yes" removes the selected fixtures.
    dialogs->queueAnswer (1);
    panel().getButton (DevicePanel::binButton).triggerClick();
    runMessageLoop (30);
    EXPECT_EQ (universe().getConfig().getFixtures().size(), 3u);
    EXPECT_EQ (dialogs->getRecords().back().request.message,
               "This will delete ALL the selected fixtures.\n\nDo you want to continue?");

    dialogs->queueAnswer (0);
    panel().getButton (DevicePanel::binButton).triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return universe().getConfig().getFixtures().size() == 1u; }));
    EXPECT_EQ (universe().getConfig().getFixtures()[0].from, 9);
    EXPECT_EQ (panel().getIcons().size(), 1u);
    EXPECT_EQ (channel (1).getChannelName(), "1");
}

//==============================================================================
TEST_F (DevicePanelTest, ClicksCtrlShiftAndTheBandSelectIcons)
{
    open();
    ASSERT_FALSE (HasFatalFailure());

    for (int i = 0; i < 6; ++i)
        patch ("Par.dmx", 1 + 4 * i, "P" + juce::String (i));

    place ({{0.1f, 0.2f}, {0.25f, 0.2f}, {0.4f, 0.2f}, {0.55f, 0.2f}, {0.7f, 0.2f}, {0.1f, 0.6f}});
    auto& p = panel();
    const auto ctrl = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;

    click (p, centreOf (icon (2)));
    EXPECT_EQ (selectedIcons(), (std::vector<int>{2}));
    EXPECT_EQ (p.getAnchorIcon(), 2);

    // Shift from anchor 2 to 5 toggles 3, 4 and 5.
    click (p, centreOf (icon (5)), shift);
    EXPECT_EQ (selectedIcons(), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ (p.getAnchorIcon(), 5);

    // From anchor 5 back to 2 toggles 4, 3 and 2.
    click (p, centreOf (icon (2)), shift);
    EXPECT_EQ (selectedIcons(), (std::vector<int>{5}));

    // Ctrl toggles one icon.
    click (p, centreOf (icon (0)), ctrl);
    EXPECT_EQ (selectedIcons(), (std::vector<int>{0, 5}));
    click (p, centreOf (icon (5)), ctrl);
    EXPECT_EQ (selectedIcons(), (std::vector<int>{0}));

    // A click on empty plan clears the icons and the channel selection; with Ctrl it keeps them.
    channel (100).setSelected (true);
    click (p, at (0.5f, 0.9f), ctrl);
    EXPECT_EQ (selectedIcons(), (std::vector<int>{0}));
    EXPECT_TRUE (channel (100).isSelected());
    click (p, at (0.5f, 0.9f));
    EXPECT_TRUE (selectedIcons().empty());
    EXPECT_FALSE (channel (100).isSelected());

    // A band touching icons 1 and 2 selects them; with Ctrl a second band adds icon 5.
    drag (p, at (0.2f, 0.1f), at (0.42f, 0.25f));
    EXPECT_EQ (selectedIcons(), (std::vector<int>{1, 2}));
    EXPECT_FALSE (p.isBandActive());
    drag (p, at (0.05f, 0.55f), at (0.12f, 0.62f), ctrl);
    EXPECT_EQ (selectedIcons(), (std::vector<int>{1, 2, 5}));

    // A drag of less than 3 pixels selects nothing beyond the press.
    click (p, at (0.5f, 0.9f));
    drag (p, at (0.2f, 0.19f), at (0.2f, 0.19f) + juce::Point<float> (2.0f, 0.0f));
    EXPECT_TRUE (selectedIcons().empty());

    // The timer's resync puts the selection in icon order.
    icon (4).setSelected (true, p.getSelectionList());
    icon (1).setSelected (true, p.getSelectionList());
    for (int t = 0; t < DevicePanel::resyncTicks; ++t)
        p.timerCallback();
    ASSERT_EQ (p.getSelection().size(), 2u);
    EXPECT_EQ (p.getSelection()[0], &icon (1));
    EXPECT_EQ (p.getSelection()[1], &icon (4));
}

TEST_F (DevicePanelTest, MoveScaleAndRotateGiveThePlanPositions)
{
    open();
    ASSERT_FALSE (HasFatalFailure());

    for (int i = 0; i < 3; ++i)
        patch ("Par.dmx", 1 + 4 * i, "P" + juce::String (i));

    place ({{0.2f, 0.3f}, {0.4f, 0.3f}, {0.3f, 0.5f}});
    auto& p = panel();
    setEditMode (true);
    const float W = (float) p.getWidth(), H = (float) p.getHeight(), a = H / W;

    // Move: icons 0 and 1 selected, the press on 1 moves both by the mouse movement.
    click (p, centreOf (icon (0)));
    click (p, centreOf (icon (1)), juce::ModifierKeys::commandModifier);
    const auto from = centreOf (icon (1));
    const auto to = from + juce::Point<float> (30.0f, 20.0f);
    drag (p, from, to);
    const float mdx = to.x / W - from.x / W, mdy = to.y / H - from.y / H;
    EXPECT_NEAR (icon (0).x, 0.2f + mdx, 1e-5f);
    EXPECT_NEAR (icon (0).y, 0.3f + mdy, 1e-5f);
    EXPECT_NEAR (icon (1).x, 0.4f + mdx, 1e-5f);
    EXPECT_NEAR (icon (2).x, 0.3f, 1e-6f);
    EXPECT_EQ (icon (0).head->xpos, icon (0).x);
    EXPECT_EQ (icon (1).head->ypos, icon (1).y);
    EXPECT_TRUE (p.isConfigDirty());

    // The frame and handles: the selection grown by 25 pixels, handles at its bottom corners.
    place ({{0.2f, 0.3f}, {0.4f, 0.3f}, {0.3f, 0.5f}});
    p.updateSelectionBounds();
    p.placeToolbar();
    (void) snapshot (p);
    const float h = 0.05f;
    const int left = (int) (W * 0.2f - 25.0f), right = (int) (W * (0.4f + a * h) + 25.0f);
    const int bottom = (int) (H * (0.3f + h) + 25.0f);
    EXPECT_EQ (p.getRotateHandle(), juce::Rectangle<int> (left - 7, bottom - 7, 14, 14));
    EXPECT_EQ (p.getScaleHandle(), juce::Rectangle<int> (right - 7, bottom - 7, 14, 14));
    EXPECT_TRUE (p.getToolbar().isVisible());
    EXPECT_EQ (p.getToolbar().getPosition(),
               juce::Point<int> (juce::jmin (p.getWidth() - p.getToolbar().getWidth(), (int) (W * 0.2f - 25.0f)),
                                 juce::jmax (0, (int) (H * 0.3f - 70.0f))));

    // Scale: a drag of (dx, dy) from the scale handle spreads the positions about the top-left.
    {
        const auto handle = p.getScaleHandle().getCentre().toFloat();
        p.mouseMove (makeMouseEvent (p, handle, handle));
        const auto end = handle + juce::Point<float> (40.0f, 30.0f);
        drag (p, handle, end);
        const float dx = 40.0f / W, dy = 30.0f / H;
        const float minX = 0.2f, minY = 0.3f, maxRight = 0.4f + a * h, maxBottom = 0.3f + h;
        EXPECT_NEAR (icon (0).x, 0.2f, 1e-5f);
        EXPECT_NEAR (icon (1).x, (0.4f - minX) * (1.0f + dx / (maxRight - minX)) + minX, 1e-4f);
        EXPECT_NEAR (icon (1).y, (0.3f - minY) * (1.0f + dy / (maxBottom - minY)) + minY, 1e-4f);
        EXPECT_NEAR (icon (2).x, 0.3f, 1e-6f); // not selected
    }

    // Rotate: Ctrl turns in 15° steps about the centre of the selection box.
    place ({{0.2f, 0.3f}, {0.4f, 0.3f}, {0.3f, 0.5f}});
    p.updateSelectionBounds();
    (void) snapshot (p);
    {
        const auto handle = p.getRotateHandle().getCentre().toFloat();
        p.mouseMove (makeMouseEvent (p, handle, handle));
        const float cx = 0.2f + (0.4f + a * h - 0.2f) / 2.0f, cy = 0.3f + h / 2.0f;
        const double start = std::atan2 (handle.y / H - cy, handle.x / W - cx);
        // A point 50° back round the centre (in plan units): 45° in whole steps.
        const double target = start - 50.0 * juce::MathConstants<double>::pi / 180.0;
        const float r = 0.15f;
        const juce::Point<float> end ((float) (cx + r * std::cos (target)) * W,
                                      (float) (cy + r * std::sin (target)) * H);
        drag (p, handle, end, juce::ModifierKeys::commandModifier);

        const double theta = std::atan2 (end.y / H - cy, end.x / W - cx) - start;
        const double step = 0.2617994;
        const double phi = theta - std::fmod (theta, step);
        EXPECT_NEAR (phi, -45.0 * juce::MathConstants<double>::pi / 180.0, 1e-3);

        const std::pair<float, float> starts[] = {{0.2f, 0.3f}, {0.4f, 0.3f}};

        for (int i = 0; i < 2; ++i)
        {
            const double v = h / 2.0, A = starts[i].first + v - cx, C = starts[i].second + v - cy;
            EXPECT_NEAR (icon (i).x, cx + std::cos (phi) * A - std::sin (phi) * C * a - v, 1e-4) << i;
            EXPECT_NEAR (icon (i).y, cy + std::sin (phi) * A / a + std::cos (phi) * C - v, 1e-4) << i;
            EXPECT_EQ (icon (i).head->xpos, icon (i).x);
        }
    }
}

TEST_F (DevicePanelTest, TheLayoutIsInDmxConfigAfterThePanelClosesSoonAfterAMove)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    patch ("Par.dmx", 1, "Front");
    ASSERT_TRUE (saveDmxConfig (universe()));
    setEditMode (true);
    place ({{0.25f, 0.25f}});
    auto& p = panel();
    const auto from = centreOf (icon (0));
    drag (p, from, from + juce::Point<float> ((float) p.getWidth() * 0.25f, (float) p.getHeight() * 0.125f));
    ASSERT_TRUE (p.isConfigDirty());
    const float x = icon (0).x, y = icon (0).y;

    // Closed at once, long before the 5.1 s save.
    editor.reset();
    const auto file = show.getChildFile ("DmxConfig.xml");
    ASSERT_TRUE (file.existsAsFile());
    const auto path = file.getFullPathName().quoted ('\'').toStdString();
    const auto xpos = runCommand ("xmllint --xpath 'string(//DmxFixture/DmxHead/@xpos)' " + path + " 2>/dev/null");
    const auto ypos = runCommand ("xmllint --xpath 'string(//DmxFixture/DmxHead/@ypos)' " + path + " 2>/dev/null");
    EXPECT_NEAR (juce::String (xpos).getDoubleValue(), x, 1e-5) << xpos;
    EXPECT_NEAR (juce::String (ypos).getDoubleValue(), y, 1e-5) << ypos;
    EXPECT_NEAR (x, 0.5f, 0.01f);
}

TEST_F (DevicePanelTest, ARealDragMovesAnIcon)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    patch ("Par.dmx", 1, "Front");
    place ({{0.3f, 0.3f}});
    setEditMode (true);
    ASSERT_TRUE (showOnDesktop (*editor, {0, 0, editor->getWidth(), editor->getHeight()}));
    auto& p = panel();
    ASSERT_TRUE (p.isShowing());
    waitForIconRebuild();

    const auto from = centreOf (icon (0)).toInt();
    ASSERT_TRUE (realMouseMove (p, from));
    ASSERT_TRUE (realMouseButton (true));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return icon (0).isSelected(); }));

    for (int step = 1; step <= 4; ++step)
        ASSERT_TRUE (realMouseMove (p, from + juce::Point<int> (15 * step, 10 * step)));

    const float wantX = 0.3f + 60.0f / (float) p.getWidth(), wantY = 0.3f + 40.0f / (float) p.getHeight();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (icon (0).x - wantX) < 1e-4f; }, 20000)) << icon (0).x;
    ASSERT_TRUE (realMouseButton (false));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return p.isConfigDirty(); }, 20000));
    EXPECT_NEAR (icon (0).y, wantY, 1e-4f);
    EXPECT_EQ (icon (0).head->xpos, icon (0).x);
}

//==============================================================================
TEST_F (DevicePanelTest, TheLayoutMenuAndTheGridDialogArrangeTheSelection)
{
    open();
    ASSERT_FALSE (HasFatalFailure());

    for (int i = 0; i < 5; ++i)
        patch ("Par.dmx", 1 + 4 * i, "P" + juce::String (i));

    place ({{0.1f, 0.1f}, {0.3f, 0.2f}, {0.5f, 0.3f}, {0.2f, 0.5f}, {0.4f, 0.6f}});
    setEditMode (true);

    for (int i = 0; i < 5; ++i)
        icon (i).setSelected (true, panel().getSelectionList());

    // "Grid" (item 4) with a row size the grid refuses: a warning and no change.
    menus->queueMenuAnswer (4);
    dialogs->queueFormAnswer (0, {{"rowsize", "5"}});
    panel().getButton (DevicePanel::layoutButton).triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return dialogs->getForms().size() == 1u && !messages().isEmpty(); }));
    EXPECT_EQ (dialogs->getForms().back().title, "Grid layout");
    EXPECT_EQ (dialogs->getForms().back().fields[0].text, "3");
    EXPECT_EQ (messages().joinIntoString ("\n"), "|Invalid row size");
    EXPECT_FLOAT_EQ (icon (4).x, 0.4f);
    EXPECT_FALSE (panel().isConfigDirty());

    // Row size 2 from the top left, horizontally: 2 columns, 3 rows at the first icon's steps.
    menus->queueMenuAnswer (4);
    dialogs->queueFormAnswer (0, {{"rowsize", "2"}});
    panel().getButton (DevicePanel::layoutButton).triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return panel().isConfigDirty(); }));
    // The labels sit below the icons, so the rows step by the label height too.
    const float dx = (float) (1.1 * panel().iconWidth (icon (0)));
    const float dy = (float) (1.15 * (0.05 + icon (0).labelHeight));
    EXPECT_NEAR (icon (0).labelHeight, 12.0f / (float) panel().getHeight(), 1e-6f);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR (icon (i).x, 0.1f + (float) (i % 2) * dx, 1e-5f) << i;
        EXPECT_NEAR (icon (i).y, 0.1f + (float) (i / 2) * dy, 1e-5f) << i;
    }

    // The alignment menu: "Right" puts every right edge at the largest left edge.
    menus->queueMenuAnswer (7);
    panel().getButton (DevicePanel::cropButton).triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return std::abs (icon (0).x - icon (1).x) < 1e-6f; }));
    EXPECT_NEAR (icon (0).x, 0.1f + dx - panel().iconWidth (icon (0)), 1e-5f);

    // With nothing selected it only warns.
    panel().deselectAll();
    panel().getButton (DevicePanel::cropButton).triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return messages().size() == 2; }));
    EXPECT_EQ (messages()[1], "|Select some fixtures first!");
}

TEST_F (DevicePanelTest, EditModeTheBeamWindowAndTheTimedSave)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    patch ("Par.dmx", 1, "Front");
    patch ("Par.dmx", 5, "Back");
    ASSERT_TRUE (saveDmxConfig (universe()));
    auto& p = panel();
    setEditMode (true);
    click (p, centreOf (icon (0)));
    ASSERT_EQ (selectedIcons(), (std::vector<int>{0}));
    EXPECT_TRUE (p.getToolbar().isVisible());

    // The beams button opens the window over the panel with the first selected head's values; a
    // change there reaches the selected icon and its head.
    p.getButton (DevicePanel::beamsButton).triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&p] { return p.getBeamWindow() != nullptr; }));
    auto* distance = p.getBeamWindow()->findSlider ("Distance");
    ASSERT_NE (distance, nullptr);
    EXPECT_NEAR (distance->getValue(), icon (0).beamDist, 1e-3);
    EXPECT_EQ (p.getBeamWindow()->getPosition(), p.getScreenPosition() + juce::Point<int> (10, 10));
    distance->setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (icon (0).beamDist, 0.25f);
    EXPECT_FLOAT_EQ (icon (0).head->beamDist, 0.25f);
    EXPECT_NE (icon (1).head->beamDist, 0.25f);
    EXPECT_TRUE (p.isConfigDirty());

    // Within 5.1 s nothing is saved; the 51st tick saves.
    const auto file = show.getChildFile ("DmxConfig.xml");
    const auto path = file.getFullPathName().quoted ('\'').toStdString();
    auto savedDistance = [&path]
    {
        return juce::String (
                   runCommand ("xmllint --xpath 'string(//DmxFixture[1]/DmxHead/@beamDist)' " + path + " 2>/dev/null"))
            .getDoubleValue();
    };
    EXPECT_NEAR (savedDistance(), 0.4, 1e-5);

    for (int t = 1; t < DevicePanel::saveTicks; ++t)
        p.timerCallback();

    EXPECT_NEAR (savedDistance(), 0.4, 1e-5);
    p.timerCallback();
    EXPECT_NEAR (savedDistance(), 0.25, 1e-5);
    EXPECT_FALSE (p.isConfigDirty());

    // Leaving edit mode hides the new button and the toolbar, closes the window and empties the selection.
    setEditMode (false);
    EXPECT_FALSE (p.getButton (DevicePanel::newButton).isVisible());
    EXPECT_FALSE (p.getToolbar().isVisible());
    EXPECT_EQ (p.getBeamWindow(), nullptr);
    EXPECT_TRUE (p.getSelection().empty());
}

TEST_F (DevicePanelTest, TheSelectedLayersRectangleIsDraggedWithinThePlan)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    auto* spaceFx = SpaceFx::getInstance();
    int star = -1;

    {
        const SpaceFx::ScopedSceneEdit edit (*spaceFx);
        star = edit.displayed().addStar();
        edit.displayed().select (star);
        edit.displayed().setSelectedBounds (0.2f, 0.2f, 0.4f, 0.4f);
    }

    auto bounds = [spaceFx]
    {
        float x = 0, y = 0, w = 0, h = 0;
        const SpaceFx::ScopedSceneEdit edit (*spaceFx, false);
        edit.displayed().getSelectedBounds (x, y, w, h);
        return juce::Rectangle<float> (x, y, w, h);
    };

    auto& p = panel();
    effectsTabShown = true;

    // The top-left corner dragged far up and left stops at the plan's corner.
    const auto corner = at (0.2f, 0.2f);
    p.mouseMove (makeMouseEvent (p, corner, corner));
    drag (p, corner, at (-0.5f, -0.5f));
    EXPECT_NEAR (bounds().getX(), 0.0f, 1e-6f);
    EXPECT_NEAR (bounds().getY(), 0.0f, 1e-6f);
    EXPECT_NEAR (bounds().getRight(), 0.6f, 1e-5f);

    // Dragged towards the bottom right it stops when the rectangle is 0.05 wide and high.
    p.mouseMove (makeMouseEvent (p, at (0.0f, 0.0f), at (0.0f, 0.0f)));
    drag (p, at (0.0f, 0.0f), at (0.95f, 0.95f));
    EXPECT_NEAR (bounds().getWidth(), 0.05f, 1e-5f);
    EXPECT_NEAR (bounds().getHeight(), 0.05f, 1e-5f);

    // The body moves it, within the plan.
    const auto body = at (0.575f, 0.575f);
    p.mouseMove (makeMouseEvent (p, body, body));
    drag (p, body, at (2.0f, 0.575f));
    EXPECT_NEAR (bounds().getRight(), 1.0f, 1e-5f);

    // Outside the Effects tab the corners are not handles: a press picks the layer under the
    // mouse or none.
    effectsTabShown = false;
    p.mouseMove (makeMouseEvent (p, at (0.1f, 0.1f), at (0.1f, 0.1f)));
    click (p, at (0.1f, 0.1f));
    {
        const SpaceFx::ScopedSceneEdit edit (*spaceFx, false);
        EXPECT_EQ (edit.displayed().selectedIndex, -1);
    }
    click (p, at (0.97f, 0.575f));
    {
        const SpaceFx::ScopedSceneEdit edit (*spaceFx, false);
        EXPECT_EQ (edit.displayed().selectedIndex, star);
    }
}

//==============================================================================
TEST_F (DevicePanelTest, AHeadsLevelAndColourReachArtNetAndTheIconsLightTogether)
{
    juce::DatagramSocket socket (false);
    ASSERT_TRUE (socket.bindToPort (6454, "127.0.0.1"));

    open();
    ASSERT_FALSE (HasFatalFailure());
    patch ("Par.dmx", 1, "Front");
    place ({{0.3f, 0.3f}});

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    processor->prepareToPlay (rate, block);

    auto waitForLevels = [&] (std::vector<int> wanted)
    {
        return lumora::test::playUntilArtNetLevels (
            *processor, socket, wanted, [] { runMessageLoop (5); }, 20000, block);
    };

    auto& p = panel();
    const auto centre = centreOf (icon (0)).toInt();

    auto pictureNow = [&]
    {
        p.renderIconImage();
        return snapshot (p);
    };

    struct Step
    {
        std::vector<int> levels; // red, green, blue, dimmer
        juce::Colour light;
    };

    // The body over the icon: the mixed colour, opaque at full brightness. With the dimmer at 0
    // the light is transparent and the icon's own body shows: colour 2, 0xFF8888FF darkened three
    // times by 0.71428573 with truncation (136 → 97 → 69 → 49, 255 → 182 → 130 → 92).
    const Step steps[] = {
        {{255, 0, 0, 255}, juce::Colour (255, 0, 0)},
        {{0, 0, 255, 255}, juce::Colour (0, 0, 255)},
        {{0, 255, 0, 0}, juce::Colour (49, 49, 92)},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (::testing::PrintToString (step.levels));

        for (int c = 0; c < 4; ++c)
            channel (c + 1).setValue ((float) step.levels[(size_t) c] / 255.0f, ChangeCode::valueChanged);

        EXPECT_TRUE (waitForLevels (step.levels));
        EXPECT_TRUE (pixelNear (pictureNow(), centre.x, centre.y, step.light, 3));
    }

    processor->releaseResources();
}

TEST_F (DevicePanelTest, PicturesOfThePlanWithFlatAnd3DBeams)
{
    open();
    ASSERT_FALSE (HasFatalFailure());

    for (int i = 0; i < 4; ++i)
        patch ("Spot.dmx", 1 + 6 * i, "Spot" + juce::String (i + 1));

    for (int i = 0; i < 3; ++i)
        patch ("Par.dmx", 100 + 4 * i, "Par" + juce::String (i + 1));

    place ({{0.15f, 0.2f}, {0.35f, 0.2f}, {0.55f, 0.2f}, {0.75f, 0.2f}, {0.2f, 0.65f}, {0.45f, 0.65f}, {0.7f, 0.65f}});

    // Spots: pan and tilt spread, dimmer full, each its own colour; pars full in three colours.
    const int spotColours[4][3] = {{255, 40, 40}, {40, 255, 40}, {60, 60, 255}, {255, 255, 60}};

    for (int i = 0; i < 4; ++i)
    {
        const int base = 1 + 6 * i;
        channel (base).setValue ((float) (30 + 60 * i) / 255.0f, ChangeCode::valueChanged);
        channel (base + 1).setValue ((float) (60 + 40 * i) / 255.0f, ChangeCode::valueChanged);
        channel (base + 2).setValue (1.0f, ChangeCode::valueChanged);

        for (int k = 0; k < 3; ++k)
            channel (base + 3 + k).setValue ((float) spotColours[i][k] / 255.0f, ChangeCode::valueChanged);
    }

    for (int i = 0; i < 3; ++i)
    {
        const int base = 100 + 4 * i;
        channel (base + i).setValue (1.0f, ChangeCode::valueChanged);
        channel (base + 3).setValue (1.0f, ChangeCode::valueChanged);
    }

    setEditMode (true);
    click (panel(), centreOf (icon (1)));
    click (panel(), centreOf (icon (2)), juce::ModifierKeys::commandModifier);

    for (bool threeD : {false, true})
    {
        fx::beams3D = threeD;
        panel().renderIconImage();
        const auto image = snapshot (panel());
        EXPECT_TRUE (savePng (image, threeD ? "device-panel-3d" : "device-panel-flat").existsAsFile());
        // A lit par's body shows its colour: the first is red.
        const auto parCentre = centreOf (icon (4)).toInt();
        EXPECT_TRUE (pixelNear (image, parCentre.x, parCentre.y, juce::Colour (255, 0, 0), 3));
    }
}
} // namespace
} // namespace lumora::test
