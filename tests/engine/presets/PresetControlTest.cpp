/*
 * Drives the preset control through its parameters and its direct methods, and checks the
 * selectors, the applied preset, the messages and the files in the show folder. makeShow() gives
 * three banks, "Bank A" to "Bank C", with four presets each, such as A1 to A4. Choosing a preset
 * moves the selector at once but queues the request, so the navigation tests call
 * root->prepareBlock() before they look at the current preset. A bank change also leaves the
 * bank's tempo pending until the next preset is chosen. The commands at the end work on the
 * selected bank or preset, so those tests select one first.
 */
#include "PresetControlFixture.h"

#include "CoreTestModules.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/EnumParam.h"
#include "engine/params/StringParam.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/PresetControl.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using lumora::test::PresetControlTest;
using lumora::test::RecordingObserver;

//==============================================================================
TEST_F (PresetControlTest, HasItsParametersInOrderAndIsBuiltForBothIds)
{
    // The position counts as well as the name: entry i is compared with parameter i, so a
    // parameter added in the middle of the control needs its name at the same place here.
    const char* names[] = {"Bank",       "Preset",     "Desc",        "Up",           "Down",
                           "Now",        "BankNow",    "AutoPlay",    "AutoTimeSec",  "ShowPresetPage",
                           "BankUp",     "BankDown",   "NewPreset",   "DeletePreset", "EditPreset",
                           "NewBank",    "DeleteBank", "EditBank",    "SortMode",     "Autoplay Bank",
                           "OverwrtPst", "AutoTime",   "DeleteEnable"};

    // An ASSERT, because the loop below indexes the parameters by the length of this array.
    ASSERT_EQ (control->getParams().size(), std::size (names));

    for (std::size_t i = 0; i < std::size (names); ++i)
        EXPECT_EQ (control->getParams()[i]->getName(), juce::String (names[i])) << i;

    EXPECT_EQ (control->getClassName(), juce::String ("PresetControl"));
    EXPECT_EQ (root->findPresetControl(), control);
    EXPECT_EQ (param ("AutoTimeSec")->getValue(), 0.0f);
    EXPECT_EQ (control->getAutoplayMode(), 1000);

    auto* autoplay = dynamic_cast<EnumParam*> (param ("Autoplay Bank"));
    ASSERT_NE (autoplay, nullptr);
    EXPECT_EQ (autoplay->getNumItems(), 12);
    EXPECT_EQ (autoplay->getItemText (4), juce::String ("1 bar"));
    // Index 11 is the last of the 12 entries.
    EXPECT_EQ (autoplay->getItemText (11), juce::String ("128 bars"));

    auto* other = root->addModule (163, {});
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->getTypeId(), 163);
    // With two controls in the compound, the one added last is found.
    EXPECT_EQ (root->findPresetControl(), other);
    // The first control must still be registered exactly once as a MIDI receiver after the second
    // was added.
    EXPECT_EQ (std::count (root->getMidiReceivers().begin(), root->getMidiReceivers().end(),
                           static_cast<MidiReceiver*> (control)),
               1);
}

TEST_F (PresetControlTest, ListsTheShowAndKeepsEntriesAtFixedSteps)
{
    makeShow();

    EXPECT_EQ (control->getBankParam()->getItems(), juce::StringArray ({"Bank A", "Bank B", "Bank C"}));
    EXPECT_EQ (control->getPresetParam()->getItems(), juce::StringArray ({"A1", "A2", "A3", "A4"}));

    control->getPresetParam()->setIndex (3, ChangeCode::silent);
    // The value does not depend on how many entries the list has. Spread over four entries, index
    // 3 would lie at 0.75 or 1; here it is 0.0325, and reading that back gives 3 again.
    EXPECT_FLOAT_EQ (control->getPresetParam()->getValue(), 0.0325f);
    EXPECT_EQ (control->getPresetParam()->getIndex (false, false), 3);
}

TEST_F (PresetControlTest, SelectingABankListsItsPresetsAndSelectingAPresetAppliesIt)
{
    makeShow();
    // Both indices count from zero: the second bank and its third preset, B3.
    selectBankAndPreset (1, 2);

    EXPECT_EQ (currentPresetName(), juce::String ("B3"));
    EXPECT_EQ (nowText(), juce::String ("B3"));
    EXPECT_EQ (control->getBankNowParam()->getRawText(), juce::String ("Bank B"));
    EXPECT_EQ (text ("EditBank")->getRawText(), juce::String ("Bank B"));
    EXPECT_EQ (root->getCurrentBank(), root->getBanks()[1]);
    EXPECT_TRUE (root->getBanks()[1]->isSelected());
    // 110 is the tempo of Bank B, so choosing a preset after the bank change applied that too.
    EXPECT_FLOAT_EQ (tempo->getValue(), 110.0f);

    CmPreset* preset = nullptr;
    // Start values that a successful call has to replace: the preset pointer must be set and the
    // index must become 2.
    int index = -1;
    ASSERT_TRUE (control->getCurrentPreset (preset, index));
    EXPECT_EQ (preset->getName(), juce::String ("B3"));
    EXPECT_EQ (index, 2);
}

TEST_F (PresetControlTest, AChosenPresetIsCurrentWhileItsRequestWaitsInTheQueue)
{
    makeShow();
    selectBankAndPreset (0, 3);
    ASSERT_EQ (currentPresetName(), juce::String ("A4"));

    // An entry before the applied one, whose request waits for the next block.
    control->loadPreset (1);
    // Until the next block root still has A4 applied, while the control already answers with A2.
    ASSERT_EQ (root->getQueuedPresets().size(), 1u);

    CmPreset* preset = nullptr;
    int index = -1;
    ASSERT_TRUE (control->getCurrentPreset (preset, index));
    EXPECT_EQ (preset->getName(), juce::String ("A2"));
    EXPECT_EQ (index, 1);
    // A4 loses its selection when the request is made, not when A2 is applied.
    EXPECT_FALSE (root->getBanks()[0]->getPresets()[3]->isSelected());

    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("A2"));
    ASSERT_TRUE (control->getCurrentPreset (preset, index));
    EXPECT_EQ (index, 1);
}

//==============================================================================
TEST_F (PresetControlTest, NavigationWrapsAndAppliesTheBankTempoOnce)
{
    makeShow();
    selectBankAndPreset (0, 3);
    ASSERT_EQ (currentPresetName(), juce::String ("A4"));

    // From the last entry, index 3, one step forward wraps to index 0; the step back then wraps to
    // 3 again.
    control->nextPreset();
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("A1"));

    control->previousPreset();
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("A4"));

    // After a bank change: the bank's tempo once, then its first (next) or last (previous) entry.
    control->nextBank();
    EXPECT_EQ (control->getBankParam()->getIndex (false, false), 1);
    // Bank A stood at its last entry, but after the bank change the first step goes to B1: it
    // starts at the new bank's beginning and does not count on from the old index.
    control->nextPreset();
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("B1"));
    EXPECT_FLOAT_EQ (tempo->getValue(), 110.0f);

    // 77 is neither bank's tempo (A has 100, B has 110), so it serves as a marker: if the next
    // step applied the bank tempo again, it would be overwritten with 110.
    tempo->setValue (77.0f, ChangeCode::valueChanged);
    control->nextPreset();
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("B2"));
    EXPECT_FLOAT_EQ (tempo->getValue(), 77.0f);

    // Two steps back from index 1: first 0, then around to 2.
    control->previousBank();
    control->previousBank();
    EXPECT_EQ (control->getBankParam()->getIndex (false, false), 2) << "wraps below the first bank";
    control->previousPreset();
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("C4"));

    control->nextBank();
    EXPECT_EQ (control->getBankParam()->getIndex (false, false), 0) << "wraps past the last bank";
    tempo->setValue (77.0f, ChangeCode::valueChanged);
    // loadPreset takes its index as given even after a bank change, so this is A3 and not the
    // bank's first entry, but it still brings the pending tempo of 100.
    control->loadPreset (2);
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("A3"));
    EXPECT_FLOAT_EQ (tempo->getValue(), 100.0f);
    tempo->setValue (77.0f, ChangeCode::valueChanged);
    control->loadPreset (1);
    root->prepareBlock();
    EXPECT_FLOAT_EQ (tempo->getValue(), 77.0f) << "loadPreset applies the bank tempo once";
}

TEST_F (PresetControlTest, MomentaryControlsActOnlyOnTheChangeToOne)
{
    makeShow();
    selectBankAndPreset (0, 0);

    auto press = [this] (const char* name)
    {
        // A press is a change to 1 and back to 0. If the change back acted as well, each press
        // would move two entries and the names below would not fit.
        param (name)->setValue (1.0f, ChangeCode::valueChanged);
        param (name)->setValue (0.0f, ChangeCode::valueChanged);
        root->prepareBlock();
    };

    press ("Down");
    EXPECT_EQ (currentPresetName(), juce::String ("A2"));
    // "Down" goes forward through the list and "Up" goes back: from A2 the two presses lead to A1
    // and then around to A4.
    press ("Up");
    press ("Up");
    EXPECT_EQ (currentPresetName(), juce::String ("A4"));
    // The bank buttons move the bank; the preset button after them picks the entry, the first with
    // "Down" and the last with "Up".
    press ("BankDown");
    press ("Down");
    EXPECT_EQ (currentPresetName(), juce::String ("B1"));
    press ("BankUp");
    press ("Up");
    EXPECT_EQ (currentPresetName(), juce::String ("A4"));
}

TEST_F (PresetControlTest, ByNameAndJumpBack)
{
    makeShow();
    control->loadBankByName ("Bank C");
    control->loadPresetByName ("C3");
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("C3"));

    control->loadPresetByName ("c3"); // case counts
    control->loadBankByName ("Bank Z");
    // Neither name matches, so the two calls queue nothing.
    EXPECT_EQ (root->getQueuedPresets().size(), 0u);

    // C2 is chosen but not yet applied when the jump follows. The jump to the last entry must
    // remember that choice, because jumping back with false returns to C2 and not to C3, the last
    // preset applied before it.
    control->loadPreset (1);
    control->jumpToLastPreset (true);
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("C4"));
    control->jumpToLastPreset (false);
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("C2"));
}

TEST_F (PresetControlTest, RandomChoicesDifferFromTheCurrentEntry)
{
    makeShow();
    selectBankAndPreset (0, 0);

    // A uniform choice that could repeat the current entry would pass one preset check with a
    // chance of 3 in 4, and all 20 with about 0.3 percent, so the repeats make such an error very
    // likely to show.
    for (int i = 0; i < 20; ++i)
    {
        const int before = control->getPresetParam()->getIndex (false, false);
        control->randomPreset();
        EXPECT_NE (control->getPresetParam()->getIndex (false, false), before);

        const int bankBefore = control->getBankParam()->getIndex (false, false);
        control->randomBank();
        EXPECT_NE (control->getBankParam()->getIndex (false, false), bankBefore);
    }
}

TEST_F (PresetControlTest, AppliedPresetNotificationAndReplacedEntries)
{
    makeShow();
    selectBankAndPreset (2, 1);

    // A preset applied from elsewhere moves both selectors silently.
    RecordingObserver observer;
    control->getPresetParam()->addObserver (&observer);
    // Applied directly on root while the control lists the presets of Bank C. "Bank" follows to
    // index 1, but the preset list is not rebuilt, so B4 has no entry and "Preset" goes to index
    // 0.
    root->applyPreset (root->getBanks()[1]->getPresets()[3]);
    EXPECT_EQ (control->getBankParam()->getIndex (false, false), 1);
    EXPECT_EQ (control->getPresetParam()->getIndex (false, false), 0) << "B4 is not among the listed entries";
    EXPECT_TRUE (observer.received.empty());
    // The observer is a local and the parameter outlives it, so it has to be removed before the
    // test ends.
    control->getPresetParam()->removeObserver (&observer);

    // A preset whose bank is not listed moves "Bank" to the first entry.
    CmPreset stray ("Stray");
    stray.setBankName ("Elsewhere");
    root->applyPreset (&stray);
    EXPECT_EQ (control->getBankParam()->getIndex (false, false), 0);
    // The preset is on the stack. root keeps it as the current one after the apply and has to drop
    // the pointer before it goes out of scope.
    root->forgetPreset (&stray);

    // Replacing the preset entries applies nothing.
    control->getPresetParam()->setItems ({"X", "Y"});
    // setItems leaves an entry selected, and that selection must not count as a choice by the
    // user, which would have queued a request.
    EXPECT_TRUE (root->getQueuedPresets().empty());
}

TEST_F (PresetControlTest, ReplacedBankEntriesSelectTheBankNowAtTheIndex)
{
    makeShow();
    selectBankAndPreset (1, 1);
    // A leftover text, there to show that refreshing the list clears it.
    text ("EditPreset")->setTextQuietly ("B2");

    auto& banks = root->getBanks();
    // getBanks() gives a reference, so this reorders root's own list. The selector stays at index
    // 1, where Bank A now stands, and the control therefore has to list A1 to A4 and make Bank A
    // current.
    std::swap (banks[0], banks[1]);
    control->refreshBankList();

    EXPECT_EQ (control->getBankParam()->getItems(), juce::StringArray ({"Bank B", "Bank A", "Bank C"}));
    EXPECT_EQ (control->getPresetParam()->getItems(), juce::StringArray ({"A1", "A2", "A3", "A4"}));
    EXPECT_EQ (text ("EditPreset")->getRawText(), juce::String());
    EXPECT_EQ (root->getCurrentBank(), banks[1]);

    // The refresh counts as a bank change: the next step goes to the first entry, A1, instead of
    // on from index 1, and it applies Bank A's tempo.
    control->nextPreset();
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("A1"));
    EXPECT_FLOAT_EQ (tempo->getValue(), 100.0f);
}

TEST_F (PresetControlTest, MovingThePresetRewritesTheBankFileAndTheList)
{
    makeShow();
    selectBankAndPreset (0, 1); // A2

    // The argument is a distance. A2 goes from index 1 to 2, then by -2 to index 0, which works
    // only if the moved preset is still the current one after the first call.
    control->moveCurrentPreset (1);
    EXPECT_EQ (control->getPresetParam()->getItems(), juce::StringArray ({"A1", "A3", "A2", "A4"}));
    control->moveCurrentPreset (-2);
    EXPECT_EQ (control->getPresetParam()->getItems(), juce::StringArray ({"A2", "A1", "A3", "A4"}));

    const auto bankFile = showFolder().getChildFile ("Bank A").getChildFile ("bank.xml");
    ASSERT_TRUE (bankFile.existsAsFile());
    // This local hides the fixture's text() for the rest of the test.
    const auto text = bankFile.loadFileAsString();
    // The order in bank.xml has to match the list, with A2 now ahead of A1.
    EXPECT_LT (text.indexOf ("A2"), text.indexOf ("A1"));
}

TEST_F (PresetControlTest, ListingTheBanksAgainKeepsThePresetsOfTheCurrentBank)
{
    makeShow();
    selectBankAndPreset (1, 2);
    ASSERT_EQ (currentPresetName(), juce::String ("B3"));

    // Building the bank list again must not fall back to the presets of the first bank: "Bank"
    // still shows Bank B, and choosing index 0 from A's list would apply the wrong preset.
    control->initBankList();

    EXPECT_EQ (control->getBankParam()->getIndex (false, false), 1);
    EXPECT_EQ (control->getPresetParam()->getItems(), juce::StringArray ({"B1", "B2", "B3", "B4"}));

    // So choosing a preset by its index applies the preset of the bank that "Bank" shows.
    control->getPresetParam()->forceIndex (0);
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("B1"));
}

//==============================================================================
TEST_F (PresetControlTest, CommandsReportWithTheirExactMessages)
{
    makeShow();

    // Without a selected bank.
    for (auto* bank : root->getBanks())
        bank->setSelected (false);

    text ("NewPreset")->setText ("Fresh", false);
    EXPECT_EQ (message(), juce::String ("Please select a bank first."));
    // The command parameter is emptied even when the command is refused.
    EXPECT_EQ (text ("NewPreset")->getRawText(), juce::String());

    juce::String callMessage;
    // The direct methods hand their message back through the argument and return false; the text
    // parameters put theirs into root's message parameter.
    EXPECT_FALSE (control->newPreset ("Fresh", callMessage));
    EXPECT_EQ (callMessage, juce::String ("Please select a bank first."));

    selectBankAndPreset (1, 0);

    struct Case
    {
        const char* param;
        const char* value;
        const char* expected;
    };

    const Case cases[] = {
        {"NewBank", "Live_Set", "Invalid bank name.\n\nOnly use letters, numbers and spaces"},
        {"NewBank", "Bank B", "The Bank 'Bank B' already exists. \nPlease choose another name"},
        {"EditBank", "a/b", "Invalid bank name.\n\nOnly use letters, numbers and spaces"},
        {"NewPreset", "A.1", "Invalid preset name.\n\nOnly use letters, numbers and spaces"},
        {"EditPreset", "..", "Invalid preset name.\n\nOnly use letters, numbers and spaces"},
    };

    for (const auto& c : cases)
    {
        // Several cases expect the same text, so the message is cleared each time; otherwise one
        // left from the case before could pass for the new one.
        root->getMessageParam()->setTextQuietly ({});
        text (c.param)->setText (c.value, false);
        EXPECT_EQ (message(), juce::String (c.expected)) << c.param << " " << c.value;
    }

    // An existing preset: its file is there.
    ASSERT_TRUE (control->newPreset ("Kept", callMessage));
    root->getMessageParam()->setTextQuietly ({});
    text ("NewPreset")->setText ("Kept", false);
    EXPECT_EQ (message(), juce::String ("The preset 'Kept' already exists. \nPlease choose another name"));

    EXPECT_FALSE (control->newPreset ("Kept", callMessage));
    // The wording differs between the routes: the text parameter says "The preset ..." and ends
    // without a full stop, while the method says "Preset ..." and ends with one. Even the space
    // before the line break counts in these comparisons.
    EXPECT_EQ (callMessage, juce::String ("Preset 'Kept' already exists.\nPlease choose another name."));
    EXPECT_FALSE (control->newBank ("Bank B", callMessage));
    EXPECT_EQ (callMessage, juce::String ("Bank 'Bank B' already exists. \nPlease choose another name."));
}

TEST_F (PresetControlTest, UnsafeNamesAreRefusedOnEveryPath)
{
    makeShow();
    selectBankAndPreset (0, 1);
    // Counts files and folders at every depth below the show folder; the same number is expected
    // after all the calls.
    const auto before = showFolder().findChildFiles (juce::File::findFilesAndDirectories, true).size();

    // An empty name, the two relative folder names, path separators and control characters. "a/b"
    // would name a folder inside another one, and ".." the parent of the bank folder.
    const juce::String names[] = {"", ".", "..", "a/b", "x\ty", "/tmp", "Bank\x01"};

    for (const auto& name : names)
    {
        juce::String callMessage;
        // Each name goes through the four methods and then through the four text parameters,
        // because the commands can be reached either way.
        EXPECT_FALSE (control->newPreset (name, callMessage)) << name;
        EXPECT_FALSE (control->newBank (name, callMessage)) << name;
        EXPECT_FALSE (control->renamePreset (name)) << name;
        EXPECT_FALSE (control->renameBank (name)) << name;

        text ("NewBank")->setText (name, false);
        text ("NewPreset")->setText (name, false);
        text ("EditBank")->setText (name, false);
        text ("EditPreset")->setText (name, false);
    }

    EXPECT_EQ (showFolder().findChildFiles (juce::File::findFilesAndDirectories, true).size(), before);
    EXPECT_EQ (control->getBankParam()->getItems(), juce::StringArray ({"Bank A", "Bank B", "Bank C"}));
    EXPECT_EQ (control->getPresetParam()->getItems(), juce::StringArray ({"A1", "A2", "A3", "A4"}));
}

TEST_F (PresetControlTest, NewBankAndRenameBankWorkOnTheFolder)
{
    makeShow();

    // A hyphen is accepted, although the message for refused names speaks of letters, numbers and
    // spaces. An underscore is refused, as the command test shows.
    text ("NewBank")->setText ("Live Set-2", false);
    EXPECT_TRUE (showFolder().getChildFile ("Live Set-2").isDirectory());
    EXPECT_EQ (control->getBankParam()->getItems(), juce::StringArray ({"Bank A", "Bank B", "Bank C", "Live Set-2"}));
    EXPECT_EQ (text ("NewBank")->getRawText(), juce::String());

    selectBankAndPreset (1, 0);
    text ("EditBank")->setText ("Renamed", false);
    EXPECT_FALSE (showFolder().getChildFile ("Bank B").exists());
    EXPECT_TRUE (showFolder().getChildFile ("Renamed").isDirectory());
    EXPECT_EQ (control->getBankParam()->getItemText (1), juce::String ("Renamed"));
    // The presets carry their bank's name themselves, so a rename has to update them along with
    // the folder and the list.
    EXPECT_EQ (root->getBanks()[1]->getPresets()[0]->getBankName(), juce::String ("Renamed"));

    // Onto an existing (even empty) folder: refused, nothing moves.
    EXPECT_FALSE (control->renameBank ("Live Set-2"));
    EXPECT_TRUE (showFolder().getChildFile ("Renamed").isDirectory());
    EXPECT_EQ (root->getBanks()[1]->getName(), juce::String ("Renamed"));
}

TEST_F (PresetControlTest, DeleteEnableArmsOneDeletion)
{
    makeShow();
    selectBankAndPreset (0, 1); // A2

    // Not armed: nothing happens and both values stay.
    param ("DeletePreset")->setValue (1.0f, ChangeCode::valueChanged);
    param ("DeletePreset")->setValue (0.0f, ChangeCode::valueChanged);
    param ("DeleteBank")->setValue (1.0f, ChangeCode::valueChanged);
    // A refused deletion leaves the button at 1; the control does not reset it.
    EXPECT_EQ (param ("DeleteBank")->getValue(), 1.0f);
    EXPECT_EQ (param ("DeleteEnable")->getValue(), 0.0f);
    // Back to 0 here, because only a change to 1 acts and "DeleteBank" has to make that change
    // again further down.
    param ("DeleteBank")->setValue (0.0f, ChangeCode::valueChanged);
    EXPECT_EQ (root->getBanks().size(), 3u);
    EXPECT_EQ (root->getBanks()[0]->getPresets().size(), 4u);

    // Armed as the control surface does it: the deletion disarms.
    auto* deleted = root->getCurrentPreset();
    root->requestPreset (deleted, false); // queued, as a pending request would be
    param ("DeleteEnable")->setValue (1.0f, ChangeCode::valueChanged);
    param ("DeletePreset")->setValue (1.0f, ChangeCode::valueChanged);
    // Arming covers one deletion: the flag falls back to 0 as soon as the command has run, before
    // the button is released.
    EXPECT_EQ (param ("DeleteEnable")->getValue(), 0.0f);
    param ("DeletePreset")->setValue (0.0f, ChangeCode::valueChanged);

    EXPECT_EQ (control->getPresetParam()->getItems(), juce::StringArray ({"A1", "A3", "A4"}));
    EXPECT_TRUE (root->getQueuedPresets().empty()) << "a deleted preset is not left in the queue";
    EXPECT_EQ (root->getCurrentPreset(), nullptr);
    EXPECT_EQ (control->getAppliedPreset(), nullptr);
    EXPECT_EQ (nowText(), juce::String());
    // Runs a block after the deletion. A request for the deleted preset left in the queue would be
    // carried out here.
    root->prepareBlock();

    // Has to be set again, because deleting the preset used up the first arming. Bank A is still
    // the selected bank, so it is the one that goes, folder included.
    param ("DeleteEnable")->setValue (1.0f, ChangeCode::valueChanged);
    param ("DeleteBank")->setValue (1.0f, ChangeCode::valueChanged);
    EXPECT_EQ (param ("DeleteEnable")->getValue(), 0.0f);
    EXPECT_EQ (root->getBanks().size(), 2u);
    EXPECT_EQ (control->getBankParam()->getItems(), juce::StringArray ({"Bank B", "Bank C"}));
    EXPECT_FALSE (showFolder().getChildFile ("Bank A").exists());
}

TEST_F (PresetControlTest, PresetCommandsWriteTheNewFileBeforeDeletingTheOld)
{
    makeShow();
    selectBankAndPreset (0, 0);
    const auto bankFolder = showFolder().getChildFile ("Bank A");

    juce::String callMessage;
    ASSERT_TRUE (control->newPreset ("First Take", callMessage));
    EXPECT_TRUE (bankFolder.getChildFile ("First Take.prt").existsAsFile());
    EXPECT_TRUE (bankFolder.getChildFile ("bank.xml").existsAsFile());
    // No prepareBlock() is needed here: a new preset is current as soon as newPreset returns.
    EXPECT_EQ (currentPresetName(), juce::String ("First Take"));
    EXPECT_TRUE (control->getPresetParam()->getItems().contains ("First Take"));

    // Its own name: nothing happens.
    text ("EditPreset")->setText ("First Take", true);
    EXPECT_TRUE (bankFolder.getChildFile ("First Take.prt").existsAsFile());

    // A rename gives the preset a new file and removes the old one; the list must show the new
    // name too.
    text ("EditPreset")->setText ("Second Take", false);
    EXPECT_FALSE (bankFolder.getChildFile ("First Take.prt").exists());
    EXPECT_TRUE (bankFolder.getChildFile ("Second Take.prt").existsAsFile());
    EXPECT_TRUE (control->getPresetParam()->getItems().contains ("Second Take"));

    // A write that fails (the bank folder is gone for a moment) keeps the old file and the old name.
    const auto away = showFolder().getChildFile ("Away");
    // With the folder moved away, neither the rename nor the overwrite can write its file, and
    // both must return false. The old file is deleted only after a successful write, so it is
    // still there once the folder is back.
    ASSERT_TRUE (bankFolder.moveFileTo (away));
    EXPECT_FALSE (control->renamePreset ("Third Take"));
    EXPECT_FALSE (control->overwritePreset());
    ASSERT_TRUE (away.moveFileTo (bankFolder));
    EXPECT_TRUE (bankFolder.getChildFile ("Second Take.prt").existsAsFile());
    // The name must not change before the new file is written, or the preset would now be called
    // "Third Take" with no file of that name.
    EXPECT_EQ (currentPresetName(), juce::String ("Second Take"));

    // A rename onto another preset's file is refused.
    ASSERT_TRUE (control->newPreset ("Other", callMessage));
    // "Other" is now the current preset, so this tries to rename it to a name whose file belongs
    // to another preset. Going ahead would overwrite that file.
    ASSERT_TRUE (control->renamePreset ("Second Take") == false);
    EXPECT_TRUE (bankFolder.getChildFile ("Other.prt").existsAsFile());
}
} // namespace
