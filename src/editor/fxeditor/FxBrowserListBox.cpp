/*
 * Keeps a cached copy of the scene's layer names and visibility and shows it as a list. readRows()
 * fills the cache and reports differences; painting uses only the cache, while clicks change the
 * scene and then read it back. Selection runs both ways: selectedRowsChanged() passes the list's
 * choice to the scene, and the timer calls followSelection() when the scene's selected index
 * differs from the list's row.
 */
#include "editor/fxeditor/FxBrowserListBox.h"

#include "editor/look/GuiColours.h"
#include "editor/fxeditor/FxLayerEdits.h"
#include "engine/files/EmbeddedResources.h"
#include "gui/Fonts.h"
#include "platform/DialogService.h"
#include "video/FxCompoundShape.h"
#include "video/SpaceFx.h"

FxBrowserListBox::FxBrowserListBox() : juce::ListBox ("FxBrowserListBox", nullptr), spaceFx (SpaceFx::getInstance())
{
    int size = 0;

    // If the resource is not found, eyeIcon stays invalid and rows are painted without it.
    if (const auto* data = findEmbeddedResource ("eye2_png", size); data != nullptr && size > 0)
        eyeIcon = juce::ImageFileFormat::loadFrom (data, (size_t) size);

    setModel (this);
    setOutlineThickness (3);
    getViewport()->setScrollBarThickness (20);
    setMultipleSelectionEnabled (false);

    // The rows must be read first, because updateContent() asks getNumRows() for the count and
    // selectRow() needs an existing row.
    readRows();
    updateContent();
    selectRow (0);
    startTimer (timerIntervalMs);
}

FxBrowserListBox::~FxBrowserListBox()
{
    stopTimer();
    setModel (nullptr);
}

//==============================================================================
bool FxBrowserListBox::readRows()
{
    const SpaceFx::ScopedSceneEdit edit (*spaceFx, false);
    const auto& displayed = edit.displayed();
    // Names and row count come from the listed scene, but visibility and the selected index come
    // from the displayed one.
    const auto& listed = spaceFx->areEffectsEnabled() ? displayed : edit.edited();
    // Compared before the resize and the assignment below, which would overwrite the old values.
    bool changed = (int) rows.size() != listed.getNumLayers() || selectedIndex != displayed.selectedIndex;

    rows.resize ((size_t) listed.getNumLayers());
    selectedIndex = displayed.selectedIndex;

    for (int i = 0; i < listed.getNumLayers(); ++i)
    {
        auto& row = rows[(size_t) i];
        const auto* layer = listed.getLayer (i);
        // The two scenes may differ in length; a row with no displayed layer counts as visible.
        const auto* shown = displayed.getLayer (i);
        const bool hidden = shown != nullptr && shown->hidden;

        if (row.name != layer->getName() || row.hidden != hidden)
        {
            row.name = layer->getName();
            row.hidden = hidden;
            changed = true;
        }
    }

    return changed;
}

void FxBrowserListBox::refreshRows()
{
    const bool changed = readRows();
    updateContent();

    if (changed)
        repaint();
}

void FxBrowserListBox::followSelection()
{
    int index = -1;

    {
        // The inner block ends this scene access before a row is selected, since selectRow() can
        // lead through selectedRowsChanged() to selectShape() on the same scene.
        const SpaceFx::ScopedSceneEdit edit (*spaceFx, false);
        index = edit.displayed().selectedIndex;
    }

    if (index < 0)
        deselectAllRows();
    else
        selectRow (index);
}

int FxBrowserListBox::getEyeIconX() const noexcept
{
    // Matches the icon's x in paintListBoxItem(): a visible width of 200 and a row height of 22
    // give 176.
    return getVisibleRowWidth() - getRowHeight() - 2;
}

//==============================================================================
int FxBrowserListBox::getNumRows()
{
    return (int) rows.size();
}

void FxBrowserListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    const bool enabled = isEnabled();
    auto textColour = guiTextColour();

    // A disabled list draws its text at about half opacity and shows no selection highlight.
    if (!enabled)
    {
        textColour = textColour.withAlpha ((juce::uint8) 128);
    }
    else if (rowIsSelected)
    {
        g.setColour (guiLightColour());
        g.fillRect (0, 0, width - 4, height);
    }

    const bool inRange = row >= 0 && row < (int) rows.size();

    g.setColour (textColour);
    g.setFont (gui::editorFont ("Arial", 14.0f));
    g.drawText (inRange ? rows[(size_t) row].name : juce::String(), 4, 0, width, height,
                juce::Justification::centredLeft, true);

    // The last row is the projected area: no eye icon.
    if (!inRange || row == (int) rows.size() - 1 || !eyeIcon.isValid())
        return;

    // Hidden layers get a faint icon, and so do all layers while the list is disabled.
    const float opacity = rows[(size_t) row].hidden || !enabled ? 0.2f : 0.7f;
    g.setOpacity (opacity);
    g.drawImageWithin (eyeIcon, width - height - 2, 2, height - 4, height - 4, juce::RectanglePlacement::centred);
}

void FxBrowserListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // Ctrl is tested first, so Ctrl+click on the icon solos instead of toggling. The clicked row
    // is selected in each case.
    if (e.mods.isCtrlDown())
        fxedit::soloLayer (*spaceFx, row);
    else if (e.x > getEyeIconX())
        fxedit::toggleHidden (*spaceFx, row);

    spaceFx->selectShape (row);
    refreshRows();
}

void FxBrowserListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    const auto layer = fxedit::layerAt (*spaceFx, row);

    if (layer.isEmpty())
        return;

    // The cached name may lag behind the scene, and the cache may be shorter than the row asked
    // for.
    const juce::String currentName = row < (int) rows.size() ? rows[(size_t) row].name : juce::String();
    juce::Component::SafePointer<FxBrowserListBox> self (this);

    // The answer renames the layer that was double-clicked, wherever it sits by then.
    platform::getDialogService().askText ({.title = "Effect name", .initialText = currentName, .owner = &dialogs},
                                          [self, layer] (std::optional<juce::String> text)
                                          {
                                              // The answer may come after the list is gone, and no
                                              // value means no rename. An empty text is still a
                                              // value and is passed on.
                                              if (self == nullptr || !text.has_value())
                                                  return;

                                              fxedit::renameLayer (*self->spaceFx, layer, *text);
                                              self->refreshRows();
                                          });
}

void FxBrowserListBox::backgroundClicked (const juce::MouseEvent&)
{
    spaceFx->selectShape (-1);
    deselectAllRows();
    refreshRows();
    repaint();
}

void FxBrowserListBox::selectedRowsChanged (int lastRowSelected)
{
    // Emptying the list's selection reports -1, which is ignored here; backgroundClicked() clears
    // the scene's selection itself.
    if (lastRowSelected != -1)
        spaceFx->selectShape (lastRowSelected);
}

juce::var FxBrowserListBox::getDragSourceDescription (const juce::SparseSet<int>&)
{
    return "FxBrowserListBox";
}

//==============================================================================
void FxBrowserListBox::timerCallback()
{
    if (readRows())
    {
        updateContent();
        repaint();
    }

    // readRows() has just refreshed selectedIndex. With nothing selected both sides are -1, so the
    // list is left alone.
    if (selectedIndex != getSelectedRow())
        followSelection();
}
