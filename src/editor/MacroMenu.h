#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace platform
{
class DialogOwner;
}

/**
    The Macros menu: a popup menu of the Python scripts in the data folder's "Macros" folder, which
    runs the chosen one. The Controls tab's "Macros" button and a control that presses the DMX
    universe's "Macros" parameter open it.

    What it lists, folder by folder, in the order of the entries' full paths (plain character
    order), items and sub-menus mixed:
    - every file whose name contains ".py", as an item named after the file without its last
      extension;
    - every sub-folder, as a sub-menu of what it lists in turn, when it lists anything;
    - not: hidden files and folders (a leading dot), "__pycache__" folders, and the folders "Python"
      and "System" (the scripts' modules and the start-up script), nor anything else.
    A folder that leads back to one the walk is already in (a link) is not entered again.

    The script last run from the menu comes first, with a separator after it, for as long as the
    process runs.

    Message thread only.
*/
namespace macroMenu
{
/** The item ids of a menu and the paths of their scripts, relative to the "Macros" folder. */
using PathMap = std::map<int, juce::String>;

/** The "Macros" folder of the data folder. */
juce::File macrosFolder();

/**
    Adds the entries of the folder to the menu with ids from nextId on (which it advances), and the
    path of each item's script, relative to macrosRoot, to paths. On a first call (nextId 1) the
    last macro comes first. Returns the number of items added, sub-menus' included.
*/
int buildMacroMenu (juce::PopupMenu& menu, const juce::File& folder, const juce::File& macrosRoot, PathMap& paths,
                    int& nextId);

/**
    Shows the Macros menu (with the editor's popup look when popupLook is set), dropping from target
    (null: at the mouse pointer), and runs the chosen script to its end on the message thread. The
    menu and its paths stay alive until the answer arrives; when owner goes first, the menu closes
    without running anything.
*/
void runMacroMenu (bool popupLook, platform::DialogOwner* owner, juce::Component* target = nullptr);

/**
    Runs the script at the path relative to the "Macros" folder, and remembers it as the last macro:
    its path and its file name without its extension.
*/
void runMacro (const juce::String& relativePath);

/** The last macro run from the menu (both empty before the first). */
const juce::String& getLastMacroPath();
const juce::String& getLastMacroName();

/** Forgets the last macro (for tests). */
void clearLastMacro();

/** The height of the menu's plain items. */
inline constexpr int itemHeight = 20;
} // namespace macroMenu
