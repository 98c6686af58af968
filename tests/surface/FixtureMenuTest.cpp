// The fixture-library menu built from a real folder tree, and the popup menus' look.

#include "surface/dmx/FixtureMenu.h"
#include "surface/look/PopupLF.h"

#include "gui/GuiTest.h"

#include <unistd.h>

namespace lumora::test
{
namespace
{
/** One item of a menu as a line: "<id> <text>" for an item, "[<text>]" for a sub-menu, its items
    indented below it. */
void describe (const juce::PopupMenu& menu, juce::StringArray& lines, const juce::String& indent = {})
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_TRUE (item.isEnabled) << item.text;
        EXPECT_FALSE (item.isTicked) << item.text;

        if (item.subMenu != nullptr)
        {
            lines.add (indent + "[" + item.text + "]");
            describe (*item.subMenu, lines, indent + "  ");
        }
        else
        {
            lines.add (indent + juce::String (item.itemID) + " " + item.text);
        }
    }
}

class FixtureMenuTest : public GuiTest
{
protected:
    void SetUp() override { ASSERT_TRUE (folders.isValid()); }

    juce::File library() const { return folders.dataFolder().getChildFile ("DmxLibrary"); }

    /** Creates the file (and its folders) under the library folder. */
    void addFile (const juce::String& relativePath) const
    {
        const auto file = library().getChildFile (relativePath);
        ASSERT_TRUE (file.getParentDirectory().createDirectory()) << relativePath;
        ASSERT_TRUE (file.replaceWithText ("[Fixture]\n")) << relativePath;
    }

    void addFolder (const juce::String& relativePath) const
    {
        ASSERT_TRUE (library().getChildFile (relativePath).createDirectory()) << relativePath;
    }

    void addLink (const juce::String& relativePath, const juce::File& target) const
    {
        const auto link = library().getChildFile (relativePath);
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0)
            << relativePath;
    }

    std::map<int, juce::String> ids;
    std::vector<std::unique_ptr<juce::PopupMenu>> subMenus;
};

TEST_F (FixtureMenuTest, ListsFixtureFilesByNameIgnoringCaseDepthFirst)
{
    addFile ("Beta.dmx");
    addFile ("alpha.dmx");
    addFile ("a.dmx.bak");
    addFile ("Spot.DMX"); // ".dmx" in exact case only
    addFile ("notes.txt");
    addFile (".hidden.dmx"); // hidden entries are skipped
    addFile (".Hidden/inside.dmx");
    addFile ("gamma/g1.dmx");
    addFile ("gamma/deeper/G2.dmx");
    addFile ("empty/only/readme.txt"); // folders without fixture files add no sub-menu
    addFolder ("Nothing");
    addFile ("Zeta/z.dmx");
    addLink ("loop", library());                                  // a link loop: never followed
    addLink ("linked.dmx", library().getChildFile ("alpha.dmx")); // a link to a file is a file
    addLink ("broken.dmx", library().getChildFile ("missing.dmx"));

    juce::PopupMenu menu;
    int nextId = 1000;
    buildFixtureMenu (menu, library().getFullPathName(), ids, subMenus, nextId);

    juce::StringArray lines;
    describe (menu, lines);

    const juce::StringArray expected{
        "1000 a.dmx",  "1001 alpha", "1002 Beta",   "[gamma]", "  [deeper]",
        "    1003 G2", "  1004 g1",  "1005 linked", "[Zeta]",  "  1006 z",
    };
    EXPECT_EQ (lines.joinIntoString ("\n"), expected.joinIntoString ("\n"));
    EXPECT_EQ (nextId, 1007);

    const auto root = library().getFullPathName();
    const std::map<int, juce::String> expectedIds{
        {1000, root + "/a.dmx.bak"},           {1001, root + "/alpha.dmx"},    {1002, root + "/Beta.dmx"},
        {1003, root + "/gamma/deeper/G2.dmx"}, {1004, root + "/gamma/g1.dmx"}, {1005, root + "/linked.dmx"},
        {1006, root + "/Zeta/z.dmx"},
    };
    EXPECT_EQ (ids, expectedIds);
    EXPECT_EQ (subMenus.size(), 3u) << "gamma, deeper and Zeta";
}

TEST_F (FixtureMenuTest, AFolderWithoutFixtureFilesAddsNothing)
{
    addFile ("a/b/readme.txt");
    addFile ("a/c/Spot.DMX");
    addFolder ("d");

    juce::PopupMenu menu;
    int nextId = 1000;
    buildFixtureMenu (menu, library().getFullPathName(), ids, subMenus, nextId);

    EXPECT_EQ (menu.getNumItems(), 0);
    EXPECT_EQ (nextId, 1000);
    EXPECT_TRUE (ids.empty());
    EXPECT_TRUE (subMenus.empty());

    // A folder that does not exist adds nothing either.
    buildFixtureMenu (menu, library().getChildFile ("missing").getFullPathName(), ids, subMenus, nextId);
    EXPECT_EQ (menu.getNumItems(), 0);
    EXPECT_EQ (nextId, 1000);
}

TEST_F (FixtureMenuTest, StopsSixteenFoldersDown)
{
    juce::String path;

    for (int level = 1; level <= maxFixtureMenuDepth + 1; ++level)
    {
        path += "d" + juce::String (level) + "/";
        addFile (path + "level" + juce::String (level) + ".dmx");
    }

    juce::PopupMenu menu;
    int nextId = 1;
    buildFixtureMenu (menu, library().getFullPathName(), ids, subMenus, nextId);

    EXPECT_EQ (nextId, 1 + maxFixtureMenuDepth) << "levels 1 to 16 are listed, 17 is not";
    ASSERT_EQ (ids.size(), (size_t) maxFixtureMenuDepth);
    // Depth first: the deepest listed file comes first.
    EXPECT_TRUE (ids.begin()->second.endsWith ("/d16/level16.dmx")) << ids.begin()->second;
}

TEST_F (FixtureMenuTest, EveryMenuSharesOneLook)
{
    auto& look = PopupLF::getInstance();
    EXPECT_EQ (&look, &PopupLF::getInstance());
    EXPECT_EQ (look.getPopupMenuFont().getHeight(), 12.0f);
    EXPECT_FALSE (look.getPopupMenuFont().isBold());

    // Applying it to two menus makes nothing new.
    juce::PopupMenu first, second;
    PopupLF::applyTo (first);
    PopupLF::applyTo (second);
    EXPECT_EQ (&look, &PopupLF::getInstance());
}

} // namespace
} // namespace lumora::test
