#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CmPresetBank;
class OrvixPresetsList;
class PresetControl;

/**
    The bank list of the preset panel: the banks of the current show, one row each. A click or the
    arrow keys select a row, which selects that bank in the engine's preset controller and shows
    its presets in the preset list. In sort mode a row can be dragged within the list to move its
    bank; the bank lands at the insertion line, and every bank file is written with its new order.

    The list stores no banks: it reads the preset controller's bank list whenever it counts or
    paints rows. Building the list selects nothing in the engine: the panel's refresh shows the
    selected bank's row, so opening the editor never switches the running show's bank.

    Message thread only.
*/
class OrvixBanksList : public juce::ListBox,
                       public juce::ListBoxModel,
                       public juce::DragAndDropContainer,
                       public juce::DragAndDropTarget
{
public:
    /** The description of the drags that start in the list. */
    static constexpr const char* dragDescription = "OrvixBanksList";

    /** A list of the preset controller's banks (not owned; may be null: the list is empty), which
        refreshes the preset list (not owned) whenever the selected bank changes. */
    OrvixBanksList (PresetControl* presetControl, OrvixPresetsList& presetsList);
    ~OrvixBanksList() override;

    /** Whether rows can be dragged to reorder the banks; the panel's "Sort" toggle sets it. */
    bool sortMode = false;

    /** The row boundary where a dragged row would be dropped; -1 when none. */
    int getInsertionIndex() const noexcept { return insertionIndex; }

    /** The insertion index of a drag at a point of the list (as the preset list computes it). */
    int insertionIndexAt (juce::Point<int> position) const;

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void listBoxItemDoubleClicked (int, const juce::MouseEvent&) override {}
    void backgroundClicked (const juce::MouseEvent& event) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails&) override {}
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override { return true; }

private:
    /** Moves the bank to the row boundary; its new row, or -1 when it is no longer listed. */
    int moveBank (const CmPresetBank* bank, const juce::String& name, int boundary);

    OrvixPresetsList& presetsList;
    PresetControl* const presetControl;
    int insertionIndex = -1;

    // The bank whose row a drag started from, by address and name.
    const CmPresetBank* draggedBank = nullptr;
    juce::String draggedName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvixBanksList)
};
