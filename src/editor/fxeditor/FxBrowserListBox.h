#pragma once

#include "gui/GuiDialogService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class SpaceFx;

/**
    The effect browser's list of the layers of the listed scene: the displayed scene while effects
    are on, the edited scene while they are off. A click selects a layer; a click on a row's eye
    icon shows or hides its layer, and Ctrl+click solos it; a double click asks for a new name. The
    last row is the projected area, which has no eye icon.

    The rows are read from the scene on every refresh and every 250 ms (so renames, selections and
    visibility changes made elsewhere show), and repainted when what they show changed.

    Message thread.
*/
class FxBrowserListBox : public juce::ListBox,
                         public juce::ListBoxModel,
                         public juce::DragAndDropContainer,
                         private juce::Timer
{
public:
    static constexpr int timerIntervalMs = 250;

    /** Outline 3, scroll bar 20; reads the scene, selects the first row (and so the first layer)
        and starts the timer. */
    FxBrowserListBox();
    ~FxBrowserListBox() override;

    /** Reads the rows again from the scene and updates the list; repaints it when they changed. */
    void refreshRows();

    /** Selects the row of the displayed scene's selected index in the ordinary way (none: no row). */
    void followSelection();

    /** The left edge of the eye icons: a click right of it shows or hides the row's layer. */
    int getEyeIconX() const noexcept;

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    void backgroundClicked (const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) override;

private:
    struct Row
    {
        juce::String name;
        bool hidden = false;
    };

    void timerCallback() override;

    /** Reads the rows from the scene; true when they differ from those shown. */
    bool readRows();

    SpaceFx* spaceFx;
    juce::Image eyeIcon;
    std::vector<Row> rows;
    int selectedIndex = -1;
    gui::ComponentDialogOwner dialogs{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxBrowserListBox)
};
