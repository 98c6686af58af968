/*
 * Swaps the layer editor in the panel as the scene changes. A notification reaches sceneChanged(),
 * which drops an editor whose layer is gone and in either case asks for an asynchronous update.
 * That update runs rebuild(), which lets the selected layer make its editor, and replaceHolder()
 * puts it in. The holder and shownLayer change only there, together.
 */
#include "editor/fxeditor/FxEditorPanel.h"

#include "editor/look/GuiColours.h"
#include "editor/PanelLayout.h"
#include "editor/fxeditor/FxMainPanel.h"
#include "gui/Fonts.h"
#include "video/FxCompoundShape.h"

FxEditorPanel::FxEditorPanel() : ColouredBox (guiBaseColour()), spaceFx (SpaceFx::getInstance())
{
    setName (panelNames::fxEditorPanel);
    spaceFx->addListener (this);

    hint = new juce::Label ({}, hintText);
    hint->setFont (gui::editorFont ("Arial", 16.0f));
    hint->setJustificationType (juce::Justification::centred);
    hint->setColour (juce::Label::textColourId, guiTextColour());
    addAndMakeVisible (hint);
}

FxEditorPanel::~FxEditorPanel()
{
    // Stops listening first, so no notification can ask for another update once the waiting one is
    // cancelled.
    spaceFx->removeListener (this);
    cancelPendingUpdate();

    if (holder != nullptr)
        removeChildComponent (holder.get());
}

void FxEditorPanel::resized()
{
    if (holder != nullptr)
        holder->setBounds (getLocalBounds());

    hint->setBounds (getLocalBounds());
}

void FxEditorPanel::lookAndFeelChanged()
{
    fillColour = guiBaseColour();
    hint->setColour (juce::Label::textColourId, guiTextColour());
    repaint();
}

//==============================================================================
void FxEditorPanel::sceneChanged()
{
    // An editor left showing a layer that is gone would read freed memory on its next timer tick.
    // Its own handlers never delete their layer, so taking it away here deletes nothing running.
    if (holder != nullptr && shownLayerHasLeft())
        replaceHolder (nullptr, {});

    // Requests are merged: three changes before the message loop runs lead to one rebuild.
    triggerAsyncUpdate();
}

void FxEditorPanel::rebuildNowIfPending()
{
    handleUpdateNowIfNeeded();
}

void FxEditorPanel::handleAsyncUpdate()
{
    rebuild();
}

bool FxEditorPanel::shownLayerHasLeft()
{
    // ValueTree's == compares identity, not contents, so a new layer with the same values still
    // counts as another layer.
    if (!shownLayer.isValid())
        return false;

    const SpaceFx::ScopedSceneEdit edit (*spaceFx, false);
    const auto& scene = edit.displayed();

    for (int i = 0; i < scene.getNumLayers(); ++i)
        if (scene.getLayer (i)->tree == shownLayer)
            return false;

    return true;
}

void FxEditorPanel::rebuild()
{
    std::unique_ptr<FxMainPanel> newHolder;
    juce::ValueTree newLayer;

    {
        const SpaceFx::ScopedSceneEdit edit (*spaceFx, false);
        auto& scene = edit.displayed();

        if (scene.selectedIndex != -1)
        {
            std::unique_ptr<juce::Component> editor;

            if (auto* layer = scene.getLayer (scene.selectedIndex))
            {
                // The layer reads its values into the editor while the renderer keeps off the scene.
                editor.reset (layer->createPanel());
                newLayer = layer->tree;
            }

            // A layer that makes no editor still gets a holder, an empty one, so the hint stays
            // hidden while something is selected.
            newHolder = std::make_unique<FxMainPanel> (std::move (editor));
        }
    }

    replaceHolder (std::move (newHolder), newLayer);
}

void FxEditorPanel::replaceHolder (std::unique_ptr<FxMainPanel> newHolder, juce::ValueTree newLayer)
{
    if (newHolder != nullptr)
        addAndMakeVisible (*newHolder, 0);

    auto oldHolder = std::move (holder);
    holder = std::move (newHolder);
    shownLayer = newLayer;

    if (oldHolder != nullptr)
        removeChildComponent (oldHolder.get());

    // By now the members name the new editor, so nothing called while the old one is destroyed can
    // find it here.
    oldHolder.reset();
    hint->setVisible (holder == nullptr);
    // The new holder has no bounds yet, and the panel's own size has not changed, so the layout
    // must be run by hand.
    resized();
}
