#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

/**
    Fills a popup menu with the fixture-library files (".dmx") under a folder: one item per file,
    one sub-menu per folder that holds such a file somewhere below it.

    - The folder's entries are listed in the order of their paths compared ignoring case, folders
      and files mixed. Hidden entries and entries whose attributes cannot be read are skipped;
      so are symbolic links to folders (a link loop cannot recurse), and folders more than
      maxFixtureMenuDepth levels below the first.
    - A file whose name contains ".dmx" (exact case) gets the item id nextId, which is then
      incremented; the item's text is the file name without its last extension ("a.dmx.bak" shows
      as "a.dmx"), and ids maps the id to the file's path (folder + "/" + name). Ids are handed
      out depth first in listing order.
    - A folder is filled into a new sub-menu (with the PopupLF look) by the same rules; a sub-menu
      that received no file is dropped, else it is kept in subMenus and added to the menu under the
      folder's name.

    After the call, nextId minus its value before tells how many files were added. The caller owns
    the menu, the id map and the sub-menus, and keeps them until the menu has been dismissed.

    Message thread only (it builds menus); it reads the file system.
*/
void buildFixtureMenu (juce::PopupMenu& menu, const juce::String& folder, std::map<int, juce::String>& ids,
                       std::vector<std::unique_ptr<juce::PopupMenu>>& subMenus, int& nextId);

/** The deepest folder level below the first one that buildFixtureMenu() enters. */
constexpr int maxFixtureMenuDepth = 16;
