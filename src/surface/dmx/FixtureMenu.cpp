/*
 * Turns a folder tree into nested popup menus by recursion. Each level lists and sorts its
 * entries, adds files as items and folders as sub-menus, and passes on the same id map, sub-menu
 * list and id counter, so an id is unique over the whole tree.
 */
#include "surface/dmx/FixtureMenu.h"

#include "surface/look/PopupLF.h"

#include <algorithm>

namespace
{
/** The folder's direct children, hidden ones left out, in the order of their paths ignoring case. */
juce::Array<juce::File> listEntries (const juce::String& folder)
{
    auto entries = juce::File (folder).findChildFiles (
        juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*");

    std::stable_sort (entries.begin(), entries.end(),
                      [] (const juce::File& a, const juce::File& b)
                      {
                          const auto order = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
                          // Paths that differ only in case, such as "a.dmx" and "A.dmx", compare
                          // equal above; the case-sensitive order then decides, so the ids do not
                          // depend on the order in which the file system reports them.
                          return order != 0 ? order < 0 : a.getFullPathName() < b.getFullPathName();
                      });

    return entries;
}

void fill (juce::PopupMenu& menu, const juce::String& folder, std::map<int, juce::String>& ids,
           std::vector<std::unique_ptr<juce::PopupMenu>>& subMenus, int& nextId, int depth)
{
    for (const auto& entry : listEntries (folder))
    {
        const auto name = entry.getFileName();
        const auto path = folder + "/" + name;

        if (!entry.exists() || entry.isHidden())
            continue; // a dangling link, or attributes that cannot be read

        if (entry.isDirectory())
        {
            if (entry.isSymbolicLink() || depth >= maxFixtureMenuDepth)
                continue;

            auto subMenu = std::make_unique<juce::PopupMenu>();
            PopupLF::applyTo (*subMenu);

            const auto idsBefore = nextId;
            fill (*subMenu, path, ids, subMenus, nextId, depth + 1);

            // A file at any depth below raises the shared counter, so an unchanged counter means
            // an empty branch.
            if (nextId == idsBefore)
                continue;

            menu.addSubMenu (name, *subMenu, true);
            subMenus.push_back (std::move (subMenu));
        }
        else if (name.contains (".dmx"))
        {
            const auto id = nextId++;
            menu.addItem (id, entry.getFileNameWithoutExtension(), true, false);
            ids[id] = path;
        }
    }
}
} // namespace

void buildFixtureMenu (juce::PopupMenu& menu, const juce::String& folder, std::map<int, juce::String>& ids,
                       std::vector<std::unique_ptr<juce::PopupMenu>>& subMenus, int& nextId)
{
    fill (menu, folder, ids, subMenus, nextId, 0);
}
