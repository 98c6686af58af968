// The device panel's arrangements (the "Layout" and alignment menus, the grid dialog, the whole
// plan) and its link to the "Beam properties" window.

#include "editor/devices/panel/DevicePanel.h"

#include "dmx/fixtures/DmxFixtures.h"
#include "editor/devices/BeamWindow.h"
#include "editor/devices/DeviceIcon.h"
#include "editor/devices/IconArrangement.h"
#include "gui/GuiDialogService.h"
#include "platform/DialogService.h"

#include <cmath>

// Arranges the panel's icons and carries values between the selection and the beam window. The
// forms and menus answer through callbacks, so what must survive the wait is kept as a weak
// reference to the panel and, for the grid and alignment, as (first channel, head number) keys
// instead of icon pointers. The callback turns the keys back into icons, hands them to
// icon_layout, and ends in the shared step that marks the configuration dirty and redraws. The
// beam window exists only while open, and its pointer doubles as the open or closed state.
std::vector<std::pair<int, int>> DevicePanel::selectionKeys() const
{
    std::vector<std::pair<int, int>> keys;

    for (auto* icon : selection)
    {
        // Icons can share a first channel, so the head number counts the earlier icons in the
        // panel's list with the same channel. With channels 1, 10, 10, 20 the third icon gets the
        // key (10, 1) and the second (10, 0).
        int head = 0;

        for (auto& other : icons)
        {
            if (other.get() == icon)
                break;

            if (other->firstChannel == icon->firstChannel)
                ++head;
        }

        keys.emplace_back (icon->firstChannel, head);
    }

    return keys;
}

// Keeps the order of the keys and drops those that findIcon no longer resolves, so the result can
// be shorter than the input or empty. Callers must count the returned icons, not the keys.
std::vector<DeviceIcon*> DevicePanel::iconsFor (const std::vector<std::pair<int, int>>& keys) const
{
    std::vector<DeviceIcon*> found;

    for (const auto& key : keys)
        if (auto* icon = findIcon (key.first, key.second))
            found.push_back (icon);

    return found;
}

void DevicePanel::afterArranging()
{
    configDirty = true;
    renderIconImage();
    updateSelectionBounds();
}

void DevicePanel::arrangeSelection (int kind)
{
    const auto chosen = selection;

    // Fewer than two icons have no arrangement relative to each other, so a single new fixture
    // coming from patchFixtures stays where it is and opens no grid form.
    if (chosen.size() < 2)
        return;

    // Only the grid needs more input. The other kinds are placed at once, while the copied
    // pointers are still valid.
    if (kind != (int) icon_layout::Arrangement::grid)
    {
        icon_layout::arrangeSelection (chosen, (icon_layout::Arrangement) kind);
        afterArranging();
        return;
    }

    platform::FormRequest form;
    form.title = "Grid layout";
    form.fields = {
        platform::FormField::textField ("rowsize", "Row size",
                                        juce::String (icon_layout::defaultGridRowSize ((int) chosen.size()))),
        platform::FormField::choiceField ("corner", "Start corner",
                                          {"Top left", "Top right", "Bottom left", "Bottom right"}),
        platform::FormField::choiceField ("layout", "Direction",
                                          {"Horizontal", "Horizontal zig-zag", "Vertical", "Vertical zig-zag"}),
    };
    form.owner = &dialogs;

    juce::WeakReference<DevicePanel> self (this);
    // Taken before the form opens, because the icons may be rebuilt before the answer comes and
    // raw pointers would then dangle.
    const auto keys = selectionKeys();

    platform::getDialogService().showForm (
        form,
        [self, keys] (const platform::FormAnswer& answer)
        {
            if (self == nullptr)
                return;

            if (answer.buttonIndex == 0)
            {
                const auto placed = self->iconsFor (keys);
                const int rowSize = icon_layout::parseGridRowSize (answer.getText ("rowsize"));

                // The row size is checked against the icons found now, which may be fewer than
                // when the form opened.
                if (!icon_layout::isValidGridRowSize (rowSize, (int) placed.size()))
                {
                    platform::showMessageBox (platform::DialogIcon::warning, {}, icon_layout::invalidRowSizeMessage, {},
                                              &self->dialogs);
                    return;
                }

                // An answer without a choice is negative, and jmax turns it into index 0: top
                // left, horizontal. The choice lists above must therefore keep the order of the
                // two enums.
                icon_layout::arrangeGrid (placed, rowSize,
                                          (icon_layout::GridCorner) juce::jmax (0, answer.getChoice ("corner")),
                                          (icon_layout::GridDirection) juce::jmax (0, answer.getChoice ("layout")));
            }

            self->afterArranging();
        });
}

void DevicePanel::arrangeAllIcons()
{
    std::vector<DeviceIcon*> all;

    for (auto& icon : icons)
        all.push_back (icon.get());

    if (icon_layout::arrangeAllIcons (all, selection))
    {
        configDirty = true;
        deselectAll();
    }

    renderIconImage();
    updateSelectionBounds();
}

void DevicePanel::layoutMenu()
{
    gui::MenuRequest request;
    request.menu = icon_layout::makeLayoutMenu();
    request.target = buttons[layoutButton];
    request.owner = &dialogs;
    juce::WeakReference<DevicePanel> self (this);

    gui::getGuiDialogService().showMenu (request,
                                         [self] (int chosen)
                                         {
                                             // The item id minus firstLayoutItem is the
                                             // arrangement kind; smaller ids are ignored. No keys
                                             // are captured here, so the selection at the moment
                                             // of choosing is the one arranged.
                                             if (self != nullptr && chosen >= icon_layout::firstLayoutItem)
                                                 self->arrangeSelection (chosen - icon_layout::firstLayoutItem);
                                         });
}

void DevicePanel::alignMenu()
{
    if (selection.empty())
    {
        platform::showMessageBox (platform::DialogIcon::warning, {}, icon_layout::selectFirstMessage, {}, &dialogs);
        return;
    }

    gui::MenuRequest request;
    request.menu = icon_layout::makeAlignmentMenu();
    request.target = buttons[cropButton];
    request.owner = &dialogs;
    juce::WeakReference<DevicePanel> self (this);
    const auto keys = selectionKeys();

    gui::getGuiDialogService().showMenu (request,
                                         [self, keys] (int chosen)
                                         {
                                             if (self == nullptr)
                                                 return;

                                             icon_layout::alignSelection (self->iconsFor (keys), chosen);
                                             self->updateSelectionBounds();
                                             self->placeToolbar();
                                             self->afterArranging();
                                         });
}

//==============================================================================
bool DevicePanel::beamWindowShowing() const
{
    return beamWindow != nullptr && beamWindow->isVisible();
}

void DevicePanel::toggleBeamWindow()
{
    if (beamWindow != nullptr)
    {
        // Closing destroys the window instead of hiding it, so the next toggle builds a new one.
        beamWindow.reset();
        panelImageStale = true;
        repaint();
        return;
    }

    beamWindow = std::make_unique<BeamWindow> (*this);
    beamWindow->setVisible (true);
    // The window is placed in screen coordinates, 10 pixels in from the panel's top left corner.
    const auto origin = getScreenPosition();
    beamWindow->setBounds (origin.x + 10, origin.y + 10, BeamWindow::openWidth, BeamWindow::openHeight);
    syncBeamWindow();
}

void DevicePanel::syncBeamWindow()
{
    // An empty selection leaves the values already in the window untouched.
    if (beamWindow == nullptr || selection.empty())
        return;

    beamWindow->loadSelection (selection);
}

void DevicePanel::applyBeamWindowChanges()
{
    if (beamWindow == nullptr)
        return;

    for (auto* icon : selection)
        beamWindow->applyTo (*icon);

    // Cleared once after the loop, so that each selected icon is given the same pending changes.
    beamWindow->clearChanges();
    renderIconImage();
    configDirty = true;
}
