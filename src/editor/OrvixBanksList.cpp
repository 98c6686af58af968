/*
 * Shows the preset controller's banks as rows and turns row selection and dragging into calls on
 * that controller. Selecting a row loads the bank and then refreshes the preset list, which reads
 * the newly selected bank. A drag records its bank at the start, tracks the row boundary under the
 * mouse in insertionIndex, and on the drop passes both to moveBank, which renumbers the banks and
 * has the controller read them again. The controller and the preset list are not owned and must
 * outlive the list.
 */
#include "editor/OrvixBanksList.h"

#include "editor/OrvixPresetsList.h"
#include "engine/graph/CompoundModule.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/PresetControl.h"
#include "platform/Log.h"

#include <algorithm>

OrvixBanksList::OrvixBanksList (PresetControl* control, OrvixPresetsList& presets)
    : presetsList (presets), presetControl (control)
{
    setName ("OrvixBanksList");
    setModel (this);
    setOutlineThickness (OrvixPresetsList::listOutline);
    getViewport()->setScrollBarThickness (OrvixPresetsList::scrollBarThickness);
    updateContent();
}

OrvixBanksList::~OrvixBanksList()
{
    // The ListBoxModel base is destroyed before the ListBox base, so the list must let go of its
    // model first.
    setModel (nullptr);
}

int OrvixBanksList::insertionIndexAt (juce::Point<int> position) const
{
    const int rows = presetControl != nullptr ? (int) presetControl->getBankList().size() : 0;
    return listInsertionIndex (*this, position, rows);
}

//==============================================================================
int OrvixBanksList::getNumRows()
{
    return presetControl != nullptr ? (int) presetControl->getBankList().size() : 0;
}

void OrvixBanksList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    juce::String text;

    if (presetControl != nullptr)
    {
        const auto& banks = presetControl->getBankList();

        // A ListBox can ask for rows past the end; those are painted without text.
        if (row >= 0 && row < (int) banks.size())
            text = banks[(size_t) row]->getName();
    }

    paintPresetListRow (g, text, row, width, height, rowIsSelected, insertionIndex);
}

void OrvixBanksList::listBoxItemClicked (int, const juce::MouseEvent&)
{
    updateContent();
    repaint();
}

void OrvixBanksList::backgroundClicked (const juce::MouseEvent&)
{
    // When a row was selected, this calls selectedRowsChanged with -1, and that value goes on to
    // loadBank.
    deselectAllRows();
    repaint();
}

void OrvixBanksList::selectedRowsChanged (int lastRowSelected)
{
    if (presetControl != nullptr)
        presetControl->loadBank (lastRowSelected, false);

    presetsList.refresh();
}

juce::var OrvixBanksList::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    // A drag starts from the row that was pressed, which is the list's selected row.
    draggedBank = nullptr;
    // Cleared first, so a drag without a valid row leaves a null bank, which moveBank refuses.
    draggedName = {};

    if (presetControl != nullptr && !rows.isEmpty())
    {
        const auto& banks = presetControl->getBankList();
        const int row = rows[0];

        if (row >= 0 && row < (int) banks.size())
        {
            draggedBank = banks[(size_t) row];
            draggedName = draggedBank->getName();
        }
    }

    // A description that is not empty lets JUCE start the drag even outside sort mode; the drop is
    // then refused by isInterestedInDragSource.
    return dragDescription;
}

//==============================================================================
bool OrvixBanksList::isInterestedInDragSource (const SourceDetails& details)
{
    return sortMode && details.description.toString() == dragDescription;
}

void OrvixBanksList::itemDragMove (const SourceDetails& details)
{
    if (!sortMode || details.description.toString() != dragDescription)
        return;

    insertionIndex = insertionIndexAt (details.localPosition.toInt());
    repaint();
}

void OrvixBanksList::itemDragExit (const SourceDetails&)
{
    insertionIndex = -1;
    repaint();
}

// Needs a non-null presetControl, which itemDropped checks. The bank is looked up by address
// before its name is read, so a pointer to a deleted bank is not dereferenced; the name then tells
// apart a new bank at a reused address.
int OrvixBanksList::moveBank (const CmPresetBank* bank, const juce::String& name, int boundary)
{
    // A copy, so the controller's own list stays as it is until refreshBankList.
    auto banks = presetControl->getBankList();
    const auto found = std::find (banks.begin(), banks.end(), bank);

    if (bank == nullptr || found == banks.end() || bank->getName() != name)
    {
        platform::log ("Bank list: the dragged bank '" + name + "' is no longer listed; nothing was moved");
        return -1;
    }

    const int from = (int) (found - banks.begin());

    // The bank lands at the line: below its own row, the line's boundary counts one row fewer once
    // the bank has left its place. The lines just above and below its row leave it where it is.
    const int to = juce::jlimit (0, (int) banks.size() - 1, boundary > from ? boundary - 1 : boundary);

    if (to == from)
        return from;

    // Erasing invalidates found, so the pointer is taken out first. With A, B, C, D, dragging A
    // (from 0) to boundary 3 gives to = 2: after the erase B, C, D remain, and the insert makes B,
    // C, A, D.
    auto* moving = *found;
    banks.erase (found);
    banks.insert (banks.begin() + to, moving);

    // Every bank gets its index as order, so the numbers run from 0 without gaps or duplicates.
    for (size_t i = 0; i < banks.size(); ++i)
        banks[i]->setOrder ((int) i);

    // The order matters: new numbers first, then the sort that goes by them, then the refresh that
    // picks up the result.
    if (auto* compound = dynamic_cast<CompoundModule*> (presetControl->getParent()))
        compound->sortBanks();

    presetControl->refreshBankList();
    return to;
}

void OrvixBanksList::itemDropped (const SourceDetails& details)
{
    // Taken before the reset, so the line disappears whether or not the drop is accepted.
    const int target = insertionIndex;
    insertionIndex = -1;

    if (sortMode && details.description.toString() == dragDescription && presetControl != nullptr && target >= 0)
    {
        const int row = moveBank (draggedBank, draggedName, target);

        // Selecting the moved bank's row selects that bank and shows its presets, as a click does.
        if (row >= 0)
            selectRow (row);
        else
            deselectAllRows();
    }

    draggedBank = nullptr;
    draggedName = {};
    repaint();
}
