#pragma once

#include "editor/look/ColouredBox.h"
#include "video/SpaceFx.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>

class FxMainPanel;

/**
    The bottom panel's content while the "Effects" tab is chosen: the editor of the layer selected
    in the effect browser, made by the layer itself (FxShape::createPanel) and held in an
    FxMainPanel, or the hint "Select an effect in the Active FX list to edit!" while nothing is
    selected.

    It listens to the video engine from construction to destruction and builds a new editor after
    every change of the displayed scene or its selection. The editor is rebuilt asynchronously, so a
    handler inside the editor that changes the scene never deletes the editor it runs in. An editor
    whose layer has left the displayed scene (deleted, or replaced by a preset) is taken away at
    once, before anything of it can touch the layer again.

    Message thread.
*/
class FxEditorPanel : public ColouredBox, public SpaceFx::Listener, private juce::AsyncUpdater
{
public:
    static constexpr const char* hintText = "Select an effect in the Active FX list to edit!";

    FxEditorPanel();
    ~FxEditorPanel() override;

    void resized() override;
    void lookAndFeelChanged() override;
    void sceneChanged() override;

    /** Builds the new editor now when a rebuild is waiting. */
    void rebuildNowIfPending();

    /** The holder of the shown editor; null while the hint shows. */
    FxMainPanel* getHolder() const noexcept { return holder.get(); }
    juce::Label& getHint() const noexcept { return *hint; }

private:
    void handleAsyncUpdate() override;
    void rebuild();
    void replaceHolder (std::unique_ptr<FxMainPanel> newHolder, juce::ValueTree newLayer);
    bool shownLayerHasLeft();

    SpaceFx* spaceFx;
    std::unique_ptr<FxMainPanel> holder;

    // The layer the holder's editor shows, by identity (empty without a holder).
    juce::ValueTree shownLayer;

    // Owned as a child of the box.
    juce::Label* hint = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxEditorPanel)
};
