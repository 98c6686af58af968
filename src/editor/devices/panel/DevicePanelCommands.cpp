// The device panel's buttons: the view toggles and the fixture commands (new fixtures from the
// library, delete, rename, colour, size, label, projector window, layout and alignment menus).

#include "editor/devices/panel/DevicePanel.h"

#include "dmx/fixtures/DmxFixtures.h"
#include "dmx/modules/DmxChannelParam.h"
#include "dmx/universe/DmxUniverse.h"
#include "editor/devices/DeviceIcon.h"
#include "editor/devices/panel/FixButton.h"
#include "editor/devices/panel/FloatingToolbar.h"
#include "gui/GuiDialogService.h"
#include "gui/ProjectorWindow.h"
#include "platform/DialogService.h"
#include "platform/Log.h"

#include <algorithm>

namespace
{
namespace device_panel_commands_detail
{
using DmxSizes::channelsPerUniverse;

// The index chosen from this list travels through patchFixtures to arrangeSelection, which casts
// it to icon_layout::Arrangement. The order must therefore match that enum.
const juce::StringArray layoutNames{"Horizontal", "Vertical", "Grid", "Circle"};

/**
    The content of the "Creating new fixture" dialog: the library button over a "Cancel" button.
    Choosing a file ends the dialog with the file; "Cancel" ends it without one.
*/
class NewFixtureChooser : public juce::Component
{
public:
    NewFixtureChooser (platform::DialogOwner* owner) : fixButton (owner)
    {
        setName ("NewFixtureChooser");
        fixButton.setSize (300, 40);
        addAndMakeVisible (fixButton);
        cancelButton.setButtonText ("Cancel");
        // Escape triggers the button's own click, so the keyboard takes the same closing path as
        // the mouse.
        cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
        addAndMakeVisible (cancelButton);
        // Setting the size calls resized(), which lays out both buttons; no separate layout call
        // is needed.
        setSize (320, 110);
    }

    void resized() override
    {
        fixButton.setBounds (10, 10, 300, 40);
        // Centres the 100 pixel wide button: at a width of 320 it starts at x = 110.
        cancelButton.setBounds ((getWidth() - 100) / 2, 65, 100, 30);
    }

    FixButton fixButton;
    juce::TextButton cancelButton;
};

/** An integer typed by the user, read as 64 bits; text that is no number reads as 0. */
juce::int64 typedNumber (const juce::String& text)
{
    // The wide type lets the caller's range checks see the number as typed. Read as 32 bits,
    // 4294967297 could wrap to 1 and pass as a valid universe.
    return text.trim().getLargeIntValue();
}
} // namespace device_panel_commands_detail
} // namespace

// Dialog callbacks keep these channel numbers instead of icon pointers, which a rebuild may
// invalidate while the dialog is open. The order is that of the selection, and icons sharing a
// first channel repeat it.
std::vector<int> DevicePanel::selectedChannels() const
{
    std::vector<int> channels;

    for (auto* icon : selection)
        channels.push_back (icon->firstChannel);

    return channels;
}

void DevicePanel::buttonClicked (juce::Button* button)
{
    // The position in the array is the button's id, so the array must be filled in ButtonId order.
    // A button that is not found gives the array's size, and the numButtons case does nothing.
    const auto id = (ButtonId) std::distance (buttons.begin(), std::find (buttons.begin(), buttons.end(), button));

    switch (id)
    {
        case eyeButton:
            videoView = button->getToggleState();
            renderIconImage();
            break;

        case monitorButton:
            toggleProjector (button->getToggleState());
            break;

        case editButton:
            editMode = button->getToggleState();
            // The button for new fixtures is available in edit mode only.
            buttons[newButton]->setVisible (editMode);
            renderIconImage();

            if (!editMode)
            {
                // The beam window works on the selection, so both go together when editing ends,
                // before the toolbar is placed for the new state.
                beamWindow.reset();
                selection.clear();
            }

            placeToolbar();
            break;

        case newButton:
            newFixture();
            break;

        case keyboardButton:
            renameSelected();
            break;

        case smallerButton:
            scaleSelected (false);
            break;

        case biggerButton:
            scaleSelected (true);
            break;

        case textButton:
            stepLabels();
            break;

        case beamsButton:
            // Without a selection the click neither opens nor closes the beam window.
            if (!selection.empty())
                toggleBeamWindow();
            break;

        case bucketButton:
            colourMenu();
            break;

        case layoutButton:
            layoutMenu();
            break;

        case cropButton:
            alignMenu();
            break;

        case binButton:
            deleteSelected();
            break;

        case numButtons:
            break;
    }
}

//==============================================================================
void DevicePanel::newFixture()
{
    using namespace device_panel_commands_detail;
    // The first of two steps: this dialog yields a library path, and newFixtureChosen then asks
    // for the address, name, count and layout. The callbacks and the safe pointer are set up
    // before the chooser is moved into the request, since the local pointer is empty afterwards.
    auto chooser = std::make_unique<NewFixtureChooser> (&dialogs);
    juce::Component::SafePointer<juce::Component> content (chooser.get());
    juce::WeakReference<DevicePanel> self (this);

    // The dialog ends after the button's own callback has returned.
    auto endDialog = [content]
    {
        // The safe pointer becomes null when the component is deleted, so a close that was queued
        // twice, or after the dialog has gone, does nothing.
        if (content != nullptr)
            gui::getGuiDialogService().closeContentDialog (*content);
    };

    chooser->fixButton.onChosen = [self, endDialog] (const juce::String& path)
    {
        // The path is captured by value because the reference handed to onChosen need not outlive
        // that call, while this lambda runs later from the message queue.
        juce::MessageManager::callAsync (
            [self, endDialog, path]
            {
                // The chooser closes before the form opens, and it closes even if the panel has
                // been deleted meanwhile.
                endDialog();

                if (self != nullptr)
                    self->newFixtureChosen (path);
            });
    };

    chooser->cancelButton.onClick = [endDialog] { juce::MessageManager::callAsync (endDialog); };

    gui::ContentDialogRequest request;
    request.title = "Creating new fixture";
    request.content = std::move (chooser);
    request.owner = &dialogs;
    gui::getGuiDialogService().showContentDialog (std::move (request), {});
}

void DevicePanel::newFixtureChosen (const juce::String& path)
{
    using namespace device_panel_commands_detail;
    const auto name = FixButton::fixtureNameOf (path);

    // The first selected channel proposes where the new fixtures start.
    int defaultUniverse = 1, defaultChannel = 1;

    if (auto* u = universe())
    {
        for (int c = 0; c < DmxUniverse::numChannels; ++c)
        {
            // The scan stops at the lowest selected channel. Index 600 gives universe 600 / 512 +
            // 1 = 2 and channel 600 % 512 + 1 = 89. With no universe object or no selected
            // channel, the form proposes 1 and 1.
            if (auto* param = u->getChannelParam (c); param != nullptr && param->isSelected())
            {
                defaultUniverse = c / channelsPerUniverse + 1;
                defaultChannel = c % channelsPerUniverse + 1;
                break;
            }
        }
    }

    platform::FormRequest form;
    form.title = name;
    form.fields = {
        platform::FormField::textField ("univ", "Start universe (1-" + juce::String (DmxUniverse::numUniverses) + ")",
                                        juce::String (defaultUniverse)),
        platform::FormField::textField ("ch", "Start channel (1-512)", juce::String (defaultChannel)),
        platform::FormField::textField ("Name", "Icon name", name),
        platform::FormField::textField ("Number", "Number of fixtures to create", "1"),
        platform::FormField::choiceField ("layout", "Screen layout", layoutNames, 0),
    };
    form.owner = &dialogs;

    juce::WeakReference<DevicePanel> self (this);
    platform::getDialogService().showForm (
        form,
        [self, path] (const platform::FormAnswer& answer)
        {
            // Only the first button confirms; other answers patch nothing.
            if (self == nullptr || answer.buttonIndex != 0)
                return;

            // The numbers go on unchecked and still 64 bits wide; patchFixtures does the range
            // checks. A missing layout choice becomes index 0, "Horizontal".
            self->patchFixtures (path, answer.getText ("Name"), typedNumber (answer.getText ("univ")),
                                 typedNumber (answer.getText ("ch")), typedNumber (answer.getText ("Number")),
                                 juce::jmax (0, answer.getChoice ("layout")));
        });
}

// Works in fixed stages: check the start address, learn the size of one fixture, refuse on any
// overlap, create the fixtures, then select and arrange them. All refusals come before the first
// fixture is added, so a refused patch leaves the configuration as it was.
void DevicePanel::patchFixtures (const juce::String& path, const juce::String& name, juce::int64 universeNumber,
                                 juce::int64 channelNumber, juce::int64 count, int layoutKind)
{
    using namespace device_panel_commands_detail;
    auto* u = universe();

    if (u == nullptr)
        return;

    // Checked before any address arithmetic, so the sums below stay small and the later cast of
    // the start address to int loses nothing.
    if (universeNumber < 1 || universeNumber > DmxUniverse::numUniverses || channelNumber < 1 ||
        channelNumber > channelsPerUniverse)
    {
        platform::log ("New fixture refused: start universe " + juce::String (universeNumber) + ", channel " +
                       juce::String (channelNumber));
        platform::showMessageBox (platform::DialogIcon::warning, {},
                                  "The start universe must be 1 to " + juce::String (DmxUniverse::numUniverses) +
                                      " and the start channel 1 to 512.",
                                  {}, &dialogs);
        return;
    }

    // One fixture's channel count; a missing file has shown its warning already and stops here.
    const int k = loadFixtureFromLibrary (u, {}, path, 1, true, false, true);

    if (k <= 0)
        return;

    const juce::int64 n = count;
    // Limiting the count before multiplying keeps a huge typed number from overflowing, and a
    // negative count becomes 0.
    const juce::int64 total = k * juce::jlimit<juce::int64> (0, DmxUniverse::numChannels, n);
    // Turns universe and channel into one address that counts from 1 across all universes.
    // Universe 3, channel 10 gives 10 + 1536 - 512 = 1034.
    const juce::int64 first = channelNumber + channelsPerUniverse * universeNumber - channelsPerUniverse;
    // The end is inclusive: four fixtures of 16 channels from 1034 end at 1097. A total of 0 puts
    // the end one below the start, an empty range that matches no icon further down.
    const juce::int64 last = first + total - 1;

    // Any overlap refuses the patch, a new range inside an existing fixture included.
    for (const auto& fixture : u->getConfig().getFixtures())
    {
        // Two inclusive ranges overlap exactly when each starts no later than the other ends. A
        // fixture ending at 1034 therefore blocks a patch that starts there, while one ending at
        // 1033 does not.
        if (total > 0 && fixture.from <= last && fixture.to >= first)
        {
            // The way back from address to universe and channel. The subtraction makes the address
            // count from 0 first: 1034 gives 1033 / 512 + 1 = 3 and 1033 % 512 + 1 = 10.
            const int fu = (fixture.from - 1) / channelsPerUniverse + 1;
            const int fc = (fixture.from - 1) % channelsPerUniverse + 1;
            platform::showMessageBox (platform::DialogIcon::warning, "Insufficient free channels!",
                                      "You need " + juce::String (total) + " channels starting at U" +
                                          juce::String (universeNumber) + ":" + juce::String (channelNumber) +
                                          ". A fixture exists at U" + juce::String (fu) + ":" + juce::String (fc),
                                      {}, &dialogs);
            return;
        }
    }

    if (n > 0 && n < DmxUniverse::numChannels && first >= 1)
    {
        int s = (int) first;

        // Counts from 1 because the counter is also the number in the name: "Spot" becomes
        // "Spot1", "Spot2" and so on. A single fixture gets its 1 too.
        for (int i = 1; i <= (int) n; ++i)
        {
            const int ki = loadFixtureFromLibrary (u, name, path, s, true, false, false);

            if (ki <= 0)
                break; // the end of the last universe

            u->renameChannel (s, name + juce::String (i), false);
            // The next fixture starts right after the channels just taken, so the group has no
            // gaps.
            s += ki;
        }

        configDirty = true;
        // Must come before the selection below, which looks for the new fixtures in the icon list.
        rebuildIcons();
    }

    deselectAll();

    // Selects by address range, so that exactly the icons starting inside the new block are
    // arranged, without what was selected before.
    for (auto& icon : icons)
        if (icon->firstChannel >= first && icon->firstChannel <= last)
            icon->setSelected (true, selection);

    updateSelectionBounds();
    // Works on the selection just made. Choosing "Grid" opens a second form, so in that case the
    // icons are placed only after this method has returned.
    arrangeSelection (layoutKind);
}

//==============================================================================
void DevicePanel::deleteSelected()
{
    // Captured before the question is asked, so the answer applies to the fixtures selected at
    // that moment, even if the selection changes meanwhile.
    const auto channels = selectedChannels();
    juce::WeakReference<DevicePanel> self (this);

    platform::DialogRequest request;
    request.icon = platform::DialogIcon::question;
    request.message = "This will delete ALL the selected fixtures.\n\nDo you want to continue?";
    request.buttons = {"Yes", "No"};
    request.owner = &dialogs;

    platform::getDialogService().askQuestion (request,
                                              [self, channels] (int button)
                                              {
                                                  auto* u = universe();

                                                  // The universe is fetched anew when the answer
                                                  // arrives, not captured, and both it and the panel
                                                  // must still exist.
                                                  if (self == nullptr || button != 0 || u == nullptr)
                                                      return;

                                                  for (int channel : channels)
                                                      u->removeFixtureAt (channel);

                                                  self->rebuildIcons();
                                                  self->configDirty = true;
                                                  self->placeToolbar();
                                              });
}

void DevicePanel::renameSelected()
{
    const auto channels = selectedChannels();
    platform::TextPromptRequest request;
    request.title = "Modify the fixture name:";
    // Only a single icon offers its present label for editing; several icons have no common name,
    // so the field starts empty.
    request.initialText = selection.size() == 1 ? selection.front()->label : juce::String();
    request.owner = &dialogs;
    juce::WeakReference<DevicePanel> self (this);

    platform::getDialogService().askText (request,
                                          [self, channels] (std::optional<juce::String> text)
                                          {
                                              if (self == nullptr)
                                                  return;

                                              if (auto* u = universe(); text.has_value() && u != nullptr)
                                              {
                                                  for (size_t i = 0; i < channels.size(); ++i)
                                                  {
                                                      // A fresh copy for each fixture, otherwise the
                                                      // numbers would pile up as "Spot1", "Spot12".
                                                      auto newName = *text;

                                                      // Numbers are added only when several channels are
                                                      // renamed, in selection order and counting from 1.
                                                      if (channels.size() > 1)
                                                          newName << (int) (i + 1);

                                                      u->renameChannel (channels[i], newName, true);
                                                  }
                                              }

                                              self->configDirty = true;
                                              self->rebuildIcons();
                                          });
}

void DevicePanel::colourMenu()
{
    if (selection.empty())
    {
        platform::showMessageBox (platform::DialogIcon::warning, {}, "Select some fixtures first!", {}, &dialogs);
        return;
    }

    gui::MenuRequest request;
    request.menu.addSectionHeader ("Set icon colour");
    request.menu.addSeparator();
    // Ids start at 2, and the callback subtracts 2 again to get the colour index: "Blue" has id 4
    // and index 2. The order of the names therefore decides which index setFixtureColour receives.
    int itemId = 2;

    for (const auto* colourName : {"Red", "Green", "Blue", "Yellow", "Purple", "Cyan"})
        request.menu.addItem (itemId++, colourName);

    request.target = buttons[bucketButton];
    request.owner = &dialogs;
    const auto channels = selectedChannels();
    juce::WeakReference<DevicePanel> self (this);

    gui::getGuiDialogService().showMenu (request,
                                         [self, channels] (int chosen)
                                         {
                                             auto* u = universe();

                                             // A menu closed without a choice reports 0, which
                                             // falls below the first colour id.
                                             if (self == nullptr || chosen < 2 || u == nullptr)
                                                 return;

                                             for (int channel : channels)
                                                 u->setFixtureColour (channel, chosen - 2);

                                             self->configDirty = true;
                                             self->rebuildIcons();
                                         });
}

void DevicePanel::scaleSelected (bool bigger)
{
    if (selection.empty())
        return;

    // The extremes are needed because all selected icons end up with one common scale. With scales
    // 1.0 and 2.0, growing sets both to 2.2 and shrinking sets both to 0.9, so a mixed selection
    // becomes uniform on the first click.
    float smallest = selection.front()->scale, largest = smallest;

    for (auto* icon : selection)
    {
        smallest = juce::jmin (smallest, icon->scale);
        largest = juce::jmax (largest, icon->scale);
    }

    const float newScale = bigger ? 1.1f * largest : 0.9f * smallest;

    for (auto* icon : selection)
        icon->setScale (newScale);

    configDirty = true;
    renderIconImage();
}

void DevicePanel::stepLabels()
{
    if (selection.empty())
        return;

    // The first selected icon decides the step for the whole selection, so differing icons fall
    // into line. The value runs 0, 1, 2, 3 and back to 0.
    int position = selection.front()->showLbl + 1;

    if (position > 3)
        position = 0;

    for (auto* icon : selection)
    {
        icon->showLbl = position;
        // The head keeps the same value as the icon, so the two must be written together.
        icon->head->showLbl = position;
    }

    configDirty = true;
    renderIconImage();
}

void DevicePanel::toggleProjector (bool on)
{
    if (on && VideoOutput::getOpen() == nullptr)
        VideoOutput::open();
    else
        VideoOutput::close();

    // The button shows whether an output is really open, also when opening has failed. Without
    // dontSendNotification this could run the click handling again.
    buttons[monitorButton]->setToggleState (VideoOutput::getOpen() != nullptr, juce::dontSendNotification);
}
