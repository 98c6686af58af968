#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CmPreset;
class PresetControl;

/**
    The preset list of the preset panel: the presets of the bank selected in the engine's preset
    controller, one row each. A click or the arrow keys select a row, which loads that preset. In
    sort mode a row can be dragged within the list to move its preset; a preset row can also be
    dragged onto the performance grid in any mode.

    The list stores no presets: it reads the preset controller's lists whenever it counts or paints
    rows. A drag moves the preset whose row was pressed, and only while that preset is still the
    current one of its bank when the drop lands (a preset chosen elsewhere during the drag is not
    moved in its place).

    Message thread only.
*/
class OrvixPresetsList : public juce::ListBox,
                         public juce::ListBoxModel,
                         public juce::DragAndDropContainer,
                         public juce::DragAndDropTarget
{
public:
    /** The description of the drags that start in the list. */
    static constexpr const char* dragDescription = "OrvixPresetsList";

    /** The colour of the insertion line. */
    static constexpr juce::uint32 insertionLineColour = 0xFFFFFF00;

    /** The outline and scroll bar of the editor's lists (this one and the bank list beside it). */
    static constexpr int listOutline = 3;
    static constexpr int scrollBarThickness = 20;

    /** A list of the presets of the preset controller (not owned; may be null: the list is empty). */
    explicit OrvixPresetsList (PresetControl* presetControl);
    ~OrvixPresetsList() override;

    /** Shows the selected bank's presets with the current preset's row selected (nothing loads). */
    void refresh();

    /** Whether rows can be dragged to reorder the presets; the panel's "Sort" toggle sets it. */
    bool sortMode = false;

    PresetControl* getPresetControl() const noexcept { return presetControl; }

    /** The preset whose row the last drag started from, while it is still in the selected bank
        under the same name; null otherwise. */
    CmPreset* getDraggedPreset() const;

    /** The row boundary where a dragged row would be dropped; -1 when none. */
    int getInsertionIndex() const noexcept { return insertionIndex; }

    /** The insertion index of a drag at a point of the list: -1 outside its width, else the row
        boundary nearest to the point. */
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
    const std::vector<CmPreset*>* selectedBankPresets() const;

    PresetControl* const presetControl;
    int insertionIndex = -1;

    // The preset whose row a drag started from, by address and name (the address alone may be
    // reused by a preset made since).
    const CmPreset* draggedPreset = nullptr;
    juce::String draggedName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvixPresetsList)
};

/** Paints a row of one of the preset panel's lists: the selection, the text and the insertion line. */
void paintPresetListRow (juce::Graphics& g, const juce::String& text, int row, int width, int height,
                         bool rowIsSelected, int insertionIndex);

/** The insertion index of a drag at a point of a list (see OrvixPresetsList::insertionIndexAt()). */
int listInsertionIndex (const juce::ListBox& list, juce::Point<int> position, int numRows);
