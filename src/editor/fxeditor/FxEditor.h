#pragma once

#include "editor/look/ColouredBox.h"
#include "video/SpaceFx.h"

class FxEditorBrowser;
class FxTitle;

/**
    The content of the editor's "Effects" tab: the title "Active FX" over the effect browser. It
    listens to the video engine for its whole life and refreshes the browser on every change of the
    displayed scene or its selection.

    Message thread.
*/
class FxEditor : public ColouredBox, public SpaceFx::Listener
{
public:
    FxEditor();
    ~FxEditor() override;

    void resized() override;
    void lookAndFeelChanged() override;
    void sceneChanged() override;

    FxEditorBrowser& getBrowser() const noexcept { return *browser; }
    FxTitle& getTitle() const noexcept { return *title; }

private:
    SpaceFx* spaceFx;

    // Owned as children of the box.
    FxEditorBrowser* browser = nullptr;
    FxTitle* title = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxEditor)
};
