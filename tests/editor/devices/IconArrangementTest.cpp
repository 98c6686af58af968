/*
 * Checks the icon layout menus and the limits on grid row sizes. Menus are flattened into text
 * lines, so one comparison covers order, ids, headers and separators. Row sizes are followed from
 * typed text through parsing and validation to the arranging call, which must refuse a bad size
 * and leave the heads' positions as they were. The last checks pass empty icon lists to the
 * arranging and aligning functions.
 */
#include "DeviceTestRig.h"

#include "editor/devices/IconArrangement.h"
#include "gui/GuiTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using lumora::test::DeviceTestRig;

namespace
{
namespace icon_arrangement_test
{
/** The menu as lines: "header Layout", "separator", "2 Horizontal"... */
std::vector<std::string> linesOf (const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;

    // The iterator starts before the first item, so next() has to succeed before getItem() may be
    // called.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSectionHeader)
            lines.push_back ("header " + item.text.toStdString());
        else if (item.isSeparator)
            lines.push_back ("separator");
        else
            lines.push_back (std::to_string (item.itemID) + " " + item.text.toStdString());
    }

    return lines;
}

} // namespace icon_arrangement_test
} // namespace

/** The fixture of this file's cases. */
class IconArrangementTest : public lumora::test::GuiTest
{
};

TEST_F (IconArrangementTest, MenusListTheirItemsWithTheirIds)
{
    using icon_arrangement_test::linesOf;

    EXPECT_EQ (
        linesOf (icon_layout::makeLayoutMenu()),
        (std::vector<std::string>{"header Layout", "separator", "2 Horizontal", "3 Vertical", "4 Grid", "5 Circle"}));

    // The two "Centre" entries differ only in id, 3 for vertical and 6 for horizontal; the menu
    // also ends with a separator.
    EXPECT_EQ (linesOf (icon_layout::makeAlignmentMenu()),
               (std::vector<std::string>{"header Vertical align", "2 Top", "3 Centre", "4 Bottom", "separator",
                                         "header Horizontal align", "5 Left", "6 Centre", "7 Right", "separator",
                                         "header Space evenly", "8 Horizontal", "9 Vertical", "separator"}));
}

TEST_F (IconArrangementTest, GridRowSizesAreCheckedBeforeAnythingIsDividedByThem)
{
    struct Case
    {
        const char* text;
        int parsed;
        bool validForFive;
    };

    // Parsing and validity are separate: "5" parses to 5 but is refused for five icons, where 2 to
    // 4 pass. 4294967298 is 2^32 + 2, which would wrap to an acceptable 2 in 32 bits, so it must
    // give 0.
    const Case cases[] = {
        {"2", 2, true},    {" 4 ", 4, true}, {"3 rows", 3, true},      {"1", 1, false},
        {"5", 5, false},   {"6", 6, false},  {"0", 0, false},          {"", 0, false},
        {"abc", 0, false}, {"-3", 0, false}, {"4294967298", 0, false}, {"99999999999999999999", 0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const int size = icon_layout::parseGridRowSize (c.text);
        EXPECT_EQ (size, c.parsed);
        EXPECT_EQ (icon_layout::isValidGridRowSize (size, 5), c.validForFive);
    }

    // These values match the square root rounded up: 5 gives 2.24, so 3; 9 gives exactly 3; 10
    // gives 3.16, so 4.
    EXPECT_EQ (icon_layout::defaultGridRowSize (5), 3);
    EXPECT_EQ (icon_layout::defaultGridRowSize (9), 3);
    EXPECT_EQ (icon_layout::defaultGridRowSize (10), 4);
    EXPECT_EQ (icon_layout::defaultGridRowSize (0), 0);

    // A refused row size moves nothing, whatever the icons.
    DeviceTestRig rig (600, 400);
    std::vector<DeviceIcon*> icons;

    for (int i = 0; i < 5; ++i)
        icons.push_back (&rig.addIcon (rig.addHead (0.1f * (float) i, 0.2f)));

    // The sizes go straight to arrangeGrid without the parser, so it has to do its own range
    // check.
    for (int bad : {0, 1, 5, 6, -1})
        EXPECT_FALSE (icon_layout::arrangeGrid (icons, bad, icon_layout::GridCorner::topLeft,
                                                icon_layout::GridDirection::horizontal));

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ (rig.heads[(size_t) i]->xpos, 0.1f * (float) i);
        EXPECT_FLOAT_EQ (rig.heads[(size_t) i]->ypos, 0.2f);
    }

    // Nothing to arrange: no division by a count of zero either.
    const std::vector<DeviceIcon*> none;
    EXPECT_FALSE (icon_layout::arrangeSelection (none, icon_layout::Arrangement::circle));
    EXPECT_FALSE (
        icon_layout::arrangeGrid (none, 2, icon_layout::GridCorner::topLeft, icon_layout::GridDirection::horizontal));
    // No result is returned here; the check is that the call copes with an empty list.
    icon_layout::alignSelection (none, (int) icon_layout::Alignment::spaceHorizontally);
    // Starts with one icon, so an empty selection afterwards proves the call cleared it even
    // though it returned false.
    std::vector<DeviceIcon*> selection{icons.front()};
    EXPECT_FALSE (icon_layout::arrangeAllIcons (none, selection));
    EXPECT_TRUE (selection.empty()) << "the whole-plan grid starts from an empty selection";
}
