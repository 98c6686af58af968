/*
 * Turns a click into a menu of fixture files and the chosen item back into a path. Each click
 * builds the menu anew and fills a map from item id to path; the answer arrives in a callback as
 * an id, which menuChosen() looks up in that map. The callback holds only a weak reference, so an
 * answer that comes after the button has gone is dropped.
 */
#include "editor/devices/panel/FixButton.h"

#include "engine/files/Files.h"
#include "surface/dmx/FixtureMenu.h"

namespace
{
namespace fix_button_detail
{
constexpr int firstItemId = 1000;
} // namespace fix_button_detail
} // namespace

FixButton::FixButton (platform::DialogOwner* owner) : dialogOwner (owner)
{
    setName ("FixButton");
    setButtonText (initialText);
    addListener (this);
}

FixButton::~FixButton()
{
    removeListener (this);
}

juce::String FixButton::fixtureNameOf (const juce::String& path)
{
    const auto file = path.contains ("/") ? path.fromLastOccurrenceOf ("/", false, false) : path;
    // "Wash/Spot.dmx" gives "Spot.dmx" and then "Spot"; a bare ".dmx" has just four characters and
    // gives an empty name.
    return file.length() > 4 ? file.dropLastCharacters (4) : juce::String();
}

void FixButton::buttonClicked (juce::Button*)
{
    const auto folder = dataFolderPath() + "/DmxLibrary/";

    gui::MenuRequest request;
    // The ids start again at 1000 on each click, so entries of the previous menu must go first.
    menuPaths.clear();
    subMenus.clear();
    int nextId = fix_button_detail::firstItemId;
    buildFixtureMenu (request.menu, folder, menuPaths, subMenus, nextId);
    request.target = this;
    request.owner = dialogOwner;

    juce::WeakReference<FixButton> self (this);
    gui::getGuiDialogService().showMenu (request,
                                         [self] (int itemId)
                                         {
                                             if (self != nullptr)
                                                 self->menuChosen (itemId);
                                         });
}

void FixButton::menuChosen (int itemId)
{
    const auto found = menuPaths.find (itemId);

    // An id below 1000 or missing from the map leaves the earlier choice and the button text as
    // they were.
    if (itemId < fix_button_detail::firstItemId || found == menuPaths.end())
        return;

    lastPath = found->second;
    setButtonText (chosenPrefix + fixtureNameOf (lastPath));

    if (onChosen != nullptr)
        onChosen (lastPath); // last: the dialog may end, and delete this button, from here
}
