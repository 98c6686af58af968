/*
 * Shows the selected bank's presets as rows, loads the one that is selected and lets the current
 * one be dragged to a new place; the row painting and the drop position are free functions that
 * the bank list uses too. The presets are fetched from the controller on each call, so a bank
 * switch needs only refresh to show. Selection runs in two directions: a user's choice reaches
 * loadPreset through selectedRowsChanged, while refresh marks the current preset's row without
 * notification, so it loads nothing. A drag is remembered by address and name and checked again at
 * the drop.
 */
#include "editor/OrvixPresetsList.h"

#include "editor/look/GuiColours.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/PresetControl.h"
#include "gui/Fonts.h"
#include "platform/Log.h"

#include <algorithm>

namespace
{
constexpr float rowFontHeight = 15.0f;
} // namespace

// Paints one row for either list. Boundary n lies below row n - 1, so each row draws the line at
// its bottom edge: index 3 shows under row 2. Boundary 0 has no row above it and is drawn at the
// top of row 0. An index of -1 matches neither case.
void paintPresetListRow (juce::Graphics& g, const juce::String& text, int row, int width, int height,
                         bool rowIsSelected, int insertionIndex)
{
    if (rowIsSelected)
    {
        g.setColour (guiLightColour());
        g.fillRect (0, 0, juce::jmax (0, width - 4), height);
    }

    if (text.isNotEmpty())
    {
        g.setColour (guiTextColour());
        g.setFont (gui::editorFont ("Arial", rowFontHeight));
        g.drawText (text, 4, 0, juce::jmax (0, width - 4), height, juce::Justification::centredLeft, true);
    }

    g.setColour (juce::Colour (OrvixPresetsList::insertionLineColour));

    if (insertionIndex == row + 1)
        g.drawLine (0.0f, (float) (height - 1), (float) (width - 4), (float) (height - 1), 2.0f);
    else if (row == 0 && insertionIndex == 0)
        g.drawLine (0.0f, 1.0f, (float) (width - 4), 1.0f, 2.0f);
}

// Finds the row boundary nearest to a point in the list's coordinates. Adding half a row rounds to
// the closer edge: with rows 22 high, no scroll and the viewport at 0, y = 30 gives 41 / 22 = 1
// and y = 33 gives 44 / 22 = 2.
int listInsertionIndex (const juce::ListBox& list, juce::Point<int> position, int numRows)
{
    // Left or right of the list there is no drop position; above or below it, the result is
    // clamped to the first or last boundary instead.
    if (position.x < 0 || position.x >= list.getWidth())
        return -1;

    // At least 1, since the height is a divisor below.
    const int rowHeight = juce::jmax (1, list.getRowHeight());
    auto* viewport = list.getViewport();
    // The viewport sits below the outline, so its offset comes off the position before the
    // scrolled distance is added.
    const int top = viewport != nullptr ? viewport->getY() : 0;
    const int scroll = viewport != nullptr ? viewport->getViewPositionY() : 0;
    const int k = (position.y - top + scroll + rowHeight / 2) / rowHeight;
    return k < 0 ? 0 : juce::jmin (k, numRows);
}

//==============================================================================
OrvixPresetsList::OrvixPresetsList (PresetControl* control) : presetControl (control)
{
    setName ("OrvixPresetsList");
    setModel (this);
    setOutlineThickness (listOutline);
    getViewport()->setScrollBarThickness (scrollBarThickness);
    updateContent();
}

OrvixPresetsList::~OrvixPresetsList()
{
    // Detaches the model while it still exists; the ListBox base is destroyed after it.
    setModel (nullptr);
}

// Returns the address of the bank's own vector, not a copy, so it is for immediate use and not to
// be stored. Null means no controller or no selected bank; an empty bank gives a vector of size 0.
const std::vector<CmPreset*>* OrvixPresetsList::selectedBankPresets() const
{
    if (presetControl == nullptr)
        return nullptr;

    CmPresetBank* bank = nullptr;
    int index = -1;
    return presetControl->getSelectedBank (bank, index) ? &bank->getPresets() : nullptr;
}

void OrvixPresetsList::refresh()
{
    // Comes before the selection because the ListBox drops selected rows beyond the count it
    // knows, and the bank may have changed since.
    updateContent();

    CmPreset* preset = nullptr;
    int index = -1;

    if (presetControl != nullptr && presetControl->getCurrentPreset (preset, index))
    {
        juce::SparseSet<int> rows;
        // The range is half open: index 3 becomes 3 to 4, which is one row.
        rows.addRange ({index, index + 1});
        setSelectedRows (rows, juce::dontSendNotification);
        scrollToEnsureRowIsOnscreen (index);
    }
    else
    {
        setSelectedRows ({}, juce::dontSendNotification);
    }

    repaint();
}

int OrvixPresetsList::insertionIndexAt (juce::Point<int> position) const
{
    auto* presets = selectedBankPresets();
    return listInsertionIndex (*this, position, presets != nullptr ? (int) presets->size() : 0);
}

//==============================================================================
int OrvixPresetsList::getNumRows()
{
    auto* presets = selectedBankPresets();
    return presets != nullptr ? (int) presets->size() : 0;
}

void OrvixPresetsList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    juce::String text;

    if (auto* presets = selectedBankPresets(); presets != nullptr && row >= 0 && row < (int) presets->size())
        text = (*presets)[(size_t) row]->getName();

    paintPresetListRow (g, text, row, width, height, rowIsSelected, insertionIndex);
}

void OrvixPresetsList::listBoxItemClicked (int, const juce::MouseEvent&)
{
    updateContent();
    repaint();
}

void OrvixPresetsList::backgroundClicked (const juce::MouseEvent&)
{
    // Clears only the highlight: selectedRowsChanged ignores the -1 it gets, so no preset is
    // loaded.
    deselectAllRows();
    repaint();
}

void OrvixPresetsList::selectedRowsChanged (int lastRowSelected)
{
    // Loads on user selection, by mouse or keys; the row number is the preset's index in the
    // selected bank.
    if (presetControl != nullptr && lastRowSelected >= 0)
        presetControl->loadPreset (lastRowSelected);
}

juce::var OrvixPresetsList::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    // A drag starts from the row that was pressed, which is the list's selected row.
    draggedPreset = nullptr;
    // Reset before the lookup, so an earlier drag's preset cannot be taken for this one's.
    draggedName = {};

    if (auto* presets = selectedBankPresets(); presets != nullptr && !rows.isEmpty())
    {
        const int row = rows[0];

        if (row >= 0 && row < (int) presets->size())
        {
            draggedPreset = (*presets)[(size_t) row];
            draggedName = draggedPreset->getName();
        }
    }

    return dragDescription;
}

// Searches the bank selected now, so the result is null once the preset is gone or another bank is
// selected. Addresses are compared before the name is read, which keeps a pointer to a deleted
// preset from being dereferenced.
CmPreset* OrvixPresetsList::getDraggedPreset() const
{
    if (auto* presets = selectedBankPresets(); presets != nullptr && draggedPreset != nullptr)
        for (auto* preset : *presets)
            if (preset == draggedPreset && preset->getName() == draggedName)
                return preset;

    return nullptr;
}

//==============================================================================
bool OrvixPresetsList::isInterestedInDragSource (const SourceDetails& details)
{
    return sortMode && details.description.toString() == dragDescription;
}

void OrvixPresetsList::itemDragMove (const SourceDetails& details)
{
    if (!sortMode || details.description.toString() != dragDescription)
        return;

    insertionIndex = insertionIndexAt (details.localPosition.toInt());
    repaint();
}

void OrvixPresetsList::itemDragExit (const SourceDetails&)
{
    insertionIndex = -1;
    repaint();
}

void OrvixPresetsList::itemDropped (const SourceDetails& details)
{
    const int target = insertionIndex;
    insertionIndex = -1;

    // Both are filled in by getCurrentPreset, the last condition below, which runs only when the
    // controller is not null and the drop has a position.
    CmPreset* current = nullptr;
    int from = -1;

    if (sortMode && details.description.toString() == dragDescription && presetControl != nullptr && target >= 0 &&
        presetControl->getCurrentPreset (current, from))
    {
        // Only the preset whose row was dragged moves, and only while it is the one the engine's
        // move acts on (its bank's current preset).
        if (current == draggedPreset && current->getName() == draggedName)
        {
            // Turns the boundary into a signed number of rows. Moving down counts one less, as the
            // preset's own row closes up: from 1 to boundary 4 gives 2, so it ends in row 3.
            // Moving up, from 3 to boundary 1 gives -2. The boundaries on either side of its own
            // row give 0.
            const int count = from < target ? target - from - 1 : target - from;

            if (count != 0)
                presetControl->moveCurrentPreset (count);

            // Moves the highlight to the preset's new row without loading it again.
            refresh();
        }
        else
        {
            platform::log ("Preset list: the dragged preset '" + draggedName +
                           "' is no longer the current preset; nothing was moved");
        }
    }

    // Forgets the drag after every drop, accepted or not, so getDraggedPreset returns null until
    // the next one.
    draggedPreset = nullptr;
    draggedName = {};
    repaint();
}
