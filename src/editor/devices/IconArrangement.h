#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class DeviceIcon;

/*
    The device panel's automatic placements of fixture icons: the four arrangements of its "Layout"
    menu (row, column, grid, circle), the alignment and spacing menu, and the square grid for the
    whole plan. Each works on the icons in the order given (the panel's selection order) and places
    them with DeviceIcon::setPosition(), so the heads hold the new plan at once. The panel marks its
    configuration dirty and redraws afterwards. Message thread only.

    Extents are fractions of the panel: an icon is scale × size high and (H ÷ W) × scale × size wide.
*/
namespace icon_layout
{

/** The arrangements of the "Layout" menu, by kind number. */
enum class Arrangement
{
    row = 0,
    column = 1,
    grid = 2,
    circle = 3
};

/** The item ids of the "Layout" menu: "Horizontal" .. "Circle" are 2 .. 5 (kind = id − 2). */
constexpr int firstLayoutItem = 2;

/** The "Layout" popup menu: header "Layout", a separator, "Horizontal", "Vertical", "Grid", "Circle". */
juce::PopupMenu makeLayoutMenu();

/**
    Places the icons in a row (kind 0), column (kind 1) or circle (kind 3) from their current
    extent, as the "Layout" menu does. With fewer than two icons, or for the grid (which needs its
    dialog's answers: arrangeGrid()), nothing changes. Whether anything was placed.
*/
bool arrangeSelection (const std::vector<DeviceIcon*>& icons, Arrangement kind);

/** Where the grid starts ("Start corner" of the grid dialog, in its order). */
enum class GridCorner
{
    topLeft = 0,
    topRight = 1,
    bottomLeft = 2,
    bottomRight = 3
};

/** How the grid fills ("Direction" of the grid dialog, in its order). */
enum class GridDirection
{
    horizontal = 0,
    horizontalZigZag = 1,
    vertical = 2,
    verticalZigZag = 3
};

/** The grid dialog's proposed row size for n icons: ceil(√n). */
int defaultGridRowSize (int numIcons) noexcept;

/**
    The row size typed into the grid dialog: its leading integer, or 0 (which no grid accepts)
    for text that is not a number, a negative number or one too large to be a row size.
*/
int parseGridRowSize (const juce::String& text);

/** The grid dialog's warning for a row size outside 2 .. n − 1. */
inline const char* const invalidRowSizeMessage = "Invalid row size";

/** Whether a grid of rowSize columns is accepted for n icons: 2 ≤ rowSize ≤ n − 1. */
bool isValidGridRowSize (int rowSize, int numIcons) noexcept;

/**
    Places the icons in a grid rowSize columns wide and ceil(n ÷ rowSize) rows high, filled from
    the corner in the direction given. The row size is checked before anything is divided by it;
    with an invalid one nothing changes and false is returned.
*/
bool arrangeGrid (const std::vector<DeviceIcon*>& icons, int rowSize, GridCorner corner, GridDirection direction);

/** The alignment menu's item ids. */
enum class Alignment
{
    top = 2,
    verticalCentre = 3,
    bottom = 4,
    left = 5,
    horizontalCentre = 6,
    right = 7,
    spaceHorizontally = 8,
    spaceVertically = 9
};

/** The warning of the alignment menu with nothing selected. */
inline const char* const selectFirstMessage = "Select some fixtures first!";

/** The alignment popup menu: "Vertical align", "Horizontal align" and "Space evenly" sections. */
juce::PopupMenu makeAlignmentMenu();

/**
    Aligns the icons' edges or centres with the extremes of their top-left corners, or spaces
    them evenly between the first and last corner (which with fewer than two icons changes
    nothing). An id that names no alignment changes nothing.
*/
void alignSelection (const std::vector<DeviceIcon*>& icons, int alignmentId);

/**
    The whole plan in a square grid: selects every icon (heads flagged, selection emptied and
    refilled in icons order), then, when there are enough icons for at least two full columns,
    puts icon i's top-left corner at the centre of cell (i mod cols, i div cols) of a grid of
    ceil(√n) columns over 0.1 .. 0.9. Whether the icons were placed.
*/
bool arrangeAllIcons (const std::vector<DeviceIcon*>& icons, std::vector<DeviceIcon*>& selection);

} // namespace icon_layout
