/*
 * Computes new places for groups of device icons and writes them through
 * DeviceIcon::setPosition(), and builds the menus that offer these layouts. Positions and sizes
 * are fractions of the panel. Row, column and grid layouts take their spacing from the first icon
 * and their origin from the group's extreme corners, squeezing the spacing when the run would pass
 * the panel's limit. The order of the icon vector decides which icon gets which slot. The extremes
 * are measured before the first move, since each setPosition() changes the coordinates they come
 * from.
 */
#include "editor/devices/IconArrangement.h"

#include "editor/devices/DeviceIcon.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
namespace icon_arrangement_detail
{
/** The steps from one icon to the next, taken from the first icon, and the limits they keep to. */
struct Steps
{
    float dx = 0.0f, dy = 0.0f, rightLimit = 1.0f, bottomLimit = 1.0f;
};

/** The smallest and largest top-left corner of the icons (starting at 1 and 0). */
struct Corners
{
    float minX = 1.0f, minY = 1.0f, maxX = 0.0f, maxY = 0.0f;
};

float heightOf (DeviceIcon& icon)
{
    icon.readPanelSize();
    return icon.getHeightFraction();
}

float widthOf (DeviceIcon& icon)
{
    // The width fraction depends on the panel's height ÷ width, so the size has to be refreshed
    // before it is asked for.
    icon.readPanelSize();
    return icon.getWidthFraction();
}

// Only the first icon is measured, so larger icons later in the list do not widen the spacing. The
// label adds to the width when showLbl is 2 and to the height when it is 1. An icon 0.05 wide
// without a label at its side gives dx = 0.055 and rightLimit = 0.945, which leaves one step free
// at the right edge.
Steps stepsFrom (DeviceIcon& first)
{
    const float w = widthOf (first) + (first.showLbl == 2 ? first.labelWidth : 0.0f);
    const float h = heightOf (first) + (first.showLbl == 1 ? first.labelHeight : 0.0f);

    Steps steps;
    steps.dx = (float) (1.1 * (double) w);
    steps.dy = (float) (1.15 * (double) h);
    steps.rightLimit = 1.0f - steps.dx;
    steps.bottomLimit = 1.0f - steps.dy;
    return steps;
}

// Looks at top-left corners only, not at the icons' sizes. An empty list returns the starting
// values, with the minimum above the maximum.
Corners cornersOf (const std::vector<DeviceIcon*>& icons)
{
    Corners c;

    for (auto* icon : icons)
    {
        c.minX = std::min (c.minX, icon->x);
        c.minY = std::min (c.minY, icon->y);
        c.maxX = std::max (c.maxX, icon->x);
        c.maxY = std::max (c.maxY, icon->y);
    }

    return c;
}

// Needs a non-empty list, because the angle step divides by its size. The bounding box here
// includes the icons' widths and heights, unlike cornersOf().
void placeInCircle (const std::vector<DeviceIcon*>& icons)
{
    float left = 1.0f, top = 1.0f, right = 0.0f, bottom = 0.0f;

    for (auto* icon : icons)
    {
        left = std::min (left, icon->x);
        top = std::min (top, icon->y);
        right = std::max (right, icon->x + widthOf (*icon));
        bottom = std::max (bottom, icon->y + heightOf (*icon));
    }

    const float cx = (left + right) / 2.0f;
    const float cy = (top + bottom) / 2.0f;
    // The mean of half the box's width and half its height: a box of 0.4 by 0.2 gives (0.2 + 0.1)
    // ÷ 2 = 0.15.
    const float radius = ((right - left) / 2.0f + (bottom - top) / 2.0f) / 2.0f;
    const float step = juce::MathConstants<float>::twoPi / (float) icons.size();

    for (size_t i = 0; i < icons.size(); ++i)
    {
        // Starts at twelve o'clock and, as y runs down, goes clockwise: four icons land at the
        // top, right, bottom and left.
        const float angle = -juce::MathConstants<float>::halfPi + (float) i * step;
        icons[i]->setPosition (cx + radius * std::cos (angle), cy + radius * std::sin (angle));
    }
}
} // namespace icon_arrangement_detail
} // namespace

namespace icon_layout
{

juce::PopupMenu makeLayoutMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Layout");
    menu.addSeparator();
    // Each item id is firstLayoutItem plus the arrangement's value, so subtracting firstLayoutItem
    // from the chosen id gives the Arrangement back.
    menu.addItem (firstLayoutItem + (int) Arrangement::row, "Horizontal");
    menu.addItem (firstLayoutItem + (int) Arrangement::column, "Vertical");
    menu.addItem (firstLayoutItem + (int) Arrangement::grid, "Grid");
    menu.addItem (firstLayoutItem + (int) Arrangement::circle, "Circle");
    return menu;
}

bool arrangeSelection (const std::vector<DeviceIcon*>& icons, Arrangement kind)
{
    using namespace icon_arrangement_detail;

    const int n = (int) icons.size();

    // A grid also needs a row size, corner and direction, so it is refused here and done by
    // arrangeGrid(). The size check must come before front() below, which is undefined on an empty
    // vector.
    if (n < 2 || kind == Arrangement::grid)
        return false;

    auto steps = stepsFrom (*icons.front());
    const auto corners = cornersOf (icons);

    switch (kind)
    {
        case Arrangement::row:
            // With minX 0.1, dx 0.055 and 20 icons the run would reach 1.2, past 0.945, so dx
            // becomes 0.845 ÷ 20 = 0.04225 and the last icon sits at about 0.903. The limit keeps
            // the value derived from the unsqueezed step.
            if (corners.minX + (float) n * steps.dx > steps.rightLimit)
                steps.dx = (steps.rightLimit - corners.minX) / (float) n;

            for (int i = 0; i < n; ++i)
                icons[(size_t) i]->setPosition (corners.minX + (float) i * steps.dx, corners.minY);

            return true;

        case Arrangement::column:
            if (corners.minY + (float) n * steps.dy > steps.bottomLimit)
                steps.dy = (steps.bottomLimit - corners.minY) / (float) n;

            for (int i = 0; i < n; ++i)
                icons[(size_t) i]->setPosition (corners.minX, corners.minY + (float) i * steps.dy);

            return true;

        case Arrangement::circle:
            placeInCircle (icons);
            return true;

        case Arrangement::grid:
            break;
    }

    return false;
}

int defaultGridRowSize (int numIcons) noexcept
{
    // Rounds up towards a square grid: 9 icons give 3 per row, 10 give 4.
    return numIcons > 0 ? (int) std::ceil (std::sqrt ((double) numIcons)) : 0;
}

int parseGridRowSize (const juce::String& text)
{
    // Reads leading digits, so "4 each" gives 4 and text without a number gives 0. The 64-bit read
    // lets a value above INT_MAX be rejected instead of wrapping. The result 0 is one that
    // isValidGridRowSize() refuses.
    const auto value = text.trim().getLargeIntValue();
    return value > 0 && value <= INT_MAX ? (int) value : 0;
}

bool isValidGridRowSize (int rowSize, int numIcons) noexcept
{
    // Demands at least two icons per row and more than one row, so fewer than three icons have no
    // valid row size.
    return rowSize >= 2 && rowSize <= numIcons - 1;
}

bool arrangeGrid (const std::vector<DeviceIcon*>& icons, int rowSize, GridCorner corner, GridDirection direction)
{
    using namespace icon_arrangement_detail;

    const int n = (int) icons.size();

    if (!isValidGridRowSize (rowSize, n))
        return false;

    // Rounds up, so 7 icons with 3 per row need 3 rows. The check above has already ruled out a
    // zero divisor.
    const int rows = (n + rowSize - 1) / rowSize;
    auto steps = stepsFrom (*icons.front());
    const auto corners = cornersOf (icons);

    if (corners.minX + steps.dx * (float) rowSize > steps.rightLimit)
        steps.dx = (steps.rightLimit - corners.minX) / (float) rowSize;

    if (corners.minY + steps.dy * (float) rows > steps.bottomLimit)
        steps.dy = (steps.bottomLimit - corners.minY) / (float) rows;

    const bool fromRight = corner == GridCorner::topRight || corner == GridCorner::bottomRight;
    const bool fromBottom = corner == GridCorner::bottomLeft || corner == GridCorner::bottomRight;
    const float startX = fromRight ? corners.maxX : corners.minX;
    const float startY = fromBottom ? corners.maxY : corners.minY;
    // The signs point away from the starting corner. The steps are not const because the zigzag
    // directions flip them.
    float sx = fromRight ? -steps.dx : steps.dx;
    float sy = fromBottom ? -steps.dy : steps.dy;
    float x = startX, y = startY;

    for (int i = 0; i < n; ++i)
    {
        icons[(size_t) i]->setPosition (x, y);
        const int placed = i + 1;

        switch (direction)
        {
            case GridDirection::horizontal:
                x += sx;

                if (placed % rowSize == 0)
                {
                    x = startX;
                    y += sy;
                }
                break;

            case GridDirection::horizontalZigZag:
                if (placed % rowSize == 0)
                {
                    // The next row starts directly below the icon just placed and runs back: with
                    // three per row the columns go 0, 1, 2, then 2, 1, 0. That is why x stays put
                    // on this step.
                    y += sy;
                    sx = -sx;
                }
                else
                {
                    x += sx;
                }
                break;

            case GridDirection::vertical:
                y += sy;

                // Columns break after rows icons, not rowSize. Since rows × rowSize is at least n,
                // no more than rowSize columns result.
                if (placed % rows == 0)
                {
                    y = startY;
                    x += sx;
                }
                break;

            case GridDirection::verticalZigZag:
                if (placed % rows == 0)
                {
                    x += sx;
                    sy = -sy;
                }
                else
                {
                    y += sy;
                }
                break;
        }
    }

    return true;
}

juce::PopupMenu makeAlignmentMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Vertical align");
    // These ids are the Alignment values themselves, which alignSelection() casts back, so the two
    // must stay in step.
    menu.addItem ((int) Alignment::top, "Top");
    menu.addItem ((int) Alignment::verticalCentre, "Centre");
    menu.addItem ((int) Alignment::bottom, "Bottom");
    menu.addSeparator();
    menu.addSectionHeader ("Horizontal align");
    menu.addItem ((int) Alignment::left, "Left");
    menu.addItem ((int) Alignment::horizontalCentre, "Centre");
    menu.addItem ((int) Alignment::right, "Right");
    menu.addSeparator();
    menu.addSectionHeader ("Space evenly");
    menu.addItem ((int) Alignment::spaceHorizontally, "Horizontal");
    menu.addItem ((int) Alignment::spaceVertically, "Vertical");
    menu.addSeparator();
    return menu;
}

void alignSelection (const std::vector<DeviceIcon*>& icons, int alignmentId)
{
    using namespace icon_arrangement_detail;

    // Taken once before the loop, so icons already moved do not shift the target for the rest.
    const auto c = cornersOf (icons);
    const float midX = (c.minX + c.maxX) / 2.0f;
    const float midY = (c.minY + c.maxY) / 2.0f;
    const int n = (int) icons.size();

    for (int i = 0; i < n; ++i)
    {
        auto& icon = *icons[(size_t) i];
        const float h = heightOf (icon);
        const float w = widthOf (icon);
        float x = icon.x, y = icon.y;

        switch ((Alignment) alignmentId)
        {
            case Alignment::top:
                y = c.minY;
                break;
            case Alignment::verticalCentre:
                y = midY - h / 2.0f;
                break;
            case Alignment::bottom:
                y = c.maxY - h;
                break;
            case Alignment::left:
                x = c.minX;
                break;
            case Alignment::horizontalCentre:
                x = midX - w / 2.0f;
                break;
            case Alignment::right:
                x = c.maxX - w;
                break;

            case Alignment::spaceHorizontally:
                if (n < 2)
                    return;

                // Slots follow list order, not the icons' present left-to-right order. From 0.1 to
                // 0.7 four icons get 0.1, 0.3, 0.5 and 0.7; the check above keeps n - 1 from being
                // zero.
                x = c.minX + (float) i * (c.maxX - c.minX) / (float) (n - 1);
                break;

            case Alignment::spaceVertically:
                if (n < 2)
                    return;

                y = c.minY + (float) i * (c.maxY - c.minY) / (float) (n - 1);
                break;

            default:
                // An id that matches no alignment ends the call at the first icon, before anything
                // has moved.
                return;
        }

        icon.setPosition (x, y);
    }
}

bool arrangeAllIcons (const std::vector<DeviceIcon*>& icons, std::vector<DeviceIcon*>& selection)
{
    // The selection is rebuilt in the order of icons, and this happens even when the function then
    // returns false. The two arguments must be different vectors, since clearing one would
    // otherwise empty the other.
    selection.clear();

    for (auto* icon : icons)
        icon->setSelected (true, selection);

    const int n = (int) icons.size();

    if (n < 2)
        return false;

    const int cols = (int) std::ceil (std::sqrt ((double) n));
    const int rows = (n + cols - 1) / cols;

    // Two icons give two columns and stop here, so a layout takes at least three.
    if (cols < 2 || n <= cols)
        return false;

    // The cells share the middle 0.8 of the panel, leaving a margin of 0.1 on each side, whatever
    // the icons' old places or sizes. Five icons make 3 columns and 2 rows; the last, in column 1
    // and row 1, is set to (0.5, 0.7).
    const double cellWidth = 0.8 / cols;
    const double cellHeight = 0.8 / rows;

    for (int i = 0; i < n; ++i)
    {
        const int column = i % cols;
        const int row = i / cols;
        icons[(size_t) i]->setPosition ((float) (0.1 + column * cellWidth + cellWidth / 2.0),
                                        (float) (0.1 + row * cellHeight + cellHeight / 2.0));
    }

    return true;
}

} // namespace icon_layout
