/*
 * Turns a folder tree of scripts into a popup menu and runs the script behind the chosen item. The
 * walk hands out item ids and records each script's path under its id; when the answer comes, the
 * id is looked up in that map and the path goes to runMacro. That stores the script in two
 * file-level strings, which the next menu build reads to put it first. The strings have no lock,
 * so everything here belongs on one thread.
 */
#include "editor/MacroMenu.h"

#include "gui/GuiDialogService.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "scripting/ScriptInterpreter.h"
#include "surface/look/PopupLF.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace macroMenu
{
namespace
{
juce::String lastPath, lastName;

bool isHidden (const juce::String& name)
{
    return name.startsWithChar ('.');
}

/** The folder's path with every link resolved, for telling whether the walk has been there. */
std::string realPathOf (const juce::File& folder)
{
    // With an error code canonical does not throw; a path that cannot be resolved stands for
    // itself.
    std::error_code error;
    const auto path = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    return error ? folder.getFullPathName().toStdString() : path.string();
}

int addEntries (juce::PopupMenu& menu, const juce::File& folder, const juce::File& macrosRoot, PathMap& paths,
                int& nextId, std::set<std::string>& foldersEntered)
{
    const auto realPath = realPathOf (folder);

    // The set holds the folders between the start and this one, not every folder seen, so a match
    // means that a link has led back to an ancestor.
    if (!foldersEntered.insert (realPath).second)
    {
        platform::log ("Macros menu: \"" + folder.getFullPathName() + "\" leads back into itself; not entered again");
        return 0;
    }

    auto entries =
        folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::yes);
    // The sort fixes the order, which the file search does not promise; it is by character code,
    // so "Zoom.py" comes before "alpha.py".
    std::sort (entries.begin(), entries.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compare (b.getFullPathName()) < 0; });

    int added = 0;

    for (const auto& entry : entries)
    {
        const auto name = entry.getFileName();

        if (isHidden (name))
            continue;

        const bool isFolder = entry.isDirectory();

        if (isFolder && name == "__pycache__")
            continue;

        // "Python" and "System" skip this branch and then fail the ".py" test below, so they are
        // neither walked nor listed.
        if (isFolder && name != "Python" && name != "System")
        {
            juce::PopupMenu subMenu;
            // nextId and paths are passed by reference through the recursion, so ids stay unique
            // across all sub-menus of one menu.
            const int subItems = addEntries (subMenu, entry, macrosRoot, paths, nextId, foldersEntered);

            if (subItems > 0)
            {
                menu.addSubMenu (name, subMenu);
                added += subItems;
            }

            continue;
        }

        if (!name.contains (".py"))
            continue;

        const int id = nextId++;
        menu.addItem (id, entry.getFileNameWithoutExtension());
        // Relative to the root, not to the current folder, because runMacro resolves it from the
        // "Macros" folder.
        paths[id] = entry.getRelativePathFrom (macrosRoot);
        ++added;
    }

    // Leaving the folder takes it out of the set, so a sibling link to the same folder is still
    // listed; only loops are cut.
    foldersEntered.erase (realPath);
    return added;
}
} // namespace

juce::File macrosFolder()
{
    return platform::dataFolder().getChildFile ("Macros");
}

int buildMacroMenu (juce::PopupMenu& menu, const juce::File& folder, const juce::File& macrosRoot, PathMap& paths,
                    int& nextId)
{
    int added = 0;

    // The last macro takes id 1 and the folder's items go on from 2, so its script can appear
    // twice, under two ids with the same path.
    if (nextId == 1 && lastName.isNotEmpty())
    {
        menu.addItem (1, lastName);
        menu.addSeparator();
        paths[1] = lastPath;
        nextId = 2;
        ++added;
    }

    std::set<std::string> foldersEntered;
    return added + addEntries (menu, folder, macrosRoot, paths, nextId, foldersEntered);
}

void runMacroMenu (bool popupLook, platform::DialogOwner* owner, juce::Component* target)
{
    gui::MenuRequest request;
    request.target = target;
    request.owner = owner;
    request.standardItemHeight = itemHeight;

    if (popupLook)
        PopupLF::applyTo (request.menu);

    // The paths go with the answer: the menu may be answered after a newer one was built.
    auto paths = std::make_shared<PathMap>();
    int nextId = 1;
    const auto root = macrosFolder();
    buildMacroMenu (request.menu, root, root, *paths, nextId);

    gui::getGuiDialogService().showMenu (request,
                                         [paths] (int itemId)
                                         {
                                             // JUCE menus answer 0 when dismissed without a
                                             // choice, which is why ids start at 1.
                                             if (itemId <= 0)
                                                 return;

                                             if (const auto found = paths->find (itemId); found != paths->end())
                                                 runMacro (found->second);
                                         });
}

void runMacro (const juce::String& relativePath)
{
    const auto script = macrosFolder().getChildFile (relativePath);

    // The file may have been removed between building the menu and choosing the item.
    if (!script.existsAsFile())
        platform::log ("Macros menu: the script \"" + script.getFullPathName() + "\" is gone; nothing run");
    else
        runScriptFile (script.getFullPathName());

    // Both branches lead here, so the script is remembered even when it was not found.
    lastPath = relativePath;
    lastName = script.getFileNameWithoutExtension();
}

const juce::String& getLastMacroPath()
{
    return lastPath;
}

const juce::String& getLastMacroName()
{
    return lastName;
}

void clearLastMacro()
{
    lastPath.clear();
    lastName.clear();
}
} // namespace macroMenu
