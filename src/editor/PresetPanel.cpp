/*
 * Shows the banks and presets as two lists and turns button clicks into commands on the
 * PresetControl found through the engine's root. Commands that open a dialog first take a Subject,
 * a snapshot of the selected bank or current preset, and most compare it with the live selection
 * when the answer arrives, since the selection may have moved meanwhile. Changes reported by the
 * engine only raise a flag, which the timer turns into a refresh(). The tempo, fade and autoplay
 * controls are added after construction by bindControls().
 */
#include "editor/PresetPanel.h"

#include "editor/look/GuiColours.h"
#include "engine/core/ChangeCodes.h"
#include "engine/files/EmbeddedResources.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/PresetControl.h"
#include "engine/presets/ShowManager.h"
#include "gui/Fonts.h"
#include "platform/DialogService.h"
#include "platform/Log.h"
#include "surface/PluginEnumController.h"
#include "surface/PluginKnobController.h"
#include "surface/PluginLabelView.h"

namespace
{
constexpr int margin = 8;
constexpr int titleHeight = 24;
constexpr int rowHeight = 28;

// The warning in validateName() spells out the same characters, so the two have to be changed
// together.
const juce::String forbiddenCharacters ("/\\:*?\"<>|");

// Gives a null image when the resource is missing or empty, so callers always get an image object
// to pass on.
juce::Image loadEmbeddedImage (const char* name)
{
    int size = 0;

    if (auto* data = findEmbeddedResource (name, size); data != nullptr && size > 0)
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);

    return {};
}


/** Takes a row of the given height off the top of what is left, never more than there is. */
juce::Rectangle<int> takeRow (juce::Rectangle<int>& area, int height)
{
    // Asking for 28 pixels from an area 10 high gives a row 10 high, and the calls after it give
    // empty rows. Controls on a short panel therefore shrink to nothing instead of running over
    // the edge.
    return area.removeFromTop (juce::jlimit (0, area.getHeight(), height));
}

/** Places the previous (left) and next (right) arrows side by side in the row. */
void placeArrows (juce::Rectangle<int> row, juce::Component& previous, juce::Component& next)
{
    const int w = row.getWidth();
    // A row 60 wide gives two arrows of 28 with a gap of 4; at 61 the extra pixel goes to the
    // right arrow. The outer limit matters for very narrow rows, where w - 4 is negative.
    const int left = juce::jmax (0, juce::jmin (w, (w - 4) / 2));
    previous.setBounds (row.removeFromLeft (left));
    row.removeFromLeft (juce::jmin (4, row.getWidth()));
    next.setBounds (row);
}
} // namespace

//==============================================================================
PresetPanel::PresetPanel (CompoundModule* root) : PluginViewContainer ({}, true, false, 1000, 1000)
{
    setName ("PresetPanel");

    // Without a root, or when the object found is not a PresetControl, presetControl stays null
    // and the panel is still built; the methods below check for that.
    if (root != nullptr)
    {
        attachToEngine (*root);
        presetControl = dynamic_cast<PresetControl*> (root->findPresetControl());
    }

    // Paired with removeObserver() in the destructor, so that the control does not keep a pointer
    // to a deleted panel.
    if (presetControl != nullptr)
        presetControl->addObserver (this);

    banksTitle = std::make_unique<FxTitle> ("Banks");
    presetsTitle = std::make_unique<FxTitle> ("Presets");
    addAndMakeVisible (*banksTitle);
    addAndMakeVisible (*presetsTitle);

    const auto nextImage = loadEmbeddedImage ("next_png");
    const auto prevImage = loadEmbeddedImage ("prev_png");
    nextBankButton = std::make_unique<IcButton> (nextImage);
    prevBankButton = std::make_unique<IcButton> (prevImage);
    nextPresetButton = std::make_unique<IcButton> (nextImage);
    prevPresetButton = std::make_unique<IcButton> (prevImage);
    nextBankButton->setComponentID ("NextBank");
    prevBankButton->setComponentID ("PrevBank");
    nextPresetButton->setComponentID ("NextPreset");
    prevPresetButton->setComponentID ("PrevPreset");

    auto makeButton = [] (const juce::String& text, const juce::String& id)
    {
        auto button = std::make_unique<OrvixButton> (text);
        button->setComponentID (id);
        return button;
    };

    newBankButton = makeButton ("New", "NewBank");
    renameBankButton = makeButton ("Name", "RenameBank");
    deleteBankButton = makeButton ("Delete", "DeleteBank");
    newPresetButton = makeButton ("New", "NewPreset");
    renamePresetButton = makeButton ("Name", "RenamePreset");
    saveButton = makeButton ("Save", "SavePreset");
    deletePresetButton = makeButton ("Delete", "DeletePreset");
    sortButton = makeButton ("Sort", "Sort");
    // JUCE flips the toggle state before it tells the listeners, so buttonClicked() reads the new
    // state.
    sortButton->setClickingTogglesState (true);

    for (auto* button : getButtons())
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    // Created before the banks list, which takes a reference to it.
    presetsList = std::make_unique<OrvixPresetsList> (presetControl);
    banksList = std::make_unique<OrvixBanksList> (presetControl, *presetsList);
    addAndMakeVisible (*banksList);
    addAndMakeVisible (*presetsList);

    // Has to come last, because refresh() uses both lists without checking them.
    refresh();
}

PresetPanel::~PresetPanel()
{
    // The timer callback uses the lists and the dialog callbacks capture this, so both are stopped
    // while the panel is still whole.
    stopTimer();
    dialogs.closeAll();

    if (presetControl != nullptr)
        presetControl->removeObserver (this);

    for (auto* button : getButtons())
        button->removeListener (this);

    // The controllers go before the container deletes the views they drive.
    fadeControl.reset();
    bankTempoControl.reset();
    autoplayControl.reset();
}

// The constructor and destructor both walk this array to add and remove the listener, so a new
// button belongs here as well as in buttonClicked(). The array size must match the entries: a
// surplus slot would be null, and the loops dereference every slot.
std::array<juce::Button*, 12> PresetPanel::getButtons() const
{
    return {nextBankButton.get(),     prevBankButton.get(),   nextPresetButton.get(),   prevPresetButton.get(),
            newBankButton.get(),      renameBankButton.get(), deleteBankButton.get(),   newPresetButton.get(),
            renamePresetButton.get(), saveButton.get(),       deletePresetButton.get(), sortButton.get()};
}

//==============================================================================
void PresetPanel::bindControls (ADspParamListener* gestureListener, HeldControlListener* heldListener)
{
    // Does nothing once one of the three controls exists, so a repeated call cannot build a second
    // set. If none could be made, a later call tries again.
    if (getRoot() == nullptr || autoplayControl != nullptr || bankTempoControl != nullptr || fadeControl != nullptr)
        return;

    if (auto* autoplay = dynamic_cast<EnumParam*> (getRoot()->findParamByName ("Autoplay Bank")))
    {
        autoplayControl = std::make_unique<PluginEnumController> (*this, *autoplay, gestureListener);

        if (autoplayControl->getView() != nullptr && autoplayControl->getNameLabel() != nullptr)
            autoplayControl->setLabelText ("Autoplay");
    }
    else
    {
        platform::log ("Preset panel: no choice parameter \"Autoplay Bank\" for the autoplay control");
    }

    // The result may be null, in which case the panel goes on without this knob; refresh(),
    // resized() and getControllers() all allow for that.
    bankTempoControl = createKnobController (*this, "MasterTempo", gestureListener);

    if (bankTempoControl != nullptr)
        bankTempoControl->setLabelText ("Bank\nTempo");

    fadeControl = createKnobController (*this, "Crossfade", gestureListener);

    if (fadeControl != nullptr)
        fadeControl->setLabelText ("Fade");

    for (auto* controller : getControllers())
        static_cast<PluginKnobController*> (controller)->setHeldControlListener (heldListener);

    // The new controls have no bounds yet, and no size change is due that would trigger a layout.
    resized();
}

std::vector<PluginController*> PresetPanel::getControllers() const
{
    std::vector<PluginController*> result;

    // The casts bring the three pointer types to one, as the braced list needs. Controls that were
    // not made are left out, so the result holds no null pointers.
    for (PluginController* controller :
         {(PluginController*) autoplayControl.get(), (PluginController*) bankTempoControl.get(),
          (PluginController*) fadeControl.get()})
        if (controller != nullptr)
            result.push_back (controller);

    return result;
}

//==============================================================================
void PresetPanel::refresh()
{
    const int numBanks = presetControl != nullptr ? (int) presetControl->getBankList().size() : 0;
    CmPresetBank* bank = nullptr;
    int bankIndex = -1;

    // A null presetControl counts as zero banks, so the next branch can use the pointer without a
    // check of its own.
    if (numBanks == 0)
    {
        banksList->setSelectedRows ({}, juce::dontSendNotification);
    }
    else if (presetControl->getSelectedBank (bank, bankIndex))
    {
        // The range end is exclusive: bank 3 becomes {3, 4}, a single row. Selecting without a
        // notification keeps this copy of the engine's state from being handled as a choice made
        // by the user.
        juce::SparseSet<int> rows;
        rows.addRange ({bankIndex, bankIndex + 1});
        banksList->setSelectedRows (rows, juce::dontSendNotification);
        banksList->scrollToEnsureRowIsOnscreen (bankIndex);
    }
    else
    {
        banksList->deselectAllRows();
    }

    banksList->updateContent();
    banksList->repaint();
    presetsList->refresh();

    if (bankTempoControl != nullptr)
        bankTempoControl->refresh();

    if (fadeControl != nullptr)
        fadeControl->refresh();
}

//==============================================================================
PresetPanel::Subject PresetPanel::selectedBank() const
{
    // An empty Subject, with a null item, stands for no control or no selected bank. The name and
    // preset count are copied for use in later dialog texts, while the item pointer is only ever
    // compared, so it does no harm if the bank is deleted while a dialog is open.
    CmPresetBank* bank = nullptr;
    int index = -1;

    if (presetControl == nullptr || !presetControl->getSelectedBank (bank, index))
        return {};

    return {bank, bank->getName(), (int) bank->getPresets().size()};
}

PresetPanel::Subject PresetPanel::currentPreset() const
{
    CmPreset* preset = nullptr;
    int index = -1;

    if (presetControl == nullptr || !presetControl->getCurrentPreset (preset, index))
        return {};

    // The count has a meaning for banks only.
    return {preset, preset->getName(), 0};
}

// Both pointer and name must match. The pointer alone could fit a new bank allocated at the
// address of a deleted one, and the name alone could fit a different bank with the same name. A
// bank renamed while the dialog was open therefore counts as gone.
bool PresetPanel::isStillSelectedBank (const Subject& bank) const
{
    const auto now = selectedBank();
    return bank.item != nullptr && now.item == bank.item && now.name == bank.name;
}

// Applies the same double test to the preset, and a Subject taken with no current preset never
// passes.
bool PresetPanel::isStillCurrentPreset (const Subject& preset) const
{
    const auto now = currentPreset();
    return preset.item != nullptr && now.item == preset.item && now.name == preset.name;
}

void PresetPanel::showGone (const juce::String& what, const juce::String& name)
{
    // Any value other than "bank" gives the preset wording.
    const auto text = what == "bank" ? "The bank '" + name + "' is no longer the selected bank."
                                     : "The preset '" + name + "' is no longer the current preset.";
    platform::log ("Preset panel: " + text + " Nothing was changed.");
    showWarning ({}, text + "\n\nNothing was changed.");
}

void PresetPanel::showWarning (const juce::String& title, const juce::String& text)
{
    platform::showMessageBox (platform::DialogIcon::warning, title, text, {}, &dialogs);
}

bool PresetPanel::validateName (const juce::String& name)
{
    if (name.isEmpty())
    {
        showWarning ("Error", "Name cannot be empty!");
        return false;
    }

    if (name.containsAnyOf (forbiddenCharacters))
    {
        showWarning ("Error", "Name cannot contain these characters:\n\n / \\ : * ? \" < > |");
        return false;
    }

    // Every byte of a non-ASCII character in UTF-8 is 0x80 or higher: "é" is 0xC3 0xA9 and is
    // refused at its first byte. The cast is needed because char may be signed, which would turn
    // 0xC3 into -61 and let it through.
    for (auto* p = name.toRawUTF8(); *p != 0; ++p)
    {
        if ((unsigned char) *p >= 0x80)
        {
            showWarning ("Error", "Name cannot contain special or extended characters.");
            return false;
        }
    }

    return true;
}

void PresetPanel::askName (const juce::String& prompt, const juce::String& initialText,
                           std::function<void (const juce::String&)> onAccepted)
{
    // A missing value means no name was given, and nothing happens. A refused name ends the
    // command after its warning; the question is not asked again. The callback holds its own copy
    // of onAccepted, which may be needed after this method has returned.
    platform::getDialogService().askText ({.title = prompt, .initialText = initialText, .owner = &dialogs},
                                          [this, onAccepted] (std::optional<juce::String> text)
                                          {
                                              if (text.has_value() && validateName (*text))
                                                  onAccepted (*text);
                                          });
}

//==============================================================================
void PresetPanel::buttonClicked (juce::Button* button)
{
    // Handled before the check for a preset control, since sorting concerns only the two lists and
    // works without an engine.
    if (button == sortButton.get())
    {
        banksList->sortMode = presetsList->sortMode = sortButton->getToggleState();
        refresh();
        return;
    }

    // Some of the commands below, and the dialog callbacks they create, use presetControl without
    // checking it, so they rely on this return.
    if (presetControl == nullptr)
        return;

    if (button == nextBankButton.get())
        presetControl->nextBank();
    else if (button == prevBankButton.get())
        presetControl->previousBank();
    else if (button == nextPresetButton.get())
        presetControl->nextPreset();
    else if (button == prevPresetButton.get())
        presetControl->previousPreset();
    else if (button == newBankButton.get())
        newBank();
    else if (button == renameBankButton.get())
        renameBank();
    else if (button == deleteBankButton.get())
        deleteBank();
    else if (button == newPresetButton.get())
        createPreset();
    else if (button == renamePresetButton.get())
        renamePreset();
    else if (button == saveButton.get())
        saveCurrentPreset();
    else if (button == deletePresetButton.get())
        deletePreset();
    else
        return;

    // Shows the result of the arrow buttons at once. Commands that wait for a dialog refresh again
    // from their callbacks, because at this point they may not have changed anything.
    refresh();
}

void PresetPanel::newBank()
{
    askName ("Type a name for your new bank:", {},
             [this] (const juce::String& name)
             {
                 juce::String error;

                 // A failure with an error text is shown to the user; one without a text only goes
                 // to the log.
                 if (!presetControl->newBank (name, error))
                 {
                     if (error.isNotEmpty())
                         showWarning ("Error", error);
                     else
                         platform::log ("Preset panel: the bank '" + name + "' could not be made");
                 }

                 refresh();
             });
}

void PresetPanel::renameBank()
{
    // Taken before the dialog opens, so the answer is tied to the bank whose name the user saw.
    const auto bank = selectedBank();

    if (bank.item == nullptr)
    {
        showWarning ({}, selectBankFirstText);
        return;
    }

    askName ("Modify the bank name:", bank.name,
             [this, bank] (const juce::String& name)
             {
                 // renameBank() is given only the new name and no bank, so without this check it
                 // could rename a bank selected in the meantime.
                 if (!isStillSelectedBank (bank))
                     showGone ("bank", bank.name);
                 else if (!presetControl->renameBank (name))
                     platform::log ("Preset panel: the bank '" + bank.name + "' could not be renamed to '" + name +
                                    "'");

                 refresh();
             });
}

void PresetPanel::deleteBank()
{
    const auto bank = selectedBank();

    if (bank.item == nullptr)
    {
        showWarning ({}, selectBankFirstText);
        return;
    }

    const juce::String first =
        "Really delete bank '" + bank.name + "' and all its presets?\n\nThis action cannot be undone!";

    platform::getDialogService().askQuestion (
        {platform::DialogIcon::question, {}, first, {"No", "Yes, delete the bank"}, &dialogs},
        [this, bank] (int answer)
        {
            // The answer is the index of the button: here 0 is "No" and 1 is the confirmation. The
            // preset dialogs list "Yes" first and test for 0, so the button order and the test
            // must be changed together.
            if (answer != 1)
                return;

            // An empty bank needs one confirmation; one with presets, say 12, gets a second
            // question that states the number. The count is the one taken when the button was
            // clicked.
            if (bank.presetCount == 0)
            {
                deleteBankConfirmed (bank);
                return;
            }

            const juce::String n (bank.presetCount);
            const juce::String last = "Last warning! The bank '" + bank.name + "' contains " + n +
                                      " presets.\n\nYou are about to PERMANENTLY DELETE the bank and all " + n +
                                      " presets.\n\nAre you sure you want to proceed?";

            platform::getDialogService().askQuestion (
                {platform::DialogIcon::question, {}, last, {"NO", "YES, DELETE THE BANK"}, &dialogs},
                [this, bank] (int lastAnswer)
                {
                    if (lastAnswer == 1)
                        deleteBankConfirmed (bank);
                });
        });
}

void PresetPanel::deleteBankConfirmed (const Subject& bank)
{
    // Both parameters may be null. The delete is sent only when both were found, and the guard is
    // lowered whenever it exists.
    auto* enable = presetControl->findParam ("DeleteEnable");
    auto* press = presetControl->findParam ("DeleteBank");

    // Checked at the last moment, after one or two dialogs, because pressing the parameter does
    // not say which bank is meant.
    if (!isStillSelectedBank (bank))
    {
        showGone ("bank", bank.name);
    }
    else if (enable != nullptr && press != nullptr)
    {
        // The engine's own delete command: the guard raised, the button pressed and released.
        enable->setValue (enable->getMax(), ChangeCode::valueChanged);
        press->setValue (press->getMax(), ChangeCode::valueChanged);
        press->setValue (press->getMin(), ChangeCode::valueChanged);
    }

    // Disarmed in every case, so that nothing deletes later without asking.
    if (enable != nullptr)
        enable->setValue (enable->getMin(), ChangeCode::valueChanged);

    refresh();
}

void PresetPanel::createPreset()
{
    if (presetControl == nullptr)
        return;

    // With no bank selected this Subject is empty; the check in the callback is then skipped and
    // the request still goes to newPreset().
    const auto bank = selectedBank();

    askName ("Type a name for your new preset:", {},
             [this, bank] (const juce::String& name)
             {
                 // The preset goes into the bank that was selected when it was asked for, or nowhere.
                 if (bank.item != nullptr && !isStillSelectedBank (bank))
                 {
                     showGone ("bank", bank.name);
                     return;
                 }

                 juce::String error;

                 if (!presetControl->newPreset (name, error) && error.isNotEmpty())
                     showWarning ("Error", error);

                 ShowManager::instance().loadBankAndPreset (bank.name, name);
                 refresh();
             });
}

void PresetPanel::renamePreset()
{
    const auto preset = currentPreset();

    if (preset.item == nullptr)
    {
        showWarning ({}, selectPresetFirstText);
        return;
    }

    askName ("Modify the preset name:", preset.name,
             [this, preset] (const juce::String& name)
             {
                 // The new name is the only argument of the call, so the preset must still be the
                 // current one for the change to reach the right target.
                 if (!isStillCurrentPreset (preset))
                     showGone ("preset", preset.name);
                 else if (!presetControl->renamePreset (name))
                     platform::log ("Preset panel: the preset '" + preset.name + "' could not be renamed to '" + name +
                                    "'");

                 refresh();
             });
}

void PresetPanel::saveCurrentPreset()
{
    if (presetControl == nullptr)
        return;

    const auto preset = currentPreset();

    // A preset with an empty name is turned away as well, since both the question and the later
    // load identify it by name.
    if (preset.item == nullptr || preset.name.isEmpty())
    {
        platform::showMessageBox (platform::DialogIcon::info, {}, selectPresetFirstText, {}, &dialogs);
        return;
    }

    // Copied now, because the selected bank may be another one by the time the question is
    // answered.
    const auto bankName = selectedBank().name;

    platform::getDialogService().askQuestion ({platform::DialogIcon::question,
                                               {},
                                               "Overwrite preset '" + preset.name + "' with the current settings?",
                                               {"Yes", "No"},
                                               &dialogs},
                                              [this, preset, bankName] (int answer)
                                              {
                                                  if (answer != 0)
                                                      return;

                                                  // overwritePreset() takes no argument, so after a
                                                  // change of preset it would no longer concern the
                                                  // one named in the question.
                                                  if (!isStillCurrentPreset (preset))
                                                  {
                                                      showGone ("preset", preset.name);
                                                      return;
                                                  }

                                                  if (!presetControl->overwritePreset())
                                                      platform::log ("Preset panel: the preset '" + preset.name +
                                                                     "' could not be written");

                                                  ShowManager::instance().loadBankAndPreset (bankName, preset.name);
                                                  refresh();
                                              });
}

void PresetPanel::deletePreset()
{
    const auto preset = currentPreset();

    if (preset.item == nullptr)
    {
        showWarning ({}, selectPresetFirstText);
        return;
    }

    platform::getDialogService().askQuestion (
        {platform::DialogIcon::question,
         {},
         "Really delete preset '" + preset.name + "'?\n\nThis action cannot be undone!",
         {"Yes", "No"},
         &dialogs},
        [this, preset] (int answer)
        {
            // "Yes" is the first button, so 0 confirms and every other answer leaves the preset
            // alone.
            if (answer != 0)
                return;

            if (isStillCurrentPreset (preset))
                presetControl->deletePreset();
            else
                showGone ("preset", preset.name);

            refresh();
        });
}

//==============================================================================
void PresetPanel::update (Observable*, int code)
{
    // Touches no component here, only the flag. Several changes between two timer ticks lead to a
    // single refresh, and other change codes are ignored.
    if (code == ChangeCode::presetControlChanged)
        refreshPending = true;
}

void PresetPanel::timerCallback()
{
    // The container has timer work of its own, which this override would otherwise cut off.
    PluginViewContainer::timerCallback();

    // Reads and clears the flag in one step before refreshing, so a change reported during
    // refresh() raises it again and is picked up at the next tick.
    if (refreshPending.exchange (false))
        refresh();
}

void PresetPanel::paint (juce::Graphics& g)
{
    g.fillAll (guiBaseColour());
}

void PresetPanel::lookAndFeelChanged()
{
    PluginViewContainer::lookAndFeelChanged();

    // paint() asks for the base colour each time, so there is no stored colour to update.
    repaint();
}

void PresetPanel::resized()
{
    // Binding to the engine sizes the container before the children exist.
    if (banksList == nullptr)
        return;

    const int W = juce::jmax (0, getWidth() - 2 * margin);
    const int H = juce::jmax (0, getHeight() - 2 * margin);

    // At a panel height of 600, H is 584, t is 24 and g is 4, so the columns start at y0 = 40 and
    // are L = 548 high, ending at 588. On a very low panel t, g and L shrink towards 0 but never
    // become negative.
    const int t = juce::jmin (titleHeight, H);
    banksTitle->setBounds (margin, margin, W / 2, t);
    presetsTitle->setBounds (margin + W / 2, margin, W - W / 2, t);

    const int g = juce::jmax (0, juce::jmin (4, H - t));
    const int y0 = margin + t + g + 4;
    const int L = juce::jmax (0, H - t - g - 8);

    // The columns take 1/8, 3/8, 3/8 and the rest. With W = 800 they are 100, 300, 300 and 100
    // wide; with W = 805 the first three round down to 100, 301 and 301, and the last gets the
    // remaining 103, so no pixel is lost.
    const int c1 = juce::jmin (W, (int) std::floor (W * 0.125));
    const int c2 = juce::jmin (W - c1, (int) std::floor (W * 0.375));
    const int c3 = juce::jmin (W - c1 - c2, (int) std::floor (W * 0.375));
    const int c4 = W - c1 - c2 - c3;
    const int x1 = margin, x2 = x1 + c1, x3 = x2 + c2, x4 = x3 + c3;

    // Column 1: the bank commands and the bank's tempo and autoplay controls.
    juce::Rectangle<int> left (x1, y0, c1, L);
    placeArrows (takeRow (left, rowHeight), *prevBankButton, *nextBankButton);
    takeRow (left, 4);
    newBankButton->setBounds (takeRow (left, rowHeight));
    takeRow (left, 4);
    renameBankButton->setBounds (takeRow (left, rowHeight));
    takeRow (left, 4);
    deleteBankButton->setBounds (takeRow (left, rowHeight));
    takeRow (left, 8);
    // The rows and gaps above use 132 pixels. Of a column 548 high 416 remain: the tempo knob gets
    // 208 and, after the gap of 4, the autoplay control gets 204.
    const auto tempoBox = takeRow (left, left.getHeight() / 2);
    takeRow (left, 4);

    // Null until bindControls() has run; the space then stays empty and the other controls do not
    // move.
    if (bankTempoControl != nullptr)
        bankTempoControl->setBounds (tempoBox);

    if (autoplayControl != nullptr)
        autoplayControl->setBounds (left);

    // Columns 2 and 3: the lists.
    banksList->setBounds (x2 + 4, y0, juce::jmax (0, c2 - 8), L);
    presetsList->setBounds (x3 + 4, y0, juce::jmax (0, c3 - 8), L);

    // Column 4: the preset commands, the fade control and "Sort" at the bottom.
    juce::Rectangle<int> right (x4, y0, c4, L);
    placeArrows (takeRow (right, rowHeight), *prevPresetButton, *nextPresetButton);
    takeRow (right, 8);
    newPresetButton->setBounds (takeRow (right, rowHeight));
    takeRow (right, 4);
    renamePresetButton->setBounds (takeRow (right, rowHeight));
    takeRow (right, 4);
    saveButton->setBounds (takeRow (right, rowHeight));
    takeRow (right, 4);
    deletePresetButton->setBounds (takeRow (right, rowHeight));
    // Taken from the bottom before the fade control gets what is left, so the button stays at the
    // lower edge at any height. In a column 548 high the rows above use 160, this button 32 and
    // the two gaps 8, which leaves 348 for the fade control.
    sortButton->setBounds (right.removeFromBottom (juce::jmin (32, right.getHeight())));
    takeRow (right, 4);
    right.removeFromBottom (juce::jmin (4, right.getHeight()));

    if (fadeControl != nullptr)
        fadeControl->setBounds (right);
}
