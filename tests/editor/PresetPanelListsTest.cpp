// The preset panel's lists and controls in the editor of a real processor: the live bank shown on
// opening, reordering in sort mode (constructed and real drags), the control surface's confirmation
// buttons, the layout with a picture of it, and a preset chosen in the list reaching the Art-Net
// output on loopback.

#include "PresetPanelTest.h"

#include "ArtNetLevels.h"

namespace lumora::test
{
namespace
{
using namespace presetpaneltest;

//==============================================================================
TEST_F (PresetPanelTest, OpeningTheEditorShowsTheLiveBankWithoutSwitchingIt)
{
    open();
    ASSERT_FALSE (testing::Test::HasFatalFailure());

    // The show starts on its first bank; choose the second and its second preset, then reopen.
    chooseBank ("Second");
    choosePreset ("Two");
    editor.reset();
    openEditor();

    EXPECT_EQ (selectedBankName(), "Second");
    EXPECT_EQ (currentPresetName(), "Two");
    EXPECT_EQ (panel->getBanksList().getSelectedRow(), 1);
    EXPECT_EQ (panel->getPresetsList().getSelectedRow(), 1);
    EXPECT_EQ (panel->getPresetsList().getNumRows(), 2);

    // Sort mode is not kept: it starts off with each editor.
    EXPECT_FALSE (panel->getSortButton().getToggleState());
    EXPECT_FALSE (panel->getBanksList().sortMode);
    EXPECT_FALSE (panel->getPresetsList().sortMode);
}

TEST_F (PresetPanelTest, SortModeDragsMoveTheDraggedRowToTheLine)
{
    open();
    ASSERT_FALSE (testing::Test::HasFatalFailure());
    chooseBank ("Main");

    auto& presets = panel->getPresetsList();
    auto& banks = panel->getBanksList();
    const int rowHeight = presets.getRowHeight();

    // The line a drag at the middle of a row's lower half points at, in the list's coordinates.
    auto pointAtBoundary = [&] (juce::ListBox& list, int boundary)
    { return juce::Point<int> (20, list.getViewport()->getY() + boundary * rowHeight - 2); };

    auto dropPreset = [&] (const juce::String& name, int boundary)
    {
        choosePreset (name);
        juce::SparseSet<int> rows;
        rows.addRange ({presets.getSelectedRow(), presets.getSelectedRow() + 1});
        const juce::DragAndDropTarget::SourceDetails details (presets.getDragSourceDescription (rows), &presets,
                                                              pointAtBoundary (presets, boundary));
        EXPECT_EQ (presets.isInterestedInDragSource (details), presets.sortMode);
        presets.itemDragMove (details);
        EXPECT_EQ (presets.getInsertionIndex(), presets.sortMode ? boundary : -1);

        // The insertion line lies along the bottom of the row above the boundary, in yellow.
        const auto image = snapshot (presets);
        const int lineY = presets.getViewport()->getY() + boundary * rowHeight - 1;
        const auto lineColour =
            presets.sortMode ? juce::Colour (0xFFFFFF00) : juce::Colour (image.getPixelAt (10, lineY - 4));

        if (boundary > 0)
        {
            EXPECT_TRUE (pixelNear (image, 10, lineY, lineColour, 40));
        }

        presets.itemDropped (details);
        EXPECT_EQ (presets.getInsertionIndex(), -1);
    };

    const auto mainBank = show().getChildFile ("Main/bank.xml");

    // Sort mode off: nothing moves.
    dropPreset ("Mixed", 3);
    EXPECT_EQ (bankOrder (mainBank), juce::StringArray ({"Dark", "Mixed", "Full", "Half"}));

    press (panel->getSortButton());
    ASSERT_TRUE (presets.sortMode);
    ASSERT_TRUE (banks.sortMode);

    // Downwards and upwards, the preset lands at the line.
    dropPreset ("Mixed", 3);
    EXPECT_EQ (bankOrder (mainBank), juce::StringArray ({"Dark", "Full", "Mixed", "Half"}));
    dropPreset ("Mixed", 0);
    EXPECT_EQ (bankOrder (mainBank), juce::StringArray ({"Mixed", "Dark", "Full", "Half"}));
    EXPECT_EQ (currentPresetName(), "Mixed");
    EXPECT_EQ (presets.getSelectedRow(), 0);

    // A drag whose preset stopped being current before the drop moves nothing.
    {
        choosePreset ("Half");
        juce::SparseSet<int> rows;
        rows.addRange ({3, 4});
        const juce::DragAndDropTarget::SourceDetails details (presets.getDragSourceDescription (rows), &presets,
                                                              pointAtBoundary (presets, 0));
        presets.itemDragMove (details);
        control->loadPreset (1);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return currentPresetName() == "Dark"; }, 3000));
        presets.itemDropped (details);
        EXPECT_EQ (bankOrder (mainBank), juce::StringArray ({"Mixed", "Dark", "Full", "Half"}));
    }

    // Banks: the dragged bank lands at the line, each bank file keeps its new order number.
    auto dropBank = [&] (const juce::String& name, int boundary)
    {
        chooseBank (name);
        juce::SparseSet<int> rows;
        rows.addRange ({banks.getSelectedRow(), banks.getSelectedRow() + 1});
        const juce::DragAndDropTarget::SourceDetails details (banks.getDragSourceDescription (rows), &banks,
                                                              pointAtBoundary (banks, boundary));
        banks.itemDragMove (details);
        EXPECT_EQ (banks.getInsertionIndex(), boundary);
        banks.itemDropped (details);
    };

    auto orderNumbers = [&]
    {
        juce::StringArray numbers;
        for (auto* name : {"Main", "Second", "Empty"})
            numbers.add (juce::String (name) + "=" +
                         juce::String (bankOrderNumber (show().getChildFile (name).getChildFile ("bank.xml"))));
        return numbers.joinIntoString (" ");
    };

    dropBank ("Second", 0);
    EXPECT_EQ (bankNames(), juce::StringArray ({"Second", "Main", "Empty"}));
    EXPECT_EQ (orderNumbers(), "Main=1 Second=0 Empty=2");
    EXPECT_EQ (banks.getSelectedRow(), 0);
    EXPECT_EQ (selectedBankName(), "Second");

    dropBank ("Second", 2);
    EXPECT_EQ (bankNames(), juce::StringArray ({"Main", "Second", "Empty"}));
    EXPECT_EQ (orderNumbers(), "Main=0 Second=1 Empty=2");
    EXPECT_EQ (banks.getSelectedRow(), 1);
    EXPECT_EQ (selectedBankName(), "Second");

    // The lines just above and just below a bank's own row leave every file as it was.
    const auto written = show().getChildFile ("Empty/bank.xml").getLastModificationTime();
    show().getChildFile ("Empty/bank.xml").setLastModificationTime (written - juce::RelativeTime::hours (1));
    dropBank ("Second", 1);
    dropBank ("Second", 2);
    EXPECT_EQ (bankNames(), juce::StringArray ({"Main", "Second", "Empty"}));
    EXPECT_EQ (show().getChildFile ("Empty/bank.xml").getLastModificationTime(),
               written - juce::RelativeTime::hours (1));

    dropBank ("Main", 3);
    EXPECT_EQ (bankNames(), juce::StringArray ({"Second", "Empty", "Main"}));
    EXPECT_EQ (orderNumbers(), "Main=2 Second=0 Empty=1");
    EXPECT_EQ (selectedBankName(), "Main");
}

TEST_F (PresetPanelTest, RealClicksAndARealDragWorkThroughTheWindow)
{
    open();
    ASSERT_FALSE (testing::Test::HasFatalFailure());
    ASSERT_TRUE (showOnDesktop (*editor, {0, 0, 1200, 700}));

    // A click on a bank row selects that bank.
    auto& banks = panel->getBanksList();
    ASSERT_TRUE (
        realClick (banks, banks.getRowPosition (1, true).getCentre(), [&] { return selectedBankName() == "Second"; }));
    EXPECT_EQ (panel->getPresetsList().getNumRows(), 2);

    // In sort mode, the first preset dragged below the second lands there.
    ASSERT_TRUE (realClick (panel->getSortButton(), panel->getSortButton().getLocalBounds().getCentre(),
                            [&] { return panel->getPresetsList().sortMode; }));

    auto& presets = panel->getPresetsList();
    const auto from = presets.getRowPosition (0, true).getCentre();
    const auto to = presets.getRowPosition (1, true).getBottomLeft() + juce::Point<int> (20, -2);
    ASSERT_TRUE (realMouseMove (presets, from));
    ASSERT_TRUE (realMouseButton (true));
    runMessageLoop (50);

    for (int step = 1; step <= 8; ++step)
    {
        ASSERT_TRUE (realMouseMove (presets, from + (to - from) * step / 8));
        runMessageLoop (30);
    }

    ASSERT_TRUE (runMessageLoopUntil ([&] { return presets.getInsertionIndex() == 2; }, 3000))
        << presets.getInsertionIndex();
    ASSERT_TRUE (realMouseButton (false));

    const auto bankFile = show().getChildFile ("Second/bank.xml");
    EXPECT_TRUE (runMessageLoopUntil (
        [&] {
            return bankOrder (bankFile) == juce::StringArray ({"Two", "One"});
        },
        3000))
        << bankOrder (bankFile).joinIntoString (", ");
    EXPECT_EQ (presets.getInsertionIndex(), -1);
}

TEST_F (PresetPanelTest, TheSurfacesConfirmationButtonsAskAndPressOnce)
{
    open();
    ASSERT_FALSE (testing::Test::HasFatalFailure());
    chooseBank ("Second");
    choosePreset ("One");

    auto& box = panel->getMessageBox();
    auto makeButton = [&] (const char* name)
    {
        auto controller = createKnobController (*panel, name, nullptr);
        EXPECT_NE (controller, nullptr) << name;

        if (controller != nullptr)
            controller->getView()->setTag (ControlType::confirmation);

        return controller;
    };

    auto answer = [&] (bool ok)
    {
        ASSERT_TRUE (box.isVisible());
        box.valueChanged (ok ? &box.getQuestionOkButton() : &box.getCancelButton());
    };

    auto deletePreset = makeButton ("DeletePreset");
    auto deleteBank = makeButton ("DeleteBank");
    auto overwrite = makeButton ("OverwrtPst");
    ASSERT_TRUE (deletePreset != nullptr && deleteBank != nullptr && overwrite != nullptr);

    // Cancel presses nothing; OK deletes the preset it asked about and leaves the guard down.
    click (*deletePreset->getView(), {2.0f, 2.0f});
    EXPECT_EQ (box.getTitle(), "About to permanently delete preset!");
    EXPECT_EQ (box.getText(), "Really delete the selected preset?\n\nThis action cannot be undone!");
    answer (false);
    EXPECT_TRUE (show().getChildFile ("Second/One.prt").existsAsFile());

    click (*deletePreset->getView(), {2.0f, 2.0f});
    answer (true);
    EXPECT_FALSE (show().getChildFile ("Second/One.prt").exists());
    EXPECT_EQ (deleteEnable(), 0.0f);
    EXPECT_EQ (control->findParam ("DeletePreset")->getValue(), 0.0f);

    // With no current preset, a message and no press.
    click (*deletePreset->getView(), {2.0f, 2.0f});
    EXPECT_EQ (box.getTitle(), "No preset loaded");
    EXPECT_EQ (box.getText(), "Please highlight a preset first!");
    EXPECT_FALSE (box.getQuestionOkButton().isVisible());

    // Overwrite asks about the current preset; answered after the selection moved, it writes
    // nothing and says so in the same box.
    choosePreset ("Two");
    const auto twoFile = show().getChildFile ("Second/Two.prt");
    const auto twoBefore = twoFile.loadFileAsString();
    auto* channel2 = processor->getEngine()->findParamByName ("2");
    ASSERT_NE (channel2, nullptr);
    channel2->setValue (channel2->getMax(), ChangeCode::valueChanged);

    click (*overwrite->getView(), {2.0f, 2.0f});
    EXPECT_EQ (box.getTitle(), "Overwrite preset?");
    chooseBank ("Main");
    answer (true);
    EXPECT_EQ (box.getTitle(), "Selection changed");
    EXPECT_EQ (twoFile.loadFileAsString(), twoBefore);

    chooseBank ("Second");
    choosePreset ("Two");
    click (*overwrite->getView(), {2.0f, 2.0f});
    answer (true);
    EXPECT_NE (twoFile.loadFileAsString(), twoBefore);

    // Delete bank: OK deletes the bank asked about, with its folder.
    click (*deleteBank->getView(), {2.0f, 2.0f});
    EXPECT_EQ (box.getTitle(), "About to permanently delete bank!");
    EXPECT_EQ (box.getText(), "Really delete the selected\nbank and all its presets?\n\nThis action cannot be undone!");
    answer (true);
    EXPECT_FALSE (show().getChildFile ("Second").exists());
    EXPECT_EQ (bankNames(), juce::StringArray ({"Main", "Empty"}));
    EXPECT_EQ (deleteEnable(), 0.0f);

    // The factory bank is never deleted or modified from here.
    dialogs->queueText (juce::String ("Factory Presets"));
    pressNow (panel->getNewBankButton());
    chooseBank ("Factory Presets");

    struct FactoryCase
    {
        PluginKnobController* controller;
        const char* text;
    };

    const FactoryCase factoryCases[] = {
        {deleteBank.get(), "You cannot delete the factory bank!"},
        {deletePreset.get(), "You cannot modify the factory bank!"},
        {overwrite.get(),
         "Factory presets cannot be modified!\n\nGo to another bank, then click 'New' to save your current settings "
         "as a new preset."},
    };

    for (const auto& c : factoryCases)
    {
        click (*c.controller->getView(), {2.0f, 2.0f});
        EXPECT_EQ (box.getTitle(), "Factory Bank");
        EXPECT_EQ (box.getText(), c.text);
    }

    EXPECT_TRUE (show().getChildFile ("Factory Presets").isDirectory());

    // The views go before the controllers that made them leave.
    for (auto* controller : {deletePreset.get(), deleteBank.get(), overwrite.get()})
    {
        auto* view = controller->getView();
        controller->dropParam();
        panel->removeView (view);
    }
}

TEST_F (PresetPanelTest, ThePanelIsLaidOutByItsFormulas)
{
    open();
    ASSERT_FALSE (testing::Test::HasFatalFailure());

    struct Case
    {
        int width, height;
    };

    for (const auto& c : {Case{480, 330}, Case{600, 100}})
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        panel->setBounds (0, 0, c.width, c.height);

        const int W = c.width - 16, H = c.height - 16;
        const int t = std::min (24, H), g = std::min (4, H - t), y0 = 8 + t + g + 4, L = std::max (0, H - t - g - 8);
        const int c1 = W / 8, c2 = W * 3 / 8, c3 = W * 3 / 8, c4 = W - c1 - c2 - c3;
        const int x2 = 8 + c1, x3 = x2 + c2, x4 = x3 + c3;
        auto row = [] (int y, int h, int bottom) { return std::max (0, std::min (h, bottom - y)); };
        const int bottom = y0 + L;

        EXPECT_EQ (panel->getBanksTitle().getBounds(), R (8, 8, W / 2, t));
        EXPECT_EQ (panel->getPresetsTitle().getBounds(), R (8 + W / 2, 8, W - W / 2, t));
        EXPECT_EQ (panel->getBanksList().getBounds(), R (x2 + 4, y0, c2 - 8, L));
        EXPECT_EQ (panel->getPresetsList().getBounds(), R (x3 + 4, y0, c3 - 8, L));

        const int arrowWidth = (c1 - 4) / 2;
        EXPECT_EQ (panel->getPrevBankButton().getBounds(), R (8, y0, arrowWidth, row (y0, 28, bottom)));
        EXPECT_EQ (panel->getNextBankButton().getBounds(),
                   R (8 + arrowWidth + 4, y0, c1 - arrowWidth - 4, row (y0, 28, bottom)));
        EXPECT_EQ (panel->getNewBankButton().getBounds(),
                   R (8, std::min (y0 + 32, bottom), c1, row (y0 + 32, 28, bottom)));
        EXPECT_EQ (panel->getDeleteBankButton().getBounds(),
                   R (8, std::min (y0 + 96, bottom), c1, row (y0 + 96, 28, bottom)));
        EXPECT_EQ (panel->getPrevPresetButton().getBounds(), R (x4, y0, (c4 - 4) / 2, row (y0, 28, bottom)));
        EXPECT_EQ (panel->getNewPresetButton().getBounds(),
                   R (x4, std::min (y0 + 36, bottom), c4, row (y0 + 36, 28, bottom)));
        EXPECT_EQ (panel->getDeletePresetButton().getBounds(),
                   R (x4, std::min (y0 + 132, bottom), c4, row (y0 + 132, 28, bottom)));

        const int sortHeight = std::min (32, std::max (0, bottom - std::min (y0 + 160, bottom)));
        EXPECT_EQ (panel->getSortButton().getBounds(), R (x4, bottom - sortHeight, c4, sortHeight));

        for (auto* child : panel->getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
    }

    // A picture of the panel as the editor shows it, with the second bank and a preset selected.
    panel->setBounds (0, 0, 480, 330);
    chooseBank ("Main");
    choosePreset ("Full");
    const auto image = snapshot (*panel);
    savePng (image, "preset-panel");

    // The background in the base colour; the selected rows in the light shade.
    EXPECT_TRUE (pixelNear (image, 2, 2, guiBaseColour()));
    auto& presets = panel->getPresetsList();
    const auto rowArea = presets.getRowPosition (2, false);
    const auto probe = presets.getBounds().getTopLeft() + presets.getViewport()->getPosition() + rowArea.getPosition() +
                       juce::Point<int> (rowArea.getWidth() - 10, 2);
    EXPECT_TRUE (pixelNear (image, probe.x, probe.y, guiLightColour(), 8));

    // The arrows draw their images inside the margins.
    EXPECT_FALSE (panel->getNextBankButton().getImage().isNull());
    EXPECT_FALSE (panel->getPrevPresetButton().getImage().isNull());
    EXPECT_EQ (panel->getNextBankButton().getImageArea(),
               panel->getNextBankButton().getLocalBounds().reduced (6).toFloat());
}

TEST_F (PresetPanelTest, ChoosingAPresetInTheListChangesTheArtNetLevels)
{
    juce::DatagramSocket socket (false);
    ASSERT_TRUE (socket.bindToPort (6454, "127.0.0.1"));

    open();
    ASSERT_FALSE (testing::Test::HasFatalFailure());
    chooseBank ("Main");

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    processor->prepareToPlay (rate, block);

    // Plays and lets the message thread work until universe 0's first four levels are the wanted
    // ones; the DMX output starts 3 s after the processor.
    auto waitForLevels = [&] (std::vector<int> wanted)
    {
        return lumora::test::playUntilArtNetLevels (*processor, socket, wanted, [] { runMessageLoop (5); },
                                                     10000, block);
    };

    choosePreset ("Full");
    EXPECT_TRUE (waitForLevels ({255, 255, 255, 255}));

    choosePreset ("Mixed");
    EXPECT_TRUE (waitForLevels ({255, 127, 0, 255}));

    // The arrow keys step through the list as clicks do.
    panel->getPresetsList().grabKeyboardFocus();
    EXPECT_TRUE (panel->getPresetsList().keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return currentPresetName() == "Dark"; }, 10000)) << currentPresetName();
    EXPECT_TRUE (waitForLevels ({0, 0, 0, 0}));

    processor->releaseResources();
}
} // namespace
} // namespace lumora::test
