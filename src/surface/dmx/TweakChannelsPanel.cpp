/*
 * Shows the universe's patched channels in a list, hands the selected ones to an editor, and
 * manages the profiles that hold the channels' modifiers. The list follows the engine's channel
 * selection through a timer, and each change of selected rows goes on to the editor. Profile
 * commands run through asynchronous dialogs, whose callbacks hold a weak reference to the panel
 * and check that it still exists. Switching profiles goes through selectProfile(), which brings
 * button, list, editor and file in line. A single window owns the panel and asks about unsaved
 * edits before its close button takes it away.
 */
#include "surface/dmx/TweakChannelsPanel.h"

#include "dmx/config/DmxConfig.h"
#include "dmx/modules/DmxChMod.h"
#include "dmx/modules/DmxChannelParam.h"
#include "dmx/universe/DmxUniverse.h"
#include "editor/look/GuiColours.h"
#include "engine/graph/CompoundModule.h"
#include "gui/Fonts.h"
#include "platform/DialogService.h"
#include "surface/dmx/TweakEditor.h"

#include <algorithm>

namespace
{
using tweak_layout::gap;
using tweak_layout::rowHeight;
using DmxSizes::channelsPerUniverse;

// The one open window, or null. The constructor sets it and the destructor clears it, so show()
// and closeCurrent() need no bookkeeping of their own.
ChannelsWindow* openWindow = nullptr;

CompoundModule* rootOf (DmxUniverse* universe)
{
    return universe != nullptr ? dynamic_cast<CompoundModule*> (universe->getRoot()) : nullptr;
}
} // namespace

//==============================================================================
ParamsList::ParamsList (TweakChannelsPanel& owner, DmxUniverse* universeToUse)
    : juce::ListBox ("paramsList", nullptr), panel (owner), universe (universeToUse)
{
    // The list is its own model: ListBox calls back into the overrides below for row count,
    // painting and selection changes.
    setModel (this);
    setMultipleSelectionEnabled (true);
    getViewport()->setScrollBarThickness (20);
}

void ParamsList::clearRows()
{
    rows.clear();
    // When selected rows disappear, ListBox drops them from the selection and reports it through
    // selectedRowsChanged(), so the editor is also told.
    updateContent();
}

void ParamsList::addRow (const juce::String& text, DmxChannelParam* param, int group)
{
    rows.push_back ({param, text, group});
    updateContent();
}

int ParamsList::getNumRows()
{
    return (int) rows.size();
}

// Describes how the channel's modifier differs from neutral. An override hides the rest, as in
// "override 128"; otherwise a skew of 1.5 with a maxVal of 200 gives "curve, range". A neutral
// modifier, or none at all, gives an empty text.
juce::String ParamsList::summaryOf (const DmxChannelParam& param) const
{
    if (universe == nullptr)
        return {};

    // Channel numbers start at 1, the preset's modifiers at 0.
    const auto* mod = universe->getConfig().getEditedChModPreset().findChMod (param.channel - 1);

    if (mod == nullptr)
        return {};

    if (mod->isOverrideOn())
        return "override " + juce::String (mod->getOverrideVal());

    juce::String summary;

    if (mod->getSkew() != 1.0)
        summary = "curve";

    if (mod->minVal > 0 || mod->maxVal < 255 || mod->scale != 1.0 || mod->shift != 0.0)
        summary << (summary.isNotEmpty() ? ", " : "") << "range";

    return summary;
}

void ParamsList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= (int) rows.size())
        return;

    const auto& r = rows[(size_t) row];
    auto fill = guiBaseColour();

    // Selection wins over the fixture shading. Without it, rows of odd groups are brightened, so
    // neighbouring fixtures can be told apart.
    if (selected)
        fill = guiTextColour();
    else if (r.group % 2 != 0)
        fill = fill.withMultipliedBrightness (1.2f);

    g.setColour (fill);
    g.fillRect (juce::Rectangle<float> (0.5f, 0.5f, (float) width - 0.5f, (float) height - 0.5f));
    g.setColour (selected ? guiInverseTextColour() : guiTextColour());
    g.setFont (gui::editorFont ("Arial", 14.0f));

    juce::String description;

    if (r.param != nullptr && r.param->getFixtureName().isNotEmpty())
        description = r.param->getFixtureName() + " : " + r.param->getLabel();

    g.drawFittedText (r.text, 5, 0, 40, height, juce::Justification::left, 1);
    g.drawFittedText (description, 50, 0, width - 60, height, juce::Justification::left, 1);

    if (r.param != nullptr)
        g.drawFittedText (summaryOf (*r.param), 5, 0, width - 10, height, juce::Justification::right, 1);
}

void ParamsList::selectedRowsChanged (int)
{
    // The panel passes the rows to the editor first, so listeners called by the synchronous
    // message below find the editor already switched.
    panel.listSelectionChanged();
    sendSynchronousChangeMessage();
}

//==============================================================================
void ParamsListMsg::paint (juce::Graphics& g)
{
    g.fillAll (guiDarkerColour());
    g.setColour (guiAccentColour());
    g.setFont (gui::editorFont ("Arial", 14.0f));
    g.drawFittedText ("No channels\nhave been modified", getLocalBounds(), juce::Justification::centred, 3);
}

//==============================================================================
TweakChannelsPanel::TweakChannelsPanel (DmxUniverse* universeToUse) : universe (universeToUse)
{
    setName ("TweakChannelsPanel");

    if (universe != nullptr)
        currentName = universe->getCurrentChModPresetName();

    profileLabel = std::make_unique<juce::Label> ("Profile", "Profile:");
    profileButton = std::make_unique<juce::TextButton> (currentName);
    saveButton = std::make_unique<juce::TextButton> ("Save changes");
    discardButton = std::make_unique<juce::TextButton> ("Discard changes");
    saveButton->setEnabled (false);
    discardButton->setEnabled (false);
    filterToggle = std::make_unique<juce::ToggleButton> ("Only show modified channels");
    list = std::make_unique<ParamsList> (*this, universe);
    message = std::make_unique<ParamsListMsg>();
    editor = std::make_unique<TweakEditor> (this, universe);

    for (juce::Component* c : std::initializer_list<juce::Component*>{profileLabel.get(), profileButton.get(),
                                                                       saveButton.get(), discardButton.get(),
                                                                       filterToggle.get(), list.get()})
        addAndMakeVisible (c);

    // Added hidden; rebuildList() shows either this message or the list, in the same place.
    addChildComponent (*message);
    addAndMakeVisible (*editor);

    for (juce::Button* b : std::initializer_list<juce::Button*>{profileButton.get(), saveButton.get(),
                                                                 discardButton.get(), filterToggle.get()})
        b->addListener (this);

    // Needs the list, the message and the editor to exist, because selecting rows in it reaches
    // editor->setChannels() through listSelectionChanged().
    rebuildList();
    updateSaveDiscard();
    // Twice a second is how often the panel looks for a new channel selection and repaints after
    // tweaks.
    startTimer (500);
}

TweakChannelsPanel::~TweakChannelsPanel()
{
    // Clearing this first turns the weak references held by dialog callbacks to null, so a
    // callback that runs while the dialogs close, or later, leaves the half-destroyed panel alone.
    masterReference.clear();
    stopTimer();
    dialogs.closeAll();

    for (juce::Button* b : std::initializer_list<juce::Button*>{profileButton.get(), saveButton.get(),
                                                                 discardButton.get(), filterToggle.get()})
        b->removeListener (this);

    // Detaches the list from itself as model while it is still a whole ParamsList, before its base
    // class is torn down.
    list->setModel (nullptr);
}

// Fills the list anew from the channels that have a fixture file, in channel order, and selects
// the rows that match the engine's selection. It has to run whenever the filter or the current
// profile changes, as both decide which channels count as modified.
void TweakChannelsPanel::rebuildList()
{
    const bool onlyModified = filterToggle->getToggleState();
    list->clearRows();

    if (universe != nullptr)
    {
        auto& edited = universe->getConfig().getEditedChModPreset();
        int group = 0;
        juce::String lastFixture;

        for (int c = 1; c <= DmxUniverse::numUniverses * channelsPerUniverse; ++c)
        {
            auto* param = universe->getChannelParamByNumber (c);

            if (param == nullptr || param->getFixtureFile().isEmpty())
                continue;

            // The filter comes before the grouping, so fixtures without a visible row do not use
            // up a group number and the shading still alternates on screen.
            if (onlyModified)
            {
                const auto* mod = edited.findChMod (c - 1);

                if (mod == nullptr || !mod->modified)
                    continue;
            }

            // A new group starts when the fixture name changes. Channels of "A", "A", "B" get
            // groups 1, 1, 2; a channel without a name stays in the group before it.
            if (param->getFixtureName().isNotEmpty() && param->getFixtureName() != lastFixture)
            {
                ++group;
                lastFixture = param->getFixtureName();
            }

            // Splits the running number into universe and channel, both from 1:
            // channelsPerUniverse gives universe 1 and its last channel, while channelsPerUniverse
            // + 1 gives "2:1".
            const int u = (c - 1) / channelsPerUniverse + 1;
            const int inUniverse = (c - 1) % channelsPerUniverse + 1;
            list->addRow (juce::String (u) + ":" + juce::String (inUniverse), param, group);
        }
    }

    // An empty list without the filter stays visible, since the message speaks of modified
    // channels only.
    const bool showMessage = onlyModified && list->getNumRows() == 0;
    list->setVisible (!showMessage);
    message->setVisible (showMessage);
    // Forced, because the rows are new and have lost their selection even if the engine's
    // selection is the same as before.
    syncSelection (true);
}

// Copies the engine's channel selection to the list. Without a root the selection counts as empty.
void TweakChannelsPanel::syncSelection (bool force)
{
    auto* root = rootOf (universe);
    std::vector<DmxChannelParam*> selection;

    if (root != nullptr)
        for (auto* p : root->collectDmxChannelParams())
            if (auto* channel = dynamic_cast<DmxChannelParam*> (p))
                selection.push_back (channel);

    // The comparison is with the last selection taken from the engine, not with the selected rows.
    // Rows the user picks in the list therefore survive the timer until the engine's selection
    // itself changes.
    if (!force && selection == lastSelection)
        return;

    list->deselectAllRows();
    const auto& rows = list->getRows();

    for (auto* param : selection)
    {
        for (size_t i = 0; i < rows.size(); ++i)
        {
            if (rows[i].param == param)
            {
                // The last argument keeps the rows selected so far, which is what builds up a
                // multiple selection. A channel that the filter hides has no row and is passed
                // over.
                list->selectRow ((int) i, false, false);
                break;
            }
        }
    }

    lastSelection = std::move (selection);
}

void TweakChannelsPanel::listSelectionChanged()
{
    std::vector<DmxChannelParam*> chosen;
    const auto selected = list->getSelectedRows();
    const auto& rows = list->getRows();

    // Row numbers are checked against the current rows, as this can run while the list is being
    // emptied or refilled.
    for (int i = 0; i < selected.size(); ++i)
        if (const int row = selected[i]; row >= 0 && row < (int) rows.size())
            chosen.push_back (rows[(size_t) row].param);

    editor->setChannels (chosen);
}

void TweakChannelsPanel::updateSaveDiscard()
{
    const bool modified = universe != nullptr && universe->isChModPresetModified();
    saveButton->setEnabled (modified);
    discardButton->setEnabled (modified);
}

void TweakChannelsPanel::tweaksChanged()
{
    updateSaveDiscard();
    // Only a flag, so that many tweaks in quick succession cost one repaint at the next timer
    // tick. The set of rows is left as it is until rebuildList() runs.
    listDirty = true;
}

// Writes the configuration and warns when that fails. Without a universe there is nothing to write
// and no warning.
void TweakChannelsPanel::saveConfig()
{
    if (universe != nullptr && !saveDmxConfig (*universe))
        warn ("The profiles could not be saved to DmxConfig.xml; the file on disk is unchanged.");
}

// Makes a profile current and refreshes everything that depends on it, then writes the
// configuration. Callers pass force as true to load the current profile again and drop its edits,
// and after a deletion; ordinary switches pass false.
void TweakChannelsPanel::selectProfile (const juce::String& name, bool force)
{
    if (universe == nullptr)
        return;

    DmxUniverse::selectChModPreset (*universe, name, force);
    // Read back from the universe instead of taken from the argument, so the button shows the
    // profile that is really current.
    currentName = universe->getCurrentChModPresetName();
    profileButton->setButtonText (currentName);
    rebuildList();
    updateSaveDiscard();
    refreshEditorAfterTweak();
    saveConfig();
}

// Runs next once the current profile has no open edits: at once when it is unmodified, else after
// the user's answer. Callers must therefore not count on next having run when this returns, and
// next may be empty.
void TweakChannelsPanel::leaveProfilePrompt (std::function<void()> next)
{
    if (universe == nullptr || !universe->isChModPresetModified())
    {
        if (next)
            next();

        return;
    }

    platform::DialogRequest request;
    request.icon = platform::DialogIcon::question;
    request.message = "Current profile '" + currentName + "' has been edited.";
    request.buttons = {"Save changes", "Discard changes"};
    request.owner = &dialogs;
    juce::WeakReference<TweakChannelsPanel> self (this);
    // The dialog does not block, so the name is kept to recognise an answer that arrives after
    // another profile became current; such an answer is dropped and next does not run.
    const auto askedAbout = currentName;

    platform::getDialogService().askQuestion (
        request,
        [self, askedAbout, next] (int answer)
        {
            if (self == nullptr || self->universe == nullptr || self->currentName != askedAbout)
                return;

            if (answer == 0)
            {
                self->universe->storeChModPreset();
                self->saveConfig();
            }
            else
            {
                // Selecting the same profile again with force replaces the edited values by the
                // stored ones.
                DmxUniverse::selectChModPreset (*self->universe, askedAbout, true);
                refreshEditorAfterTweak();
            }

            self->updateSaveDiscard();

            // Has to stay last: next may switch the profile or start closing the window, so the
            // panel is not used after it.
            if (next)
                next();
        });
}

void TweakChannelsPanel::warn (const juce::String& text)
{
    platform::showMessageBox (platform::DialogIcon::warning, {}, text, {}, &dialogs);
}

// Asks for a profile name and calls onAccepted only with one that is neither blank nor taken. A
// rejected name brings a warning and ends the command; a cancelled prompt ends it silently. The
// panel and its universe are checked right before the call, so onAccepted may use them without
// checking again.
void TweakChannelsPanel::askName (const juce::String& prompt, const juce::String& initial,
                                  std::function<void (const juce::String&)> onAccepted)
{
    platform::TextPromptRequest request;
    request.title = prompt;
    request.initialText = initial;
    request.owner = &dialogs;
    juce::WeakReference<TweakChannelsPanel> self (this);

    platform::getDialogService().askText (request,
                                          [self, onAccepted] (std::optional<juce::String> text)
                                          {
                                              if (self == nullptr || !text.has_value() || self->universe == nullptr)
                                                  return;

                                              if (text->isEmpty())
                                                  self->warn ("Profile name cannot be blank");
                                              else if (self->universe->getChModPresetNames().contains (*text))
                                                  self->warn ("Profile '" + *text
                                                              + "' already exists. Please enter a different name.");
                                              else
                                                  onAccepted (*text);
                                          });
}

juce::PopupMenu TweakChannelsPanel::createProfileMenu() const
{
    juce::PopupMenu menu;

    if (universe != nullptr)
    {
        const auto names = universe->getChModPresetNames();

        // Ids are positions plus one, because a menu result of 0 means that nothing was chosen.
        // With three profiles the ids are 1 to 3, and id 2 stands for names[1].
        for (int i = 0; i < names.size(); ++i)
            menu.addItem (i + 1, names[i], true, names[i] == currentName);
    }

    menu.addSeparator();
    // The command ids must lie above the number of profiles, since runProfileCommand() tests for a
    // profile first.
    menu.addItem (profileMenuIds::rename, "Rename...");
    menu.addSeparator();
    menu.addItem (profileMenuIds::create, "New...");
    menu.addItem (profileMenuIds::duplicate, "Duplicate...");
    menu.addItem (profileMenuIds::remove, "Delete...");
    return menu;
}

// Carries out a choice from createProfileMenu(). The dialogs it opens return at once, so the
// actual work happens in their callbacks.
void TweakChannelsPanel::runProfileCommand (int itemId)
{
    if (universe == nullptr || itemId <= 0)
        return;

    juce::WeakReference<TweakChannelsPanel> self (this);
    const auto names = universe->getChModPresetNames();

    if (itemId <= names.size())
    {
        const auto name = names[itemId - 1];

        // Choosing the profile that is already current does nothing, so its edits are neither
        // asked about nor lost.
        if (name != universe->getCurrentChModPresetName())
            leaveProfilePrompt ([self, name] { if (self != nullptr) self->selectProfile (name, false); });

        return;
    }

    switch (itemId)
    {
        case profileMenuIds::rename:
            // "Default" keeps its name because deleting another profile falls back to it by that
            // name.
            if (currentName == "Default")
                warn ("The 'Default' profile cannot be renamed");
            else
                askName ("Rename the current profile:", currentName,
                         [self] (const juce::String& name)
                         {
                             self->universe->renameChModPreset (name);
                             // A rename leaves the modifiers alone, so the name and the button are
                             // all that is refreshed, without selectProfile().
                             self->currentName = self->universe->getCurrentChModPresetName();
                             self->profileButton->setButtonText (self->currentName);
                         });
            break;

        case profileMenuIds::create:
            // Open edits are settled before the name is asked for, so cancelling the name prompt
            // does not bring them back.
            leaveProfilePrompt (
                [self]
                {
                    if (self != nullptr)
                        self->askName ("Name the new profile:", {},
                                       [self] (const juce::String& name)
                                       {
                                           DmxUniverse::addChModPreset (*self->universe, name);
                                           // Makes the new profile current, and through
                                           // selectProfile() also writes it to the file.
                                           self->selectProfile (name, false);
                                       });
                });
            break;

        case profileMenuIds::duplicate:
            leaveProfilePrompt (
                [self]
                {
                    // Checked here as well, since the answer to the first dialog may come after
                    // the panel has gone. For a profile "Club" the suggested name is "Club
                    // (copy)".
                    if (self != nullptr)
                        self->askName ("Name the new duplicate profile:", self->currentName + " (copy)",
                                       [self] (const juce::String& name)
                                       {
                                           self->universe->duplicateChModPreset (name);
                                           self->selectProfile (name, false);
                                       });
                });
            break;

        case profileMenuIds::remove:
        {
            if (currentName == "Default")
            {
                warn ("The 'Default' profile cannot be deleted");
                break;
            }

            // There is no prompt about open edits here, because they go together with the profile.
            platform::DialogRequest request;
            request.icon = platform::DialogIcon::question;
            request.message = "Do you want to delete the profile '" + currentName + "'?";
            request.buttons = {"Yes", "No"};
            request.owner = &dialogs;
            const auto askedAbout = currentName;

            platform::getDialogService().askQuestion (
                request,
                [self, askedAbout] (int answer)
                {
                    // Deletes the profile asked about, or nothing when another is current by now.
                    if (answer != 0 || self == nullptr || self->universe == nullptr
                        || self->universe->getCurrentChModPresetName() != askedAbout)
                        return;

                    self->universe->deleteChModPreset();
                    // The deleted profile was the current one, so another has to take its place at
                    // once.
                    self->selectProfile ("Default", true);
                });
            break;
        }

        default:
            break;
    }
}

void TweakChannelsPanel::buttonClicked (juce::Button* button)
{
    juce::WeakReference<TweakChannelsPanel> self (this);

    if (button == profileButton.get())
    {
        gui::MenuRequest request;
        request.menu = createProfileMenu();
        request.target = profileButton.get();
        // Making the panel's dialog owner responsible lets the destructor close a menu that is
        // still open.
        request.owner = &dialogs;
        request.standardItemHeight = 20;
        gui::getGuiDialogService().showMenu (request,
                                             [self] (int result)
                                             {
                                                 if (self != nullptr)
                                                     self->runProfileCommand (result);
                                             });
    }
    else if (button == saveButton.get() || button == discardButton.get())
    {
        const bool save = button == saveButton.get();
        platform::DialogRequest request;
        request.icon = platform::DialogIcon::question;
        request.message = save ? "Save changes made to the current profile?"
                               : "Discard changes made to the current profile?";
        request.buttons = {"Yes", "No"};
        request.owner = &dialogs;
        // Remembers which profile the question is about; the answer counts only while that one is
        // still current.
        const auto askedAbout = currentName;

        platform::getDialogService().askQuestion (request,
                                                  [self, save, askedAbout] (int answer)
                                                  {
                                                      if (answer != 0 || self == nullptr || self->universe == nullptr
                                                          || self->currentName != askedAbout)
                                                          return;

                                                      if (save)
                                                      {
                                                          // Stored into the profile first, then written to
                                                          // disk, and only then are the buttons updated to the
                                                          // new state.
                                                          self->universe->storeChModPreset();
                                                          self->saveConfig();
                                                          self->updateSaveDiscard();
                                                      }
                                                      else
                                                      {
                                                          // Reloads the same profile, which also rebuilds the
                                                          // list, since channels may no longer count as
                                                          // modified.
                                                          self->selectProfile (askedAbout, true);
                                                      }
                                                  });
    }
    else if (button == filterToggle.get())
    {
        rebuildList();
    }
}

void TweakChannelsPanel::timerCallback()
{
    syncSelection (false);

    if (listDirty)
    {
        // Reset before the repaint, so a tweak reported from here on is kept for the next tick.
        listDirty = false;
        repaint();
        list->updateContent();
        list->repaint();
    }
}

void TweakChannelsPanel::paint (juce::Graphics& g)
{
    g.fillAll (guiLightColour());
}

// Puts the list and its buttons in a left column of 45 % of the inner width and the editor in the
// rest, with a margin of 10. A panel 820 wide has w = 800 and c = 360; the editor starts at 370 +
// gap and ends at 810.
void TweakChannelsPanel::resized()
{
    const int w = std::max (getWidth() - 20, 0);
    const int h = std::max (getHeight() - 20, 0);
    const int c = std::min (w, (int) (w * 0.45));
    const int row = std::min (rowHeight, h);

    const int editorX = c + 10 + std::min (w - c, gap);
    editor->setBounds (editorX, 10, std::max (0, w + 10 - editorX), h);

    const int labelWidth = std::min (c, 60);
    profileLabel->setBounds (10, 10, labelWidth, row);
    profileButton->setBounds (10 + labelWidth + gap, 10, std::max (0, c - labelWidth - gap), row);

    const int bottomY = 10 + h - row;
    // For c = 360 the save button is 175 wide, and the discard button takes what is left after the
    // gap, so both end flush with the column at 370.
    const int saveWidth = std::min (c, (c - 10) / 2);
    saveButton->setBounds (10, bottomY, saveWidth, row);
    discardButton->setBounds (10 + saveWidth + gap, bottomY, std::max (0, c - saveWidth - gap), row);

    const int toggleY = bottomY - gap - row;
    filterToggle->setBounds (10, toggleY, c, row);

    const int listY = 10 + row + gap;
    // The list gets the height between the profile row and the toggle, and none when the panel is
    // too low.
    const juce::Rectangle<int> listArea (10, listY, c, std::max (0, toggleY - gap - listY));
    list->setBounds (listArea);
    message->setBounds (listArea);
}

//==============================================================================
ChannelsWindow::ChannelsWindow (DmxUniverse* universe)
    : juce::DocumentWindow ("Modify Channels", guiBaseColour(), juce::DocumentWindow::closeButton)
{
    setName ("Modify Channels");
    panel = new TweakChannelsPanel (universe);
    // The window takes ownership of the panel, so the plain pointer is valid as long as the window
    // lives. The false keeps the window from following the panel's size.
    setContentOwned (panel, false);
    setUsingNativeTitleBar (false);
    setResizeLimits (700, 600, 10000, 10000);
    setResizable (true, false);
    centreWithSize (800, 700);
    openWindow = this;
}

ChannelsWindow::~ChannelsWindow()
{
    if (openWindow == this)
        openWindow = nullptr;
}

ChannelsWindow* ChannelsWindow::current() noexcept
{
    return openWindow;
}

ChannelsWindow& ChannelsWindow::show (DmxUniverse* universe)
{
    // The constructor stores the new window in openWindow. If one is open already, it keeps its
    // own universe and is only brought to the front.
    if (openWindow == nullptr)
        new ChannelsWindow (universe);

    openWindow->setVisible (true);
    openWindow->toFront (true);
    return *openWindow;
}

void ChannelsWindow::closeCurrent()
{
    // Closes without asking about edits, unlike the close button. The destructor resets
    // openWindow, and deleting null does nothing.
    delete openWindow;
}

void ChannelsWindow::closeButtonPressed()
{
    // The window goes once the edited profile was saved or discarded.
    juce::Component::SafePointer<ChannelsWindow> self (this);
    panel->leaveProfilePrompt (
        [self]
        {
            // Deleting is put off to a later message, because this can run inside the panel's own
            // leaveProfilePrompt(), and the window would take the panel with it. If the window has
            // gone by then, the pointer is null and the delete has no effect.
            if (self != nullptr)
                juce::MessageManager::callAsync ([self] { delete self.getComponent(); });
        });
}
