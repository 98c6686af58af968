// The preset panel's commands in the editor of a real processor: new, rename, overwrite and delete
// of banks and presets answered through the scripted dialog service and what they leave in the show
// folder, the name check, and questions answered after the selection moved.

#include "PresetPanelTest.h"

namespace lumora::test
{
namespace
{
using namespace presetpaneltest;

//==============================================================================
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
} // namespace
} // namespace lumora::test
