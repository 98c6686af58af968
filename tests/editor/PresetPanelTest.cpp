// The preset panel in the editor of a real processor with a show of its own: the commands of its
// buttons answered through the scripted dialog service and what they leave in the show folder (bank
// files read back with xmllint), the lists' selection and reordering, confirmations answered after
// the selection moved, the control surface's confirmation buttons, the layout, and a preset chosen
// in the list reaching the Art-Net output on loopback.

#include "editor/PresetPanel.h"
#include "editor/OrvixV2View.h"
#include "editor/PanelLayout.h"
#include "gui/GuiTest.h"
#include "gui/MainView.h"
#include "plugin/PluginProcessor.h"

#include "ShowFiles.h"
#include "editor/GuiColours.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/params/StringParam.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/PresetControl.h"
#include "platform/DialogService.h"
#include "platform/ScriptedDialogService.h"
#include "platform/Settings.h"
#include "surface/PluginKnobController.h"
#include "surface/PluginKnobView.h"
#include "surface/PluginUserMessage.h"

#include <cstdio>
#include <optional>

namespace juce
{
/** Lists in failure messages as their items. */
inline void PrintTo (const StringArray& items, std::ostream* os)
{
    *os << "{" << items.joinIntoString (", ").toStdString() << "}";
}
} // namespace juce

namespace lumora::test
{
namespace
{
using R = juce::Rectangle<int>;

/** Runs a command and returns what it printed on its standard output. */
juce::String commandOutput (const juce::String& command)
{
    juce::String output;

    if (auto* pipe = ::popen (command.toRawUTF8(), "r"))
    {
        char buffer[512];
        size_t n = 0;

        while ((n = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0)
            output += juce::String::fromUTF8 (buffer, (int) n);

        ::pclose (pipe);
    }

    return output;
}

/** The preset names of a bank file in their order, as xmllint reads them. */
juce::StringArray bankOrder (const juce::File& bankFile)
{
    const auto text = commandOutput ("xmllint --xpath '//Order/Preset/@name' " +
                                     bankFile.getFullPathName().quoted ('\'') + " 2>/dev/null");
    juce::StringArray names;

    for (auto& token : juce::StringArray::fromTokens (text, "\n", ""))
        if (token.trim().startsWith ("name="))
            names.add (token.trim().fromFirstOccurrenceOf ("name=", false, false).unquoted());

    return names;
}

/** The bank's order number in its bank file, as xmllint reads it; -1 when there is none. */
int bankOrderNumber (const juce::File& bankFile)
{
    const auto text = commandOutput ("xmllint --xpath 'string(//BankOrder/@val)' " +
                                     bankFile.getFullPathName().quoted ('\'') + " 2>/dev/null");
    return text.trim().isEmpty() ? -1 : text.trim().getIntValue();
}

void writePreset (const juce::File& bank, const juce::String& name, std::initializer_list<double> channels)
{
    juce::String text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FenwoldPreset product=\"Lumora\" major=\"2\" minor=\"3\" "
            "patch=\"2\" name=\""
         << name << "\" algoname=\"Lumora\">\n  <Params>\n"
         << "    <Param nm=\"Crossfade\" v=\"0\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>\n";

    int channel = 1;
    for (auto value : channels)
        text << "    <Param nm=\"" << channel++ << "\" v=\"" << value << "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>\n";

    text << "  </Params>\n</FenwoldPreset>\n";
    ASSERT_TRUE (bank.getChildFile (name + ".prt").replaceWithText (text));
}

void writeBank (const juce::File& show, const juce::String& name, int order,
                const std::vector<std::pair<juce::String, std::initializer_list<double>>>& presets)
{
    const auto bank = show.getChildFile (name);
    ASSERT_TRUE (bank.createDirectory());
    juce::String text ("<CmPresetBank><Order>");

    for (auto& [presetName, channels] : presets)
    {
        writePreset (bank, presetName, channels);
        text << "<Preset name=\"" << presetName << "\"/>";
    }

    text << "</Order><Tempo val=\"120\"/><BankOrder val=\"" << order << "\"/></CmPresetBank>";
    ASSERT_TRUE (bank.getChildFile ("bank.xml").replaceWithText (text));
}

class PresetPanelTest : public GuiTest
{
protected:
    PresetPanelTest()
    {
        folders.setVariable ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR);
        makeShow();
        releaseSettings();
    }

    ~PresetPanelTest() override
    {
        editor.reset();
        processor.reset();

        if (dialogs != nullptr)
            platform::setDialogService (std::move (previousService));

        releaseSettings();
    }

    /** The show "Stage": "Main" with four presets of channels 1 to 4, "Second" with two presets,
        "Empty" with none; its DMX configuration sends universe 0 to 127.0.0.1. */
    void makeShow()
    {
        writeBank (show(), "Main", 0,
                   {{"Dark", {0.0, 0.0, 0.0, 0.0}},
                    {"Mixed", {1.0, 0.5, 0.0, 1.0}},
                    {"Full", {1.0, 1.0, 1.0, 1.0}},
                    {"Half", {0.5, 0.5, 0.5, 0.5}}});
        writeBank (show(), "Second", 1, {{"One", {0.0}}, {"Two", {1.0}}});
        writeBank (show(), "Empty", 2, {});
        ASSERT_TRUE (writeLoopbackArtNetConfig (show()));
        ASSERT_TRUE (writeSettingsFile (folders.configFolder(), {{"currentShow", "Stage"}}));
    }

    juce::File show() const { return folders.dataFolder().getChildFile ("Shows/Stage"); }

    /** Starts the processor and opens its editor at 1200 × 700. */
    void open()
    {
        processor = std::make_unique<PluginAudioProcessor>();
        ASSERT_NE (processor->getEngine(), nullptr);

        // The live instance installs the JUCE dialogs as it starts: the test's go in after it.
        auto service = std::make_unique<platform::ScriptedDialogService>();
        dialogs = service.get();
        previousService = platform::setDialogService (std::move (service));

        control = dynamic_cast<PresetControl*> (processor->getEngine()->findPresetControl());
        ASSERT_NE (control, nullptr);
        ASSERT_EQ (bankNames(), juce::StringArray ({"Main", "Second", "Empty"}));

        openEditor();
    }

    void openEditor()
    {
        setSetting ("width", 1200);
        setSetting ("height", 700);
        editor.reset (processor->createEditor());
        view = dynamic_cast<OrvixV2View*> (gui::getCurrentMainView());
        ASSERT_NE (view, nullptr);
        panel = view->getPresetPanel();
        ASSERT_NE (panel, nullptr);

        // The "Perform" tab shows the panel.
        view->getPanelTree()->getHorPanel().getPrefsAndStatusPanel().getPrefsPanel().setCurrentTabIndex (2);
        ASSERT_TRUE (panel->isShowing() || panel->isVisible());
        ASSERT_GT (panel->getPresetsList().getHeight(), 100);
    }

    juce::StringArray bankNames() const
    {
        juce::StringArray names;
        for (auto* bank : control->getBankList())
            names.add (bank->getName());
        return names;
    }

    juce::String selectedBankName() const
    {
        CmPresetBank* bank = nullptr;
        int index = -1;
        return control->getSelectedBank (bank, index) ? bank->getName() : juce::String();
    }

    juce::String currentPresetName() const
    {
        CmPreset* preset = nullptr;
        int index = -1;
        return control->getCurrentPreset (preset, index) ? preset->getName() : juce::String();
    }

    /** Clicks a row of one of the panel's lists as the user does. */
    void clickRow (juce::ListBox& list, int row)
    {
        // What the user sees: the panel shows the engine's last change on its timer.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return !panel->isRefreshPending(); }, 3000));
        list.scrollToEnsureRowIsOnscreen (row);
        const auto point = list.getRowPosition (row, true).getCentre();
        auto* rowComponent = list.getComponentAt (point);
        ASSERT_NE (rowComponent, nullptr) << "row " << row;
        ASSERT_NE (rowComponent, &list) << "row " << row;
        click (*rowComponent, rowComponent->getLocalPoint (&list, point).toFloat());
    }

    void chooseBank (const juce::String& name)
    {
        clickRow (panel->getBanksList(), bankNames().indexOf (name));
        ASSERT_EQ (selectedBankName(), name);
    }

    void choosePreset (const juce::String& name)
    {
        CmPresetBank* bank = nullptr;
        int index = -1;
        ASSERT_TRUE (control->getSelectedBank (bank, index));
        int row = -1;

        for (size_t i = 0; i < bank->getPresets().size(); ++i)
            if (bank->getPresets()[i]->getName() == name)
                row = (int) i;

        ASSERT_GE (row, 0) << name;
        clickRow (panel->getPresetsList(), row);

        // The processor's timer applies the chosen preset, which then is the bank's only current one.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return currentPresetName() == name; }, 3000)) << currentPresetName();
    }

    void press (juce::Button& button) { button.triggerClick(), runMessageLoop (0); }

    /** Presses the button synchronously (its click arrives on the message loop otherwise). */
    void pressNow (juce::Button& button) { panel->buttonClicked (&button); }

    /** The text of the last message or question shown, and whether it was a question. */
    juce::String lastDialogText() const
    {
        const auto& records = dialogs->getRecords();
        return records.empty() ? juce::String() : records.back().request.message;
    }

    float deleteEnable() const { return control->findParam ("DeleteEnable")->getValue(); }

    juce::StringArray filesIn (const juce::String& bank) const
    {
        juce::StringArray names;
        for (auto& file : show().getChildFile (bank).findChildFiles (juce::File::findFiles, false))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    }

    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    OrvixV2View* view = nullptr;
    PresetPanel* panel = nullptr;
    PresetControl* control = nullptr;
    platform::ScriptedDialogService* dialogs = nullptr;

private:
    std::unique_ptr<platform::DialogService> previousService;
};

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

TEST_F (PresetPanelTest, BankCommandsChangeTheShowFolder)
{
    open();
    ASSERT_FALSE (testing::Test::HasFatalFailure());

    // New: the prompt's answer becomes a bank folder; Cancel makes nothing.
    dialogs->queueText (std::nullopt);
    pressNow (panel->getNewBankButton());
    EXPECT_EQ (dialogs->getPrompts().back().title, "Type a name for your new bank:");
    EXPECT_EQ (bankNames().size(), 3);

    dialogs->queueText (juce::String ("Live"));
    pressNow (panel->getNewBankButton());
    EXPECT_TRUE (show().getChildFile ("Live").isDirectory());
    EXPECT_EQ (bankNames(), juce::StringArray ({"Main", "Second", "Empty", "Live"}));
    EXPECT_EQ (panel->getBanksList().getNumRows(), 4);

    // An existing name is refused with the engine's text.
    dialogs->queueText (juce::String ("Main"));
    pressNow (panel->getNewBankButton());
    EXPECT_EQ (dialogs->getRecords().back().request.title, "Error");
    EXPECT_TRUE (lastDialogText().contains ("already exists")) << lastDialogText();

    // Name: the prompt starts with the selected bank's name and renames its folder.
    chooseBank ("Live");
    dialogs->queueText (juce::String ("Live Two"));
    pressNow (panel->getRenameBankButton());
    EXPECT_EQ (dialogs->getPrompts().back().title, "Modify the bank name:");
    EXPECT_EQ (dialogs->getPrompts().back().initialText, "Live");
    EXPECT_FALSE (show().getChildFile ("Live").exists());
    EXPECT_TRUE (show().getChildFile ("Live Two").isDirectory());
    EXPECT_EQ (bankNames()[3], "Live Two");

    // Delete of an empty bank: one question, "No" first; the second button deletes.
    dialogs->queueAnswer (1);
    pressNow (panel->getDeleteBankButton());
    EXPECT_EQ (dialogs->getRecords().back().request.message,
               "Really delete bank 'Live Two' and all its presets?\n\nThis action cannot be undone!");
    EXPECT_EQ (dialogs->getRecords().back().request.buttons, juce::StringArray ({"No", "Yes, delete the bank"}));
    EXPECT_FALSE (show().getChildFile ("Live Two").exists());
    EXPECT_EQ (bankNames(), juce::StringArray ({"Main", "Second", "Empty"}));
    EXPECT_EQ (deleteEnable(), 0.0f);

    // A bank of two presets needs the last warning too, which names the count twice; "NO" keeps it.
    chooseBank ("Second");
    dialogs->queueAnswer (1);
    dialogs->queueAnswer (0);
    pressNow (panel->getDeleteBankButton());
    EXPECT_EQ (dialogs->getRecords().back().request.message,
               "Last warning! The bank 'Second' contains 2 presets.\n\nYou are about to PERMANENTLY DELETE the bank "
               "and all 2 presets.\n\nAre you sure you want to proceed?");
    EXPECT_EQ (dialogs->getRecords().back().request.buttons, juce::StringArray ({"NO", "YES, DELETE THE BANK"}));
    EXPECT_TRUE (show().getChildFile ("Second").isDirectory());

    dialogs->queueAnswer (1);
    dialogs->queueAnswer (1);
    pressNow (panel->getDeleteBankButton());
    EXPECT_FALSE (show().getChildFile ("Second").exists());
    EXPECT_EQ (bankNames(), juce::StringArray ({"Main", "Empty"}));
    EXPECT_EQ (deleteEnable(), 0.0f);

    // The remaining banks' files still hold their presets in order.
    EXPECT_EQ (bankOrder (show().getChildFile ("Main/bank.xml")),
               juce::StringArray ({"Dark", "Mixed", "Full", "Half"}));
}

TEST_F (PresetPanelTest, NamesAreCheckedBeforeAnythingIsMade)
{
    open();
    ASSERT_FALSE (testing::Test::HasFatalFailure());

    struct Case
    {
        juce::String name;
        const char* error; // null: accepted
    };

    const Case cases[] = {
        {"", "Name cannot be empty!"},
        {"a/b", "Name cannot contain these characters:\n\n / \\ : * ? \" < > |"},
        {"a*b", "Name cannot contain these characters:\n\n / \\ : * ? \" < > |"},
        {"Caf" + juce::String::charToString ((juce::juce_wchar) 0xe9),
         "Name cannot contain special or extended characters."},
        {"a" + juce::String::charToString ((juce::juce_wchar) 0x2013) + "b",
         "Name cannot contain special or extended characters."},
        {"Show 2", nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto shown = dialogs->getRecords().size();
        dialogs->queueText (c.name);
        pressNow (panel->getNewBankButton());

        if (c.error == nullptr)
        {
            EXPECT_EQ (dialogs->getRecords().size(), shown);
            EXPECT_TRUE (show().getChildFile (c.name).isDirectory());
        }
        else
        {
            ASSERT_EQ (dialogs->getRecords().size(), shown + 1);
            EXPECT_EQ (dialogs->getRecords().back().request.title, "Error");
            EXPECT_EQ (dialogs->getRecords().back().request.icon, platform::DialogIcon::warning);
            EXPECT_EQ (lastDialogText(), c.error);
        }
    }

    EXPECT_EQ (bankNames(), juce::StringArray ({"Main", "Second", "Empty", "Show 2"}));
    EXPECT_EQ (show().findChildFiles (juce::File::findDirectories, false).size(), 4);
}

TEST_F (PresetPanelTest, PresetCommandsChangeTheBankFolder)
{
    open();
    ASSERT_FALSE (testing::Test::HasFatalFailure());
    chooseBank ("Main");
    choosePreset ("Mixed");

    // New (Ctrl+N in the main view): the running state becomes a preset, listed last and current.
    dialogs->queueText (juce::String ("Chorus"));
    EXPECT_TRUE (view->keyPressed (juce::KeyPress ('N', juce::ModifierKeys::ctrlModifier, 0), view));
    EXPECT_EQ (dialogs->getPrompts().back().title, "Type a name for your new preset:");
    EXPECT_TRUE (show().getChildFile ("Main/Chorus.prt").existsAsFile());
    EXPECT_EQ (bankOrder (show().getChildFile ("Main/bank.xml")),
               juce::StringArray ({"Dark", "Mixed", "Full", "Half", "Chorus"}));
    EXPECT_EQ (currentPresetName(), "Chorus");
    EXPECT_EQ (panel->getPresetsList().getSelectedRow(), 4);

    // The engine's own command makes the same file from the same running state.
    auto* newPresetParam = dynamic_cast<StringParam*> (control->findParam ("NewPreset"));
    ASSERT_NE (newPresetParam, nullptr);
    newPresetParam->setText ("Verse", true);
    const auto verse = show().getChildFile ("Main/Verse.prt");
    ASSERT_TRUE (verse.existsAsFile());
    // The one difference: which preset was current when each was captured.
    auto withoutSelection = [] (const juce::File& file, const juce::String& name)
    {
        juce::StringArray kept;
        for (auto& line : juce::StringArray::fromLines (file.loadFileAsString().replace ("\"" + name + "\"", "\"X\"")))
            if (!line.contains ("nm=\"Preset\""))
                kept.add (line);
        return kept;
    };
    EXPECT_EQ (withoutSelection (verse, "Verse"), withoutSelection (show().getChildFile ("Main/Chorus.prt"), "Chorus"));
    EXPECT_EQ (bankOrder (show().getChildFile ("Main/bank.xml")),
               juce::StringArray ({"Dark", "Mixed", "Full", "Half", "Chorus", "Verse"}));
    dialogs->queueAnswer (0);
    pressNow (panel->getDeletePresetButton());
    ASSERT_FALSE (verse.exists());

    // An existing name shows the engine's text, then selects the preset of that name.
    dialogs->queueText (juce::String ("Full"));
    pressNow (panel->getNewPresetButton());
    EXPECT_EQ (dialogs->getRecords().back().request.title, "Error");
    EXPECT_TRUE (lastDialogText().contains ("already exists")) << lastDialogText();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return currentPresetName() == "Full"; }, 3000)) << currentPresetName();

    // Name: the file follows the new name, the bank file too.
    dialogs->queueText (juce::String ("Everything"));
    pressNow (panel->getRenamePresetButton());
    EXPECT_EQ (dialogs->getPrompts().back().initialText, "Full");
    EXPECT_FALSE (show().getChildFile ("Main/Full.prt").exists());
    EXPECT_TRUE (show().getChildFile ("Main/Everything.prt").existsAsFile());
    EXPECT_EQ (bankOrder (show().getChildFile ("Main/bank.xml")),
               juce::StringArray ({"Dark", "Mixed", "Everything", "Half", "Chorus"}));

    // Save (Ctrl+S): asks first; "No" writes nothing, "Yes" writes the running state over it.
    choosePreset ("Dark");
    const auto darkFile = show().getChildFile ("Main/Dark.prt");
    const auto before = darkFile.loadFileAsString();
    auto* channel1 = processor->getEngine()->findParamByName ("1");
    ASSERT_NE (channel1, nullptr);
    channel1->setValue (channel1->getMax(), ChangeCode::valueChanged);

    dialogs->queueAnswer (1);
    EXPECT_TRUE (view->keyPressed (juce::KeyPress ('S', juce::ModifierKeys::ctrlModifier, 0), view));
    EXPECT_EQ (lastDialogText(), "Overwrite preset 'Dark' with the current settings?");
    EXPECT_EQ (dialogs->getRecords().back().request.buttons, juce::StringArray ({"Yes", "No"}));
    EXPECT_EQ (darkFile.loadFileAsString(), before);

    dialogs->queueAnswer (0);
    pressNow (panel->getSaveButton());
    EXPECT_NE (darkFile.loadFileAsString(), before);
    EXPECT_EQ (currentPresetName(), "Dark");
    EXPECT_EQ (filesIn ("Main"),
               juce::StringArray ({"Chorus.prt", "Dark.prt", "Everything.prt", "Half.prt", "Mixed.prt", "bank.xml"}));

    // Delete: "Yes" first; the file and its entry go.
    dialogs->queueAnswer (0);
    pressNow (panel->getDeletePresetButton());
    EXPECT_EQ (lastDialogText(), "Really delete preset 'Dark'?\n\nThis action cannot be undone!");
    EXPECT_FALSE (darkFile.exists());
    EXPECT_EQ (bankOrder (show().getChildFile ("Main/bank.xml")),
               juce::StringArray ({"Mixed", "Everything", "Half", "Chorus"}));
    EXPECT_EQ (panel->getPresetsList().getNumRows(), 4);
}

TEST_F (PresetPanelTest, CommandsWithoutASelectionOnlyAsk)
{
    open();
    ASSERT_FALSE (testing::Test::HasFatalFailure());

    // The empty bank has no current preset.
    chooseBank ("Empty");
    ASSERT_EQ (currentPresetName(), "");

    struct Case
    {
        juce::Button* button;
        platform::DialogIcon icon;
    };

    const Case cases[] = {{&panel->getRenamePresetButton(), platform::DialogIcon::warning},
                          {&panel->getSaveButton(), platform::DialogIcon::info},
                          {&panel->getDeletePresetButton(), platform::DialogIcon::warning}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button->getComponentID());
        pressNow (*c.button);
        EXPECT_EQ (lastDialogText(), "Please select a preset first.");
        EXPECT_EQ (dialogs->getRecords().back().request.icon, c.icon);
        EXPECT_EQ (dialogs->getNumPending(), 0);
        EXPECT_EQ (dialogs->getNumPendingTexts(), 0);
    }

    EXPECT_EQ (bankNames(), juce::StringArray ({"Main", "Second", "Empty"}));
    EXPECT_TRUE (show().getChildFile ("Empty").isDirectory());
}

TEST_F (PresetPanelTest, AnAnswerGivenAfterTheSelectionMovedActsOnWhatWasNamedOrNothing)
{
    open();
    ASSERT_FALSE (testing::Test::HasFatalFailure());
    chooseBank ("Main");
    choosePreset ("Mixed");

    // Asked about "Mixed", answered once "Full" is current: nothing is deleted.
    pressNow (panel->getDeletePresetButton());
    ASSERT_EQ (dialogs->getNumPending(), 1);
    choosePreset ("Full");
    ASSERT_TRUE (dialogs->answerPending (0));
    EXPECT_TRUE (show().getChildFile ("Main/Mixed.prt").existsAsFile());
    EXPECT_TRUE (show().getChildFile ("Main/Full.prt").existsAsFile());
    EXPECT_EQ (lastDialogText(), "The preset 'Mixed' is no longer the current preset.\n\nNothing was changed.");

    // Asked about "Full" and answered while it still is current: "Full" goes.
    pressNow (panel->getDeletePresetButton());
    ASSERT_TRUE (dialogs->answerPending (0));
    EXPECT_FALSE (show().getChildFile ("Main/Full.prt").exists());

    // A rename prompt answered after another preset was chosen renames nothing.
    choosePreset ("Dark");
    pressNow (panel->getRenamePresetButton());
    choosePreset ("Half");
    ASSERT_TRUE (dialogs->answerPendingText (juce::String ("Night")));
    EXPECT_FALSE (show().getChildFile ("Main/Night.prt").exists());
    EXPECT_TRUE (show().getChildFile ("Main/Dark.prt").existsAsFile());
    EXPECT_TRUE (show().getChildFile ("Main/Half.prt").existsAsFile());

    // The bank "Second" asked about, then "Empty" chosen: both questions answered yes delete
    // nothing, and the guard is down.
    chooseBank ("Second");
    pressNow (panel->getDeleteBankButton());
    ASSERT_TRUE (dialogs->answerPending (1));
    chooseBank ("Empty");
    ASSERT_TRUE (dialogs->answerPending (1));
    EXPECT_TRUE (show().getChildFile ("Second").isDirectory());
    EXPECT_TRUE (show().getChildFile ("Empty").isDirectory());
    EXPECT_EQ (bankNames(), juce::StringArray ({"Main", "Second", "Empty"}));
    EXPECT_EQ (lastDialogText(), "The bank 'Second' is no longer the selected bank.\n\nNothing was changed.");
    EXPECT_EQ (deleteEnable(), 0.0f);

    // A question still open when the editor closes goes with it, unanswered.
    chooseBank ("Main");
    choosePreset ("Dark");
    pressNow (panel->getDeletePresetButton());
    ASSERT_EQ (dialogs->getNumPending(), 1);
    editor.reset();
    EXPECT_EQ (dialogs->getNumPending(), 0);
    EXPECT_TRUE (show().getChildFile ("Main/Dark.prt").existsAsFile());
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
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    // Plays and lets the message thread work until universe 0's first four levels are the wanted
    // ones; the DMX output starts 3 s after the processor.
    auto waitForLevels = [&] (std::vector<int> wanted)
    {
        std::vector<int> last;
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        while (juce::Time::getMillisecondCounter() < deadline)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            runMessageLoop (5);

            unsigned char packet[600];

            while (socket.waitUntilReady (true, 0) > 0)
            {
                const int n = socket.read (packet, (int) sizeof (packet), false);

                if (n >= 22 && std::memcmp (packet, "Art-Net", 8) == 0 && packet[8] == 0x00 && packet[9] == 0x50 &&
                    packet[14] == 0 && packet[15] == 0)
                {
                    last.assign (packet + 18, packet + 22);

                    if (last == wanted)
                        return ::testing::AssertionSuccess();
                }
            }
        }

        return ::testing::AssertionFailure() << "last levels " << ::testing::PrintToString (last);
    };

    choosePreset ("Full");
    EXPECT_TRUE (waitForLevels ({255, 255, 255, 255}));

    choosePreset ("Mixed");
    EXPECT_TRUE (waitForLevels ({255, 127, 0, 255}));

    // The arrow keys step through the list as clicks do.
    panel->getPresetsList().grabKeyboardFocus();
    EXPECT_TRUE (panel->getPresetsList().keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return currentPresetName() == "Dark"; }, 3000)) << currentPresetName();
    EXPECT_TRUE (waitForLevels ({0, 0, 0, 0}));

    processor->releaseResources();
}
} // namespace
} // namespace lumora::test
